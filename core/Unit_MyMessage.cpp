/*
 * Drops null slots from a message list and looks messages up by UID.
 */
#include "Unit_MyMessage.h"

namespace ostrel {

void CompactMessageList(TMessageList& List)
{
    std::erase_if(List, [](const std::unique_ptr<TMyMessage>& M) { return !M; });
}

std::ptrdiff_t FindMessageByUID(const TMessageList& List, std::string_view Uid) noexcept
{
    // Null slots must be compacted away first; among duplicate UIDs the lowest index wins.
    for (std::size_t i = 0; i < List.size(); ++i)
        if (List[i]->UID == Uid)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace ostrel

#include "Unit_SubjectText.h"

#include "Unit_Text.h"

namespace ostrel {
namespace {

// Removes Prefix from the front of S if S begins with it (without regard to case).
void DropPrefix(std::string_view& S, std::string_view Prefix) noexcept
{
    if (StartsWithText(S, Prefix))
        S.remove_prefix(Prefix.size());
}

// A numbered reply prefix ("Re[2]: "): everything up to the first ": " of the whole text goes.
void DropNumberedReply(std::string_view& S) noexcept
{
    if (!StartsWithText(S, "Re["))
        return;
    const auto Colon = S.find(": ");
    if (Colon != std::string_view::npos)
        S.remove_prefix(Colon + 2);
}

}  // namespace

std::string MakeSubjectText(std::string_view Subject)
{
    std::string_view S = Subject;
    DropPrefix(S, "Re: ");
    DropPrefix(S, "Re: ");
    DropNumberedReply(S);
    DropNumberedReply(S);
    DropPrefix(S, "Fw: ");
    DropPrefix(S, "Fwd: ");
    return std::string(S);
}

}  // namespace ostrel

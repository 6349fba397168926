// Data/Reasons.dat from memory: a file not taken for ours gives no reason at all, and the reasons read
// from one that is are written again and read back as the very same, each for its own message.
#include "FuzzSupport.h"
#include "Unit_ReasonsFile.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TReasonTable Table;
    if (!DecodeReasons(fuzz::Input(Data, Size), Table)) {
        OSTREL_REQUIRE(Table.empty());
        return 0;
    }

    TMessageList Messages;
    for (const auto& [Key, Reason] : Table) {
        OSTREL_REQUIRE(!Reason.empty());
        auto M = std::make_unique<TMyMessage>();
        M->Account = Key.first;
        M->UID = Key.second;
        Messages.push_back(std::move(M));
    }
    ApplyReasons(Table, Messages);
    for (const auto& M : Messages)
        OSTREL_REQUIRE(M->Reason == Table.at({M->Account, M->UID}));

    const std::string Again = EncodeReasons(Messages, {}, {});
    TReasonTable Back;
    OSTREL_REQUIRE(DecodeReasons(Again, Back));
    OSTREL_REQUIRE(Back == Table);
    return 0;
}

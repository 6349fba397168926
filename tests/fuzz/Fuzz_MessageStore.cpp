// Data/Messages.dat from memory: a damaged store must neither crash nor allocate what it merely
// claims, and a store that reads as whole must be written again as the very same messages.
#include "FuzzSupport.h"
#include "Unit_MessageStore.h"
#include "Unit_SubjectText.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMessageList Lists[3];
    const bool Whole = DecodeMessageStore(fuzz::Input(Data, Size), Lists[0], Lists[1], Lists[2]);
    for (const TMessageList& L : Lists)
        for (const auto& M : L)
            OSTREL_REQUIRE(M && M->SubjectText == MakeSubjectText(M->Subject));
    if (!Whole)
        return 0;

    const std::string Again = EncodeMessageStore(Lists[0], Lists[1], Lists[2]);
    TMessageList Back[3];
    OSTREL_REQUIRE(DecodeMessageStore(Again, Back[0], Back[1], Back[2]));
    for (int i = 0; i < 3; ++i)
        OSTREL_REQUIRE(fuzz::SameItems(Lists[i], Back[i]));
    OSTREL_REQUIRE(EncodeMessageStore(Back[0], Back[1], Back[2]) == Again);
    return 0;
}

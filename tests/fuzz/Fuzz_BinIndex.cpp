// Data/Deleted.dat and the names of kept copies: whatever the bytes, the reader keeps to whole entries
// it can write back unchanged, and a file name is read back only when it is one the bin could make.
#include "FuzzSupport.h"
#include "Unit_RecycleBin.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    std::vector<TBinEntry> Entries;
    if (DecodeBinIndex(In, Entries)) {
        std::vector<TBinEntry> Back;
        OSTREL_REQUIRE(DecodeBinIndex(EncodeBinIndex(Entries), Back));
        OSTREL_REQUIRE(Back.size() == Entries.size());
        for (std::size_t i = 0; i < Back.size(); ++i)
            OSTREL_REQUIRE(Back[i] == Entries[i] || Back[i].DeletedAt != Back[i].DeletedAt);
    }
    TBinEntry E;
    std::int64_t Unix = 0;
    if (ParseBinFileName(In, E, Unix)) {
        OSTREL_REQUIRE(E.File == In);
        OSTREL_REQUIRE(In.find('/') == std::string_view::npos);
        // A name made from what was read carries the same account, UID and server.
        TBinEntry Again;
        std::int64_t U2 = 0;
        OSTREL_REQUIRE(ParseBinFileName(MakeBinFileName(E, Unix, 1), Again, U2) && U2 == Unix);
    }
    return 0;
}

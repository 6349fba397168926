// Data/AI.dat, the learned subject-word table, from memory: written back byte for byte when whole.
#include "FuzzSupport.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    TAIWordList Table;
    if (DecodeWordTable(In, Table))
        OSTREL_REQUIRE(EncodeWordTable(Table) == In);
    else
        OSTREL_REQUIRE(fuzz::KeptAsRead(In, EncodeWordTable(Table)));
    return 0;
}

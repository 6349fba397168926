// Data/AI.dat, the learned subject-word table, from memory: written back byte for byte when whole.
#include "FuzzSupport.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;

namespace {

// A damaged file keeps the whole records before the damage: written again, they are the very bytes
// they were read from (only the count in front differs).
bool KeptAsRead(std::string_view In, std::string_view Written)
{
    return Written.size() >= 4 && (Written.size() == 4 || In.substr(4, Written.size() - 4) == Written.substr(4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    TAIWordList Table;
    if (DecodeWordTable(In, Table))
        OSTREL_REQUIRE(EncodeWordTable(Table) == In);
    else
        OSTREL_REQUIRE(KeptAsRead(In, EncodeWordTable(Table)));
    return 0;
}

// The six rule files (address and subject-word rules) from memory. Their records hold nothing that
// reading could normalise, so a file that reads as whole must be written back byte for byte.
#include "FuzzSupport.h"
#include "Unit_DateTime.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);

    TAddressList Addresses;
    const bool AddressesWhole = DecodeAddressRules(In, Addresses);
    // The rule views show every stored date, whatever a damaged file put there.
    for (const auto& A : Addresses)
        DecodeDateTime(A->LastSeen);
    if (AddressesWhole)
        OSTREL_REQUIRE(EncodeAddressRules(Addresses) == In);
    else
        OSTREL_REQUIRE(fuzz::KeptAsRead(In, EncodeAddressRules(Addresses)));

    TWordList Words;
    const bool WordsWhole = DecodeWordRules(In, Words);
    for (const auto& W : Words)
        DecodeDateTime(W->LastSeen);
    if (WordsWhole)
        OSTREL_REQUIRE(EncodeWordRules(Words) == In);
    else
        OSTREL_REQUIRE(fuzz::KeptAsRead(In, EncodeWordRules(Words)));
    return 0;
}

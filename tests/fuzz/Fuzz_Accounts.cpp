// Data/Accounts.dat from memory, with a key of the harness's own. Passwords are sealed afresh on every
// write, so the bytes differ each time; the accounts read back must not.
#include "FuzzSupport.h"
#include "Unit_Accounts.h"

using namespace ostrel;

namespace {

const fuzz::TScratchDir& Scratch()
{
    static const fuzz::TScratchDir Dir;
    return Dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // One box for the process: the key is made in the scratch folder on first use and kept.
    static TSecretBox Box(Scratch().Path() + "secret.key", Scratch().Path() + "machine-id");

    const std::string_view In = fuzz::Input(Data, Size);
    TAccountList Accounts;
    if (!DecodeAccounts(In, Accounts, Box))
        return 0;

    // The texts are scrambled byte by byte: every byte value must come back.
    for (const auto& A : Accounts)
        OSTREL_REQUIRE(ScrambleText(UnscrambleText(A->Name)) == A->Name && UnscrambleText(ScrambleText(A->Name)) == A->Name);

    const std::string Again = EncodeAccounts(Accounts, Box);
    TAccountList Back;
    OSTREL_REQUIRE(DecodeAccounts(Again, Back, Box));
    OSTREL_REQUIRE(fuzz::SameItems(Accounts, Back));
    return 0;
}

// The data files read the way the program reads them at start: from a file in a data folder, with a
// damaged file kept aside. The first input byte picks the file, the rest is its content. Beyond not
// crashing, nothing the user had may be lost: after the load the bytes are still in the file, or in
// the copy kept aside, and what was loaded is what the in-memory reader makes of them.
#include <filesystem>

#include "FuzzSupport.h"
#include "Unit_Accounts.h"
#include "Unit_DataFile.h"
#include "Unit_DateTime.h"
#include "Unit_MessageStore.h"
#include "Unit_OptionsFile.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;

namespace {

const fuzz::TScratchDir& Scratch()
{
    static const fuzz::TScratchDir Dir;
    static const bool Made = std::filesystem::create_directory(Dir.Path() + "Data");
    (void)Made;
    return Dir;
}

constexpr std::string_view Files[] = {OptionsFile,   AccountsFile,  MessagesFile,  WhiteAddrFile,
                                      BlackAddrFile, FireAddrFile,  WhiteWordFile, BlackWordFile,
                                      FireWordFile,  WordTableFile, SuppliedWordTableFile};

// The bytes are either still where they were, or in the one copy kept aside beside it.
void CheckNothingLost(const std::string& Dir, std::string_view Name, std::string_view Bytes, bool Damaged)
{
    const std::string Path = Dir + std::string(Name);
    if (!Damaged) {
        const TFileBytes F = ReadWholeFile(Path);
        OSTREL_REQUIRE(F.Status == TReadStatus::Read && F.Bytes == Bytes);
        return;
    }
    int Kept = 0;
    const std::string Prefix = std::filesystem::path(Path).filename().string() + ".damaged-";
    for (const auto& E : std::filesystem::directory_iterator(std::filesystem::path(Path).parent_path())) {
        if (!E.path().filename().string().starts_with(Prefix))
            continue;
        ++Kept;
        const TFileBytes F = ReadWholeFile(E.path().string());
        OSTREL_REQUIRE(F.Status == TReadStatus::Read && F.Bytes == Bytes);
    }
    OSTREL_REQUIRE(Kept == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const fuzz::TScratchDir& Dir = Scratch();
    const std::string_view Name = Files[Data[0] % std::size(Files)];
    const std::string_view Bytes = fuzz::Input(Data + 1, Size - 1);
    OSTREL_REQUIRE(fuzz::WriteBytes(Dir.Path() + std::string(Name), Bytes));

    TSharedState S;
    S.DataDir = Dir.Path();
    S.SecretKeyFile = Dir.Path() + "secret.key";
    S.Clock.Set(EncodeDateTime({.Year = 2024, .Month = 2, .Day = 29, .Hour = 23, .Minute = 59, .Second = 59}));

    bool Damaged = false;
    std::string_view Loaded = Name;
    if (Name == OptionsFile) {
        LoadOptions(S);
        TOptionsRecord R;
        Damaged = !(DecodeOptions(Bytes, R) && R.OptionsMark == OptionsMarkValue);
        OSTREL_REQUIRE(S.OptionsRecord == (Damaged ? TOptionsRecord{} : R));
        // A damaged settings file is replaced by the defaults at once.
        if (Damaged)
            OSTREL_REQUIRE(ReadWholeFile(Dir.Path() + std::string(OptionsFile)).Bytes == EncodeOptions({}));
    } else if (Name == AccountsFile) {
        LoadAccounts(S);
        TSecretBox Box(S.SecretKeyFile);
        TAccountList Expected;
        Damaged = !DecodeAccounts(Bytes, Expected, Box);
        OSTREL_REQUIRE(fuzz::SameItems(S.AccountList, Expected));
    } else if (Name == MessagesFile) {
        FileToMesLists(S);
        TMessageList Expected[3];
        Damaged = !DecodeMessageStore(Bytes, Expected[0], Expected[1], Expected[2]);
        OSTREL_REQUIRE(fuzz::SameItems(S.PrevUnsorted, Expected[0]) && fuzz::SameItems(S.PrevSpam, Expected[1]) &&
                       fuzz::SameItems(S.PrevFriends, Expected[2]));
        OSTREL_REQUIRE(S.MesListUnsorted.empty() && S.MesListSpam.empty() && S.MesListFriends.empty());
    } else if (Name == WordTableFile || Name == SuppliedWordTableFile) {
        LoadWordTable(S);
        // The supplied table is taken over under the user's own name when the user has none.
        Loaded = WordTableFile;
        OSTREL_REQUIRE(!FileExists(Dir.Path() + std::string(SuppliedWordTableFile)));
        TAIWordList Expected;
        Damaged = !DecodeWordTable(Bytes, Expected);
        OSTREL_REQUIRE(fuzz::SameItems(S.AIWords, Expected));
    } else {
        LoadRuleFiles(S);
        const bool IsAddress = Name == WhiteAddrFile || Name == BlackAddrFile || Name == FireAddrFile;
        TAddressList Addresses;
        TWordList Words;
        Damaged = IsAddress ? !DecodeAddressRules(Bytes, Addresses) : !DecodeWordRules(Bytes, Words);
        TAddressList* AddrLists[] = {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList};
        TWordList* WordLists[] = {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList};
        // Compared as written: a NaN date is equal to nothing, not even itself.
        const std::string NoAddresses = EncodeAddressRules({}), NoWords = EncodeWordRules({});
        for (int i = 0; i < 3; ++i) {
            const std::string A = EncodeAddressRules(*AddrLists[i]), W = EncodeWordRules(*WordLists[i]);
            OSTREL_REQUIRE(A == (Name == Files[3 + i] ? EncodeAddressRules(Addresses) : NoAddresses));
            OSTREL_REQUIRE(W == (Name == Files[6 + i] ? EncodeWordRules(Words) : NoWords));
        }
    }
    OSTREL_REQUIRE(S.FilesNotToWrite.empty());
    CheckNothingLost(Dir.Path(), Loaded, Bytes, Damaged);

    // The next input starts from an empty folder: kept-aside copies must not pile up.
    Dir.Empty("Data");
    return 0;
}

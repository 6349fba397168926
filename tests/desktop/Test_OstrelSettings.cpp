// Ostrel's own settings file: defaults, the round trip, values out of range, keys it does not know,
// a file it cannot read, and the accounts' OAuth2 sign-ins.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TempDir.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

// Writes settings to a real file in a temporary folder and checks what comes back. Each test
// starts from a new TempDir and a data folder from ChooseDataDir, then compares what
// LoadOstrelSettings returns with the struct it saved or with text it put in the file by hand. The
// sign-in and protocol tests go further: SignInsOf and ProtocolsOf turn accounts into entries, and
// ApplySignIns and ApplyProtocols put entries back onto accounts matched by name. Hand-written
// files come in where a save could not produce the input, such as a value out of range or an
// incomplete entry.
TEST(OstrelSettings, DefaultsRoundTripAndRanges)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), TOstrelSettings{});
    EXPECT_FALSE(std::filesystem::exists(OstrelSettingsPath(Dir))) << "reading writes nothing";

    TOstrelSettings S;
    // All three values differ from the {true, 30, 500} that loading falls back to, so a value lost
    // on the way cannot pass as a default.
    S.Bin = {false, 7, 2048};
    S.CheckMinutes = 15;
    S.Notify = TNotifyWhen::BackgroundOnly;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
    struct stat St;
    ASSERT_EQ(::stat(OstrelSettingsPath(Dir).c_str(), &St), 0);
    // The mask drops the file type bits of st_mode. What is left must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    // Only the file is left behind, no scratch folder.
    std::size_t Entries = 0;
    // Dir is joined to "Data" with no separator, so ChooseDataDir's result has to end in a slash.
    // The iterator lists direct children and does not descend.
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir + "Data"))
        ++Entries;
    EXPECT_EQ(Entries, 1u);

    // Each row is the whole text of a file. A bad value falls back by itself and leaves its
    // neighbours alone: in the first row KeepDays=0 and MaxMegabytes=-5 become 30 and 500, while
    // Enabled=false stands. The rows also fix the upper end of KeepDays, with 3650 kept and 3651
    // refused.
    const struct {
        const char* Text;
        TBinSettings Expected;
    } Cases[] = {
        {"[RecycleBin]\nEnabled=false\nKeepDays=0\nMaxMegabytes=-5\n", {false, 30, 500}},
        {"[RecycleBin]\nEnabled=maybe\nKeepDays=3651\nMaxMegabytes=1048577\n", {true, 30, 500}},
        {"[RecycleBin]\nEnabled=1\nKeepDays=3650\nMaxMegabytes=1\n", {true, 3650, 1}},
        {"[RecycleBin]\nKeepDays=twelve\n", {true, 30, 500}},
    };
    // An interval out of range becomes 0 and is not clamped: 1440 is kept, 1441 and -1 both give
    // 0. Notify has three outcomes, and text it does not recognise counts as EveryRun. The space
    // before "Background" must not matter.
    const struct {
        const char* Text;
        int Minutes;
        TNotifyWhen Notify;
    } Checks[] = {
        {"[Checks]\nEveryMinutes=1440\nNotify=false\n", 1440, TNotifyWhen::Never},
        {"[Checks]\nEveryMinutes=1441\nNotify=true\n", 0, TNotifyWhen::EveryRun},
        {"[Checks]\nEveryMinutes=-1\nNotify=yes please\n", 0, TNotifyWhen::EveryRun},
        {"[Checks]\nNotify= Background\n", 0, TNotifyWhen::BackgroundOnly},
    };
    for (const auto& C : Checks) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the load below opens the file. A named stream would still hold it in its buffer.
        std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc) << C.Text;
        const TOstrelSettings L = LoadOstrelSettings(Dir, 46000);
        EXPECT_EQ(L.CheckMinutes, C.Minutes) << C.Text;
        EXPECT_EQ(L.Notify, C.Notify) << C.Text;
        // What older versions read stays a yes or a no.
        if (C.Notify != TNotifyWhen::BackgroundOnly) {
            ASSERT_TRUE(SaveOstrelSettings(Dir, L));
            EXPECT_NE(TempDir::Read(OstrelSettingsPath(Dir)).find(C.Notify == TNotifyWhen::Never ? "Notify=false" : "Notify=true"),
                      std::string::npos);
        }
    }
    for (const auto& C : Cases) {
        std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc) << C.Text;
        EXPECT_EQ(LoadOstrelSettings(Dir, 46000).Bin, C.Expected) << C.Text;
    }
}

TEST(OstrelSettings, WantedMailKeysAndTheUsersAuthServIds)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    const TOstrelSettings Defaults;
    EXPECT_TRUE(Defaults.KeepWantedOutOfSpam);
    EXPECT_FALSE(Defaults.BackgroundDeletesProgramMarks);
    TOstrelSettings S;
    // Both switches are set to the opposite of the defaults checked above, so the round trip
    // cannot succeed by falling back to them.
    S.KeepWantedOutOfSpam = false;
    S.BackgroundDeletesProgramMarks = true;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
    const std::string Ini = TempDir::Read(OstrelSettingsPath(Dir));
    // The search text spans the section header and the line after it, so it also fixes
    // KeepWantedOutOfSpam as the first key of its section.
    EXPECT_NE(Ini.find("[Protection]\nKeepWantedOutOfSpam=false"), std::string::npos) << Ini;
    EXPECT_NE(Ini.find("DeleteProgramMarks=true"), std::string::npos) << Ini;

    // Set by hand only, and kept through the program's own saves.
    std::ofstream(OstrelSettingsPath(Dir), std::ios::app)
        << "[AuthServIds]\n1\\Account=Home\n1\\Id=mx.example.net\n2\\Account=\n2\\Id=x\nsize=2\n";
    TOstrelSettings L = LoadOstrelSettings(Dir, 46000);
    // The file announces two entries, but the second has an empty account and is dropped on
    // loading.
    ASSERT_EQ(L.AuthServIds.size(), 1u);
    EXPECT_EQ(L.AuthServIds[0], (std::pair<std::string, std::string>{"Home", "mx.example.net"}));
    ASSERT_TRUE(SaveOstrelSettings(Dir, L));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000).AuthServIds, L.AuthServIds);
}

TEST(OstrelSettings, KeysOfLaterVersionsSurviveASave)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    // An ofstream creates no folders, so this works only because ChooseDataDir has already made
    // the one the file goes into. Otherwise the write would fail silently and KeepDays would not
    // be 9.
    std::ofstream(OstrelSettingsPath(Dir)) << "[Future]\nFeature=on\n[RecycleBin]\nKeepDays=9\n";
    TOstrelSettings S = LoadOstrelSettings(Dir, 46000);
    EXPECT_EQ(S.Bin.KeepDays, 9);
    S.Bin.MaxMegabytes = 42;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    const std::string Text = TempDir::Read(OstrelSettingsPath(Dir));
    // Just the key and its value are looked for, so a save may move the section within the file
    // but may not lose the key.
    EXPECT_NE(Text.find("Feature=on"), std::string::npos);
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
}

TEST(OstrelSettings, AnUnwritableFolderFailsAndKeepsTheOldFile)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    TOstrelSettings S;
    S.Bin.KeepDays = 5;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    // The target folder was never created. The save has to report that by returning false, and the
    // settings saved before in Dir must still load unchanged.
    EXPECT_FALSE(SaveOstrelSettings(D.Path() + "missing/", S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
}

TEST(OstrelSettings, TrustedCertificatesRoundTripAndDamagedEntriesTrustNothing)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    const std::string Print(95, 'A');
    std::string Fp = Print;
    // Colons go to positions 2, 5 and so on up to 92. That makes 31 colons and leaves 64 of the 95
    // characters as hex digits, which is 32 pairs, the length of a SHA-256 digest.
    for (std::size_t i = 2; i < Fp.size(); i += 3)
        Fp[i] = ':';
    TOstrelSettings S;
    // The first name holds bytes above 0x7F, which must come back unchanged. Two entries are
    // needed so that the shorter list saved next has an old one to clear away.
    S.TrustedCertificates = {{"Home \xc4\xee\xec", "mail.example.org", 995, Fp}, {"Work", "10.0.0.2", 110, Fp}};
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000).TrustedCertificates, S.TrustedCertificates);
    // Fewer entries leave none of the old ones behind.
    S.TrustedCertificates.pop_back();
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000).TrustedCertificates, S.TrustedCertificates);

    // The same fingerprint with its first pair in lower case. The loaded entry is compared with
    // Fp, so loading has to turn it into capitals.
    const std::string Lower = "aa" + Fp.substr(2);
    std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc)
        << "[TrustedCertificates]\nsize=5\n"
        << "1\\Account=A\n1\\Server=h\n1\\Port=995\n1\\Sha256=" << Fp.substr(3) << "\n"   // cut short
        << "2\\Account=B\n2\\Server=h\n2\\Port=0\n2\\Sha256=" << Fp << "\n"               // no port
        << "3\\Account=\n3\\Server=h\n3\\Port=995\n3\\Sha256=" << Fp << "\n"              // no account
        << "4\\Account=C\n4\\Server=h\n4\\Port=995\n4\\Sha256=" << Lower << "\n"          // case folded
        << "5\\Account=D\n5\\Server=h\n5\\Port=995\n5\\Sha256=" << Fp.substr(0, 92) << "ZZ:\n";
    // Only entry 4 survives. Entry 1 has 92 characters where 95 are needed. Entry 5 does have 95,
    // but its tail puts a Z where the last colon belongs and uses letters that are not hex digits,
    // so checking the length alone would let it through.
    const auto Loaded = LoadOstrelSettings(Dir, 46000).TrustedCertificates;
    ASSERT_EQ(Loaded.size(), 1u);
    EXPECT_EQ(Loaded[0], (TTrustedCertificate{"C", "h", 995, Fp}));
}

TEST(OstrelSettings, SignInsRoundTripAndReachTheirAccounts)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    const TOAuthClientIds Ids{"ms-client-1", "g-client.apps.example.org", "g-secret"};
    // The fields are, in order, provider, authorization address, token address, scope, client ID
    // and client secret. Initialisers further down that stop after the client ID leave the secret
    // empty.
    const TSignIn Lab{ProviderCustom, "https://id.example.org/auth", "https://id.example.org/token", "pop offline",
                      "lab-client", "lab-secret"};
    // An empty TSignIn passed here makes a password account, which is how "Home" is built below.
    const auto Account = [](const char* Name, TSignIn SignIn) {
        auto A = std::make_unique<TAccount>();
        A->Name = Name;
        A->Server = "pop.example.org";
        A->SignIn = std::move(SignIn);
        return A;
    };
    TAccountList Accounts;
    Accounts.push_back(Account("Work \xe9t\xe9", ResolveSignIn(ProviderMicrosoft, Ids)));
    Accounts.push_back(Account("Home", {}));
    Accounts.push_back(Account("Gmail", ResolveSignIn(ProviderGoogle, Ids)));
    Accounts.push_back(Account("Lab", Lab));

    // Built-in providers keep only their name, Custom its own addresses (and never a secret); password
    // accounts have no entry.
    TOstrelSettings S;
    S.ClientIds = Ids;
    S.SignIns = SignInsOf(Accounts);
    // Lab without its secret serves twice: as the entry SignInsOf must produce, and later as the
    // sign-in ApplySignIns must give the account, since an entry has no secret to restore.
    TSignIn LabKept = Lab;
    LabKept.ClientSecret.clear();
    const std::vector<TAccountSignIn> Expected{{"Work \xe9t\xe9", {ProviderMicrosoft, {}, {}, {}, {}}},
                                               {"Gmail", {ProviderGoogle, {}, {}, {}, {}}},
                                               {"Lab", LabKept}};
    EXPECT_EQ(S.SignIns, Expected);
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
    const std::string Text = TempDir::Read(OstrelSettingsPath(Dir));
    EXPECT_EQ(Text.find("login.microsoftonline.com"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("lab-secret"), std::string::npos) << Text;

    // Client IDs that are not set are not written, so that the build's own apply.
    S.ClientIds = {"ms-client-1", "", ""};
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    const std::string Fewer = TempDir::Read(OstrelSettingsPath(Dir));
    EXPECT_NE(Fewer.find("MicrosoftClientId"), std::string::npos) << Fewer;
    // The file already held all three values from the save before. As a save keeps keys it does
    // not know, an empty value has to remove its old key actively; merely not writing it would
    // leave the old one in force.
    EXPECT_EQ(Fewer.find("GoogleClientId"), std::string::npos) << Fewer;
    EXPECT_EQ(Fewer.find("GoogleClientSecret"), std::string::npos) << Fewer;
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000).ClientIds, S.ClientIds);

    // A file written by hand: entries without an account or a provider are dropped.
    std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc)
        << "[SignIn]\nsize=4\n"
        << "1\\Account=Home\n1\\Provider=Google\n"
        << "2\\Account=\n2\\Provider=Google\n"
        << "3\\Account=Lab\n"
        << "4\\Account=Other\n4\\Provider=Custom\n4\\TokenUrl=https://id.example.org/token\n";
    // Entry 4 has a token address but no authorization address and is still kept, so an account
    // and a provider are enough.
    const std::vector<TAccountSignIn> HandWritten{
        {"Home", {ProviderGoogle, {}, {}, {}, {}}},
        {"Other", {ProviderCustom, {}, "https://id.example.org/token", {}, {}}}};
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000).SignIns, HandWritten);

    // Back onto accounts as Accounts.dat gives them, names in another case: built-in providers from the
    // table with the settings' client IDs, Custom as kept, and a provider this version does not know
    // as an OAuth2 sign-in all the same, never a password account.
    TAccountList Loaded;
    // Only the ASCII letters change case here; the bytes above 0x7F are the same as in the entry's
    // name.
    Loaded.push_back(Account("WORK \xe9T\xe9", {}));
    Loaded.push_back(Account("home", {}));
    Loaded.push_back(Account("GMAIL", {}));
    Loaded.push_back(Account("lab", {}));
    Loaded.push_back(Account("Future", {}));
    std::vector<TAccountSignIn> Entries = Expected;
    Entries.push_back({"future", {"Yahoo", {}, "https://id.example.net/token", "mail", "y-client"}});
    ApplySignIns(Loaded, Entries, Ids);
    const TOAuthProvider* Microsoft = FindProvider(ProviderMicrosoft);
    const TOAuthProvider* Google = FindProvider(ProviderGoogle);
    // Both pointers are dereferenced below, so a provider that is not in the table has to end the
    // test here.
    ASSERT_TRUE(Microsoft && Google);
    // The entry held nothing but the provider's name. The addresses and the scope come from the
    // table and the client ID from Ids; the secret stays empty because Ids has one for Google
    // alone.
    EXPECT_EQ(Loaded[0]->SignIn, (TSignIn{ProviderMicrosoft, Microsoft->AuthorizationUrl, Microsoft->TokenUrl,
                                          Microsoft->Scope, "ms-client-1", ""}));
    EXPECT_FALSE(Loaded[1]->SignIn.OAuth()) << "no entry: the password, as before";
    EXPECT_EQ(Loaded[2]->SignIn, (TSignIn{ProviderGoogle, Google->AuthorizationUrl, Google->TokenUrl, Google->Scope,
                                          "g-client.apps.example.org", "g-secret"}));
    EXPECT_EQ(Loaded[3]->SignIn, LabKept);
    EXPECT_TRUE(Loaded[4]->SignIn.OAuth());
    EXPECT_EQ(Loaded[4]->SignIn, (TSignIn{"Yahoo", {}, "https://id.example.net/token", "mail", "y-client"}));
    // What goes back into Ostrel.ini is what came from it, under the accounts' own names.
    const std::vector<TAccountSignIn> Again{{"WORK \xe9T\xe9", {ProviderMicrosoft, {}, {}, {}, {}}},
                                            {"GMAIL", {ProviderGoogle, {}, {}, {}, {}}},
                                            {"lab", LabKept},
                                            {"Future", Loaded[4]->SignIn}};
    // The last entry keeps its addresses, scope and client ID, while the two built-in ones shrink
    // back to a name: no table could supply those values again.
    EXPECT_EQ(SignInsOf(Loaded), Again);
}

// IMAP accounts have an entry (with the junk folder the user chose); POP3 ones have none, and an entry
// this version does not understand leaves its account POP3.
TEST(OstrelSettings, ProtocolsRoundTripByAccountName)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    TAccountList Accounts;
    // "Pop" keeps the protocol of a new TAccount, which has to be POP3 for it to be left out of
    // the entries below.
    for (const char* Name : {"Pop", "Imap \xe9", "Work"}) {
        Accounts.push_back(std::make_unique<TAccount>());
        Accounts.back()->Name = Name;
    }
    Accounts[1]->Protocol = TProtocol::Imap;
    Accounts[2]->Protocol = TProtocol::Imap;
    Accounts[2]->DeleteTo = "Quarant\xc3\xa4ne";
    TOstrelSettings S;
    S.Protocols = ProtocolsOf(Accounts);
    EXPECT_EQ(S.Protocols, (std::vector<TAccountProtocol>{{"Imap \xe9", TProtocol::Imap, ""},
                                                          {"Work", TProtocol::Imap, "Quarant\xc3\xa4ne"}}));
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);

    std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc)
        << "[Protocol]\nsize=3\n1\\Account=POP\n1\\Protocol=JMAP\n2\\Account=work\n2\\Protocol=imap\n"
        << "3\\Protocol=IMAP\n";
    TAccountList Loaded;
    for (const char* Name : {"Pop", "Work"}) {
        Loaded.push_back(std::make_unique<TAccount>());
        Loaded.back()->Name = Name;
    }
    // Entry 1 finds "Pop" in spite of the case, but its protocol is unknown and changes nothing.
    // Entry 2 matches "Work" and "imap" regardless of case, and has no folder, so DeleteTo stays
    // empty. Entry 3 names no account.
    ApplyProtocols(Loaded, LoadOstrelSettings(Dir, 46000).Protocols);
    EXPECT_EQ(Loaded[0]->Protocol, TProtocol::Pop3);
    EXPECT_EQ(Loaded[1]->Protocol, TProtocol::Imap);
    EXPECT_EQ(Loaded[1]->DeleteTo, "");
}

// Accounts: byte scrambling, password protection and the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TempDir.h"
#include "Unit_Accounts.h"
#include "Unit_BinaryIO.h"

using namespace ostrel;
using test::Bytes;
using test::TempDir;

namespace {

// What a file written by the plain rule holds for bytes that rule can store.
std::string PlainRuleScramble(std::string_view Plain)
{
    // Bytes below 255 - ScrambleOffset are shifted up and the rest stay as they are, so the rule
    // is not reversible for all input: 254 stays 254, and 254 - ScrambleOffset is shifted onto 254
    // as well. Pass only text that stays below that limit, or 0xFF. The tests use this as a
    // second, independent statement of the format instead of asking ScrambleText what it should
    // have written.
    std::string Out(Plain);
    for (char& c : Out) {
        const unsigned b = static_cast<unsigned char>(c);
        c = static_cast<char>(b + ScrambleOffset < 255 ? b + ScrambleOffset : b);
    }
    return Out;
}

// Server, port and user are the same for every account made here, so tests tell accounts apart by
// name and password. KeyringId and SignIn keep their defaults; a test that needs them sets them
// afterwards.
std::unique_ptr<TAccount> Account(bool Active, const char* Name, const char* Password)
{
    auto A = std::make_unique<TAccount>();
    A->Active = Active;
    A->Name = Name;
    A->Server = "pop.example.org";
    A->Port = 995;
    A->User = "user@example.org";
    A->Password = Password;
    return A;
}

mode_t ModeOf(const std::string& F)
{
    // Zeroed first, because the result of stat is not checked: for a missing file the mode comes
    // out as 0, which fails a comparison with 0600 instead of reading an indeterminate value.
    struct stat St{};
    ::stat(F.c_str(), &St);
    // The mask drops the file type bits, which would otherwise make a regular file's mode differ
    // from a bare 0600.
    return St.st_mode & 0777;
}

}  // namespace

TEST(Scramble, EveryByteValueComesBack)
{
    std::string All;
    for (int b = 0; b < 256; ++b)
        All += static_cast<char>(b);
    const std::string Stored = ScrambleText(All);
    EXPECT_EQ(UnscrambleText(Stored), All);
    // A different stored byte for every byte: nothing collides.
    std::string Sorted = Stored;
    // std::unique only finds equal neighbours, so the bytes are sorted first; the end iterator
    // coming back unchanged means that no two of the 256 were equal.
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
    EXPECT_EQ(ScrambleText(""), "");
}

TEST(Scramble, FilesOfThePlainRuleStillRead)
{
    std::string Storable;
    // These bytes are shifted onto ScrambleOffset..254. The values from 255 - ScrambleOffset to
    // 254 are left out, since the plain rule stores them unchanged, on top of shifted ones.
    for (int b = 0; b < 255 - ScrambleOffset; ++b)
        Storable += static_cast<char>(b);
    // 0xFF can be stored too: it stays itself, and no shifted byte goes above 254.
    Storable += '\xFF';
    // Both directions matter: what is written now has to match the plain rule byte for byte, and
    // what that rule wrote has to be read back.
    EXPECT_EQ(ScrambleText(Storable), PlainRuleScramble(Storable));
    EXPECT_EQ(UnscrambleText(PlainRuleScramble(Storable)), Storable);
}

TEST(AccountsFile, LayoutAndPasswordProtection)
{
    TempDir D;
    TSecretBox Box(D / "config/ostrel/secret.key", D / "machine-id");
    TempDir::Write(D / "machine-id", "0123456789abcdef\n");
    TAccountList L;
    L.push_back(Account(true, "Home", "s3cret pass"));
    L.push_back(Account(false, "", ""));
    const std::string Bytes_ = EncodeAccounts(L, Box);

    // count, Active, scrambled Name, Server, Port, User, then the protected password.
    TBinaryWriter Head;
    Head.Int32(2);
    Head.Bool(true);
    Head.Text(PlainRuleScramble("Home"));
    Head.Text(PlainRuleScramble("pop.example.org"));
    Head.Int32(995);
    Head.Text(PlainRuleScramble("user@example.org"));
    // Only the part up to User is compared byte for byte. The protected password follows it, and
    // is checked by what must not appear and by reading it back.
    ASSERT_EQ(Bytes_.substr(0, Head.Bytes().size()), Head.Bytes());
    EXPECT_EQ(Bytes_.find("s3cret"), std::string::npos);
    // The merely scrambled form is searched for as well, since scrambling can be undone without
    // any key.
    EXPECT_EQ(Bytes_.find(PlainRuleScramble("s3cret")), std::string::npos);
    // The test never writes this key file, so the check also shows that using the box created it:
    // ModeOf gives 0 for a file that is not there.
    EXPECT_EQ(ModeOf(D / "config/ostrel/secret.key"), 0600u);

    TAccountList Back;
    ASSERT_TRUE(DecodeAccounts(Bytes_, Back, Box));
    ASSERT_EQ(Back.size(), 2u);
    EXPECT_EQ(*Back[0], *L[0]);
    EXPECT_EQ(*Back[1], *L[1]);

    // The same key file on another machine does not open the password.
    TempDir::Write(D / "other-id", "fedcba9876543210\n");
    TSecretBox Elsewhere(D / "config/ostrel/secret.key", D / "other-id");
    TAccountList There;
    // A password that cannot be opened does not make the file unreadable: decoding still succeeds
    // and the account is there, only without its real password.
    ASSERT_TRUE(DecodeAccounts(Bytes_, There, Elsewhere));
    EXPECT_NE(There[0]->Password, "s3cret pass");
}

TEST(AccountsFile, UnprotectedPasswordsReadAndAreProtectedOnSave)
{
    TempDir D;
    TSharedState S;
    S.DataDir = D.Path();
    S.SecretKeyFile = D / "key";
    // Built by hand in the field order of the file, with the password only scrambled, because
    // EncodeAccounts would protect it.
    TBinaryWriter W;
    W.Int32(1);
    W.Bool(true);
    W.Text(PlainRuleScramble("Work"));
    W.Text(PlainRuleScramble("mail.example.com"));
    W.Int32(110);
    W.Text(PlainRuleScramble("bob"));
    W.Text(PlainRuleScramble("plain-old-password"));
    TempDir::Write(D / "Data/Accounts.dat", W.Bytes());

    LoadAccounts(S);
    ASSERT_EQ(S.AccountList.size(), 1u);
    EXPECT_EQ(S.AccountList[0]->Password, "plain-old-password");
    EXPECT_EQ(S.AccountList[0]->Port, 110);

    SaveAccounts(S);
    const std::string Saved = TempDir::Read(D / "Data/Accounts.dat");
    EXPECT_EQ(Saved.find(PlainRuleScramble("plain-old-password")), std::string::npos);
    EXPECT_EQ(ModeOf(D / "Data/Accounts.dat"), 0600u);
    // A second state with the same data directory and key file, so that the password can only have
    // come from the saved file, not from memory.
    TSharedState T;
    T.DataDir = D.Path();
    T.SecretKeyFile = D / "key";
    LoadAccounts(T);
    ASSERT_EQ(T.AccountList.size(), 1u);
    EXPECT_EQ(*T.AccountList[0], *S.AccountList[0]);
}

TEST(AccountsFile, KeyringReferenceStandsInForThePassword)
{
    TempDir D;
    TSecretBox Box(D / "key", D / "machine-id");
    TempDir::Write(D / "machine-id", "0123456789abcdef\n");
    TAccountList L;
    L.push_back(Account(true, "InKeyring", "kept-elsewhere"));
    // With a KeyringId set, the reference is written in the password's place, and the password
    // held in memory must not reach the file in either form.
    L.back()->KeyringId = "0123456789abcdef0123456789abcdef";
    L.push_back(Account(true, "Sealed", "sealed-here"));
    const std::string Saved = EncodeAccounts(L, Box);
    EXPECT_EQ(Saved.find("kept-elsewhere"), std::string::npos);
    EXPECT_EQ(Saved.find(PlainRuleScramble("kept-elsewhere")), std::string::npos);

    TAccountList Back;
    ASSERT_TRUE(DecodeAccounts(Saved, Back, Box));
    ASSERT_EQ(Back.size(), 2u);
    EXPECT_EQ(Back[0]->KeyringId, L[0]->KeyringId);
    // PasswordUnread tells a password still waiting in the keyring from one that is really empty;
    // Password is "" in both cases.
    EXPECT_TRUE(Back[0]->PasswordUnread);
    EXPECT_EQ(Back[0]->Password, "");
    EXPECT_EQ(Back[1]->Password, "sealed-here");
    EXPECT_FALSE(Back[1]->PasswordUnread);
    EXPECT_EQ(Back[1]->KeyringId, "");

    // An unread account is written back as the same reference: a locked keyring loses nothing.
    TAccountList Again;
    ASSERT_TRUE(DecodeAccounts(EncodeAccounts(Back, Box), Again, Box));
    // Compared with Back and not with L, whose first account still holds the password that the
    // file leaves out.
    EXPECT_EQ(*Again[0], *Back[0]);

    // Only a well-formed reference is one: anything else is a password like any other.
    const struct {
        std::string Field;
        std::string Id;
    } Cases[] = {
        {KeyringReference("0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef"},
        {KeyringReference("0123456789ABCDEF0123456789abcdef"), ""},
        {KeyringReference("0123456789abcdef"), ""},
        {KeyringReference("../../0123456789abcdef0123456789"), ""},
        {"ostrel-keyring:0123456789abcdef0123456789abcdef", ""},
        {"", ""},
    };
    // The refused ids fail for different reasons: capital letters, 16 digits instead of 32, and a
    // path that has the full 32 characters but not only hex digits. The readable text with a good
    // id is refused too, so it is not the form KeyringReference produces.
    for (const auto& C : Cases)
        EXPECT_EQ(KeyringIdOf(C.Field), C.Id) << C.Field;
}

// The file alone says whether an account's secret is a password or an OAuth2 refresh token, sealed or
// in the keyring; a file of an older version, which did not say, reads as before.
TEST(AccountsFile, ATokenIsMarkedAsOne)
{
    TempDir D;
    TSecretBox Box(D / "key", D / "machine-id");
    TempDir::Write(D / "machine-id", "0123456789abcdef\n");
    TAccountList L;
    L.push_back(Account(true, "Password", "a-password"));
    L.push_back(Account(true, "Token", "1//refresh-token"));
    // The provider is what makes the secret a token when it is encoded; the account in Old further
    // down has the same secret without one and reads back as a password.
    L.back()->SignIn.Provider = "Google";
    L.push_back(Account(true, "TokenInKeyring", ""));
    L.back()->SignIn.Provider = "Microsoft";
    L.back()->KeyringId = "0123456789abcdef0123456789abcdef";
    const std::string Saved = EncodeAccounts(L, Box);
    EXPECT_EQ(Saved.find("1//refresh-token"), std::string::npos);
    EXPECT_EQ(Saved.find(PlainRuleScramble("1//refresh-token")), std::string::npos);
    TAccountList Back;
    ASSERT_TRUE(DecodeAccounts(Saved, Back, Box));
    ASSERT_EQ(Back.size(), 3u);
    EXPECT_FALSE(Back[0]->SecretIsToken);
    EXPECT_EQ(Back[0]->Password, "a-password");
    EXPECT_TRUE(Back[1]->SecretIsToken);
    EXPECT_EQ(Back[1]->Password, "1//refresh-token");
    // The mark has to survive beside a keyring reference too, where the secret itself is not in
    // the file to be looked at.
    EXPECT_TRUE(Back[2]->SecretIsToken);
    EXPECT_EQ(Back[2]->KeyringId, "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(Back[2]->PasswordUnread);

    // An older file: the token sealed without a mark, exactly as a password is.
    TAccountList Old;
    Old.push_back(Account(true, "Token", "1//refresh-token"));
    TAccountList OldBack;
    ASSERT_TRUE(DecodeAccounts(EncodeAccounts(Old, Box), OldBack, Box));
    EXPECT_FALSE(OldBack[0]->SecretIsToken);
    EXPECT_EQ(OldBack[0]->Password, "1//refresh-token");
}

TEST(AccountsFile, WithoutAKeyNoPasswordIsStored)
{
    TempDir D;
    // The key file exists but holds no usable key. The password is then left out rather than
    // stored merely scrambled, and the rest of the account is still saved.
    TempDir::Write(D / "key", "too short to be a key");
    TSecretBox Box(D / "key");
    TAccountList L;
    L.push_back(Account(true, "A", "hunter2"));
    const std::string Saved = EncodeAccounts(L, Box);
    EXPECT_EQ(Saved.find(PlainRuleScramble("hunter2")), std::string::npos);
    TAccountList Back;
    ASSERT_TRUE(DecodeAccounts(Saved, Back, Box));
    EXPECT_EQ(Back[0]->Password, "");
    EXPECT_EQ(TempDir::Read(D / "key"), "too short to be a key");  // not ours to replace
}

TEST(AccountsFile, DamagedFileKeepsWholeAccounts)
{
    // No key is needed here: the password below is only scrambled, so it reads without one.
    TSecretBox Box("/nonexistent/key");
    TBinaryWriter W;
    // The count promises five accounts, but the data ends after the second one's name. Decoding
    // reports the damage by returning false, yet keeps the one account that was complete and adds
    // nothing for the broken one.
    W.Int32(5);
    W.Bool(true);
    W.Text(PlainRuleScramble("One"));
    W.Text(PlainRuleScramble("s"));
    W.Int32(1);
    W.Text(PlainRuleScramble("u"));
    W.Text(PlainRuleScramble("p"));
    W.Bool(false);
    W.Text(PlainRuleScramble("Tw"));
    TAccountList L;
    EXPECT_FALSE(DecodeAccounts(W.Bytes(), L, Box));
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0]->Name, "One");
    EXPECT_EQ(L[0]->Password, "p");
}

// Writes the data-file seeds of the harnesses with the program's own writers, so that the fuzzer
// starts from files the program really makes: ostrel_fuzz_seeds <folder> fills <folder>/<harness>/.
// The files in tests/fuzz/seeds came from here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Unit_Accounts.h"
#include "Unit_BinaryIO.h"
#include "Unit_Headers.h"
#include "Unit_MessageStore.h"
#include "Unit_OptionsFile.h"
#include "Unit_RuleFiles.h"

using namespace ostrel;

namespace {

std::filesystem::path Out;

void Put(const std::string& Harness, const std::string& Name, const std::string& Bytes)
{
    std::filesystem::create_directories(Out / Harness);
    std::ofstream F(Out / Harness / Name, std::ios::binary | std::ios::trunc);
    F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// The path-reading harness takes the file's index in its list as the first byte.
void PutFile(int Index, const std::string& Name, const std::string& Bytes)
{
    Put("Fuzz_LoadFiles", Name, std::string(1, char(Index)) + Bytes);
}

std::unique_ptr<TMyMessage> Message(const char* Uid, const char* Subject, std::int32_t Size, const char* Account)
{
    auto M = std::make_unique<TMyMessage>();
    M->UID = Uid;
    M->From = {"\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2", "ivan@example.ru"};
    M->Sender = {"", "bounce@lists.example.org"};
    M->ReplyTo = {{"Desk", "desk@example.org"}};
    M->Recipients = {{"", "me@example.net"}, {"Ann \"the\" <Boss>", "ann@example.org"}};
    M->CCList = {{"x, y", "x@y"}};
    M->Subject = Subject;
    M->Organization = "\xCE\xCE\xCE \"Org\"";
    M->Size = Size;
    M->Account = Account;
    return M;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    Out = argv[1];

    // Messages.dat: empty, one message, and all three lists with odd texts.
    TMessageList Unsorted, Spam, Friends;
    Put("Fuzz_MessageStore", "empty.dat", EncodeMessageStore(Unsorted, Spam, Friends));
    Spam.push_back(Message("uid-1", "Re: Hello", 2048, "Home"));
    Put("Fuzz_MessageStore", "one.dat", EncodeMessageStore(Unsorted, Spam, Friends));
    Unsorted.push_back(Message("000001", "  =?odd?= \x01 subject ", -1, "Work"));
    Friends.push_back(Message("abc", "Fwd: \xD2\xE5\xEC\xE0", 2147483647, ""));
    Friends.back()->DelIt = true;
    Friends.back()->Recipients.clear();
    const std::string Store = EncodeMessageStore(Unsorted, Spam, Friends);
    Put("Fuzz_MessageStore", "three.dat", Store);
    PutFile(2, "messages.dat", Store);
    Put("Fuzz_HeaderRoundTrip", "written-1.txt", WriteHeaderBlock(*Spam[0]));
    Put("Fuzz_HeaderRoundTrip", "written-2.txt", WriteHeaderBlock(*Unsorted[0]));

    // Rule files.
    TAddressList Addresses;
    Addresses.push_back(std::make_unique<TAddressItem>(TAddressItem{"spam@example.com", "Spammer", 3, 45000.5, 12000}));
    Addresses.push_back(std::make_unique<TAddressItem>(TAddressItem{"example.org", "", 0, -1.25, 0}));
    TWordList Words;
    Words.push_back(std::make_unique<TWordItem>(TWordItem{"viagra", 7, 45123.75, 70000}));
    Words.push_back(std::make_unique<TWordItem>(TWordItem{"\xEA\xF0\xE5\xE4\xE8\xF2", 1, 0.0, -1}));
    Put("Fuzz_RuleFiles", "addresses.dat", EncodeAddressRules(Addresses));
    Put("Fuzz_RuleFiles", "words.dat", EncodeWordRules(Words));
    Put("Fuzz_RuleFiles", "empty.dat", EncodeWordRules({}));
    PutFile(3, "white-addresses.dat", EncodeAddressRules(Addresses));
    PutFile(7, "black-words.dat", EncodeWordRules(Words));

    // AI.dat, in the table's own order.
    TAIWordList Table;
    for (const auto& [Word, Weight] : {std::pair{"free", -5}, {"hello", 2}, {"meeting", 9}, {"\xE4\xE5\xED\xFC\xE3\xE8", -1}})
        Table.push_back(std::make_unique<TAIItem>(TAIItem{Word, Weight}));
    Put("Fuzz_WordTable", "table.dat", EncodeWordTable(Table));
    PutFile(9, "ai.dat", EncodeWordTable(Table));
    PutFile(10, "new-ai.dat", EncodeWordTable(Table));

    // Accounts.dat: sealed with a throw-away key (reads as a plain password elsewhere), written where no
    // key can be had (empty password), and an old file with the password in the clear.
    TAccountList Accounts;
    Accounts.push_back(std::make_unique<TAccount>(TAccount{true, "Home", "pop.example.org", 110, "me", "s3cret"}));
    Accounts.push_back(std::make_unique<TAccount>(TAccount{false, "\xD0\xE0\xE1\xEE\xF2\xE0", "10.0.0.1", 995, "\xFF\xF2\xF3", "p\xF4\xFEw"}));
    const std::filesystem::path Key = Out / "seed-key.tmp";
    {
        TSecretBox Box(Key.string(), "/etc/machine-id");
        Put("Fuzz_Accounts", "sealed.dat", EncodeAccounts(Accounts, Box));
        PutFile(1, "accounts.dat", EncodeAccounts(Accounts, Box));
    }
    std::filesystem::remove(Key);
    {
        TSecretBox NoKey("/proc/ostrel-no-such-folder/key", "/etc/machine-id");
        Put("Fuzz_Accounts", "no-key.dat", EncodeAccounts(Accounts, NoKey));
    }
    TBinaryWriter Old;
    Old.Int32(1);
    Old.Bool(true);
    for (const char* Text : {"Old", "mail.example.com"})
        Old.Text(ScrambleText(Text));
    Old.Int32(110);
    Old.Text(ScrambleText("user"));
    Old.Text(ScrambleText("plain"));
    Put("Fuzz_Accounts", "plain-password.dat", Old.Bytes());

    // Options.dat: the defaults and a changed record.
    TOptionsRecord R;
    Put("Fuzz_Options", "defaults.dat", EncodeOptions(R));
    R.SpamListPercent = 20;
    R.BlackListPeriod = 30;
    R.PlaySound = false;
    R.WindowState = 2;
    R.WindowLeft = -8;
    Put("Fuzz_Options", "changed.dat", EncodeOptions(R));
    PutFile(0, "options.dat", EncodeOptions(R));
    return 0;
}

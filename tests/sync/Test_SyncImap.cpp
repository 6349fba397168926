// Whole runs of IMAP accounts: the scripted IMAP server for what a real one does not do on purpose
// (no MOVE, no UIDPLUS, faults in the middle of a command), and Dovecot's imapd with its special-use
// folders, STARTTLS and OAuth2.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DovecotServer.h"
#include "MessageBuilder.h"
#include "ScriptedImapServer.h"
#include "StandInOAuthServer.h"
#include "SyncHarness.h"
#include "Unit_EncryptionRule.h"
#include "Unit_Imap.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadMail.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// From is put in as it stands, so it may carry a display name. The address in it is what the rules
// of these tests match, and the subject is how FindBySubject recognizes the message later.
std::string Header(const std::string& From, const std::string& Subject)
{
    return "From: " + From + "\r\nTo: Mary <mary@example.org>\r\nSubject: " + Subject + "\r\n";
}

std::vector<TScriptedImapMessage> Inbox()
{
    return {{1, Header("Joe <joe@example.com>", "Lunch plans"), "See you at noon.\r\n"},
            {2, Header("Ann <ann@example.net>", "Minutes"), "Attached.\r\n"},
            {3, Header("Winner <win@casino.example>", "You won"), "$$$\r\n"}};
}

// Counts over the three lists, since these tests care whether a message is listed and seldom
// where. A message present in two lists would count twice and break the expected number.
std::size_t Listed(const TSharedState& S)
{
    return S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size();
}

// The list keeps ownership, so the pointer is good only until the message is removed; look it up
// again after a run. It returns null when nothing matches, and several tests use the result at
// once, so a missing message there crashes instead of failing a check. With equal subjects the
// first found wins, in the order Unsorted, Spam, Friends.
TMyMessage* FindBySubject(TSharedState& S, const std::string& Subject)
{
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (const auto& M : S.CurrentList(K))
            if (M->Subject == Subject)
                return M.get();
    return nullptr;
}

// Keeps the server's order, so the expected lists in the tests must be in that order too.
std::vector<std::uint32_t> UidsIn(const TScriptedImapServer& Srv, const std::string& Mailbox)
{
    std::vector<std::uint32_t> R;
    for (const auto& M : Srv.Messages(Mailbox))
        R.push_back(M.Uid);
    return R;
}

// Anchored at the start: "EXPUNGE" does not match "UID EXPUNGE 3", which lets the tests forbid the
// plain command and allow the other. The end is open, so "UID EXPUNGE 3" would also match a
// command for UID 30.
bool Sent(const std::vector<std::string>& Commands, const std::string& Start)
{
    return std::any_of(Commands.begin(), Commands.end(), [&](const std::string& C) { return C.rfind(Start, 0) == 0; });
}

// State, server and bin last for the whole test, so a second Run() acts as the next session of the
// same user. Members are destroyed in reverse order: the bin goes first, while the state and the
// directory it was built on still exist.
struct SyncImap : ::testing::Test {
    TempDir Data;
    TSharedState S;
    TScriptedImapServer Srv;
    // Held by pointer because it needs the data directory, which is not chosen until SetUp.
    std::unique_ptr<TRecycleBin> Bin;
    void SetUp() override
    {
        EnsureQtApplication();
        S.DataDir = ChooseDataDir(Data.Path(), "");
        // One rule for each outcome: Joe is a friend, the casino address is moved away, and Ann
        // matches neither, so her message stays until a test marks it.
        S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        S.FireAddrList.push_back(AddressRule("win@casino.example"));
        Srv.AddMailbox("Junk", {"\\Junk"});
        Srv.SetMessages("INBOX", Inbox());
        auto A = MakeAccount("Box", Srv.Port(), "user", "pass");
        A->Protocol = TProtocol::Imap;
        S.AccountList.push_back(std::move(A));
        Bin = std::make_unique<TRecycleBin>(S.DataDir, S.Clock);
        // A fatal failure in SetUp keeps the test body from running, so no test works with a bin
        // that did not open.
        ASSERT_TRUE(Bin->Open());
    }
    // The recorder is new on each call, so the status returned belongs to this run and not to an
    // earlier one.
    std::string Run()
    {
        TRecordingEvents E;
        RunSync(S, E, TestOptions(), -1, 60, WithBin(*Bin));
        return E.FinalStatus("Box");
    }
};

}  // namespace

TEST(ImapUids, StoredFormAndJunkFolder)
{
    // Both numbers are above 2147483647, and the second is the largest that 32 bits hold, so a
    // signed conversion anywhere on the way would show.
    const std::string U = ImapUidText(3857529045u, 4294967295u, "Anna", "IMAP.example.org");
    // Ten digits, a dot, ten digits and a dot make 22 characters; the remaining 8 of the 30 stand
    // for user and host.
    EXPECT_EQ(U.substr(0, 22), "3857529045.4294967295.");
    EXPECT_EQ(U.size(), 30u);
    EXPECT_EQ(U, ImapUidText(3857529045u, 4294967295u, "anna", "imap.example.org")) << "names without regard to case";
    EXPECT_NE(U, ImapUidText(3857529045u, 4294967295u, "bob", "imap.example.org")) << "two mailboxes, one UIDVALIDITY";
    EXPECT_EQ(ImapUidOf(U, 3857529045u, "anna", "imap.example.org"), 4294967295u);
    // 0 means "not a UID of this mailbox". IMAP does not use 0 as a UID, so it cannot be mistaken
    // for a message. The same answer comes for text of another form, such as the POP3 style "u1"
    // below.
    EXPECT_EQ(ImapUidOf(U, 1u, "anna", "imap.example.org"), 0u) << "another UIDVALIDITY";
    EXPECT_EQ(ImapUidOf("u1", 1u, "anna", "imap.example.org"), 0u);

    // Puts the same text in both name fields of the folder, as the cases need no difference
    // between them.
    const auto F = [](std::string Name, std::vector<std::string> Attributes = {}) {
        return TImapFolder{Name, Name, std::move(Attributes)};
    };
    // An empty Chosen means that the user picked nothing, and an empty Expected that no folder may
    // be used. The cases fix an order: the user's choice, then the \Junk attribute, then the last
    // part of the name. So "Quarantaene" beats "Spam" although "Spam" is listed first, and a
    // missing choice gives nothing, even with a \Junk folder at hand.
    const struct {
        const char* Name;
        std::vector<TImapFolder> Folders;
        std::string Chosen, Expected;
    } Cases[] = {
        {"special-use wins over names", {F("Spam"), F("Quarantaene", {"\\HasNoChildren", "\\Junk"})}, "", "Quarantaene"},
        {"Gmail's", {F("INBOX"), F("[Gmail]"), F("[Gmail]/Spam"), F("[Gmail]/Trash")}, "", "[Gmail]/Spam"},
        {"Outlook's", {F("Deleted Items"), F("Junk Email")}, "", "Junk Email"},
        {"by the last part, any case", {F("INBOX.junk")}, "", "INBOX.junk"},
        {"a folder that cannot hold mail", {F("Junk", {"\\Noselect"})}, "", ""},
        {"none at all", {F("INBOX"), F("Archive")}, "", ""},
        {"the user's choice", {F("Junk", {"\\Junk"}), F("Old")}, "Old", "Old"},
        {"a chosen folder that is gone is never made up", {F("Junk", {"\\Junk"})}, "Old", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(JunkFolder(C.Folders, C.Chosen), C.Expected) << C.Name;
}

// First run, a mark carried out, a message gone from the server, and a new UIDVALIDITY: the lists follow
// exactly as they follow a POP3 listing, nothing is read as \Seen, and what goes is moved with its copy.
TEST_F(SyncImap, RunsFollowTheMailboxAndMoveWhatGoes)
{
    EXPECT_EQ(Run(), "OK");
    EXPECT_EQ(Listed(S), 2u);
    EXPECT_EQ(UidsIn(Srv, "INBOX"), (std::vector<std::uint32_t>{1, 2}));
    ASSERT_EQ(Srv.Messages("Junk").size(), 1u) << "the fiery one moved at once";
    EXPECT_NE(Srv.Messages("Junk")[0].Header.find("You won"), std::string::npos);
    ASSERT_EQ(Bin->Entries().size(), 1u);
    EXPECT_EQ(Bin->Entries()[0].Reason, TBinReason::Fiery);
    EXPECT_NE(Bin->Entries()[0].Why.find("win@casino.example"), std::string::npos) << "the rule's own sentence";
    // "$$$" stands in the body alone, so finding it proves that the whole message was saved before
    // the move.
    EXPECT_NE(TempDir::Read(Bin->PathOf(Bin->Entries()[0].File)).find("$$$"), std::string::npos);
    for (const auto& M : Srv.Messages("INBOX"))
        EXPECT_TRUE(std::find(M.Flags.begin(), M.Flags.end(), "\\Seen") == M.Flags.end()) << M.Uid;
    const auto Commands = Srv.Commands();
    // Three consecutive UIDs are asked for as the range 1:3. BODY.PEEK reads without setting
    // \Seen, which is what the loop above checks on the server.
    EXPECT_TRUE(Sent(Commands, "UID FETCH 1:3 (UID RFC822.SIZE BODY.PEEK[HEADER])"));
    EXPECT_FALSE(Sent(Commands, "EXPUNGE"));
    // Copied as text, because the message object may not outlive the next runs, while the test
    // compares the UID again after one.
    const std::string Uid1 = FindBySubject(S, "Lunch plans")->UID;
    // 1000 is the UIDVALIDITY of the scripted INBOX. User and host are those of the account, so
    // the stored form depends on them as well.
    EXPECT_EQ(Uid1, ImapUidText(1000, 1, "user", "127.0.0.1"));

    // The user marks Ann's message; the next run moves it after its copy.
    FindBySubject(S, "Minutes")->DelIt = true;
    FindBySubject(S, "Minutes")->UserMarked = true;
    EXPECT_EQ(Run(), "OK");
    EXPECT_EQ(UidsIn(Srv, "INBOX"), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(Srv.Messages("Junk").size(), 2u);
    EXPECT_EQ(Bin->Entries().size(), 2u);
    // Of the two listed before, the marked one left with its move; Joe's message is the one that
    // stays.
    EXPECT_EQ(Listed(S), 1u);
    EXPECT_EQ(FindBySubject(S, "Lunch plans")->UID, Uid1) << "kept, not fetched again";

    // Another client deletes it: gone from the lists. A new message comes with it.
    Srv.SetMessages("INBOX", {{7, Header("Joe <joe@example.com>", "Again")}});
    EXPECT_EQ(Run(), "OK");
    // The count is the same as before, but the message is another one: UID 1 vanished and UID 7
    // came. The subject check below tells the two apart.
    EXPECT_EQ(Listed(S), 1u);
    ASSERT_NE(FindBySubject(S, "Again"), nullptr);

    // A new UIDVALIDITY: what is stored vanishes and the mailbox's messages are new.
    Srv.SetUidValidity(1001);
    EXPECT_EQ(Run(), "OK");
    // Still one: the message stored under 1000 was dropped when the same mail came in under 1001.
    // Were the old entry kept, there would be two.
    ASSERT_EQ(Listed(S), 1u);
    EXPECT_EQ(FindBySubject(S, "Again")->UID, ImapUidText(1001, 7, "user", "127.0.0.1"));
}

// "Restore to inbox": the bin knows where the server put each message it moved; the next session moves
// the ones asked for back, and the scan that follows finds them as new mail. One that is no longer in
// the junk folder keeps its copy, without a place to go back from.
TEST_F(SyncImap, MessagesAskedBackReturnToTheInbox)
{
    // Both senders match the rule from SetUp, so the first run moves both and leaves the inbox
    // empty. Two messages are needed because one will come back and the other will be missing.
    Srv.SetMessages("INBOX", {Inbox()[2], {4, Header("Winner <win@casino.example>", "Won again"), "$$\r\n"}});
    EXPECT_EQ(Run(), "OK");
    ASSERT_EQ(Srv.Messages("Junk").size(), 2u);
    // A copy of the entries, so the places noted after the first run stay readable while the bin
    // changes.
    std::vector<TBinEntry> Kept = Bin->Entries();
    ASSERT_EQ(Kept.size(), 2u);
    for (const TBinEntry& E : Kept) {
        EXPECT_EQ(E.Place.Folder, "Junk");
        // The junk folder has a UIDVALIDITY of 2000 and the inbox 1000, so a place noted with the
        // inbox's number would be caught.
        EXPECT_EQ(E.Place.UidValidity, 2000u);
        EXPECT_FALSE(E.Place.Restore);
    }
    EXPECT_NE(Kept[0].Place.Uid, Kept[1].Place.Uid);
    // The order of the bin's entries need not be that of the folder, so either UID is accepted;
    // together with the check above, which wants two different UIDs, a shared number is excluded.
    EXPECT_TRUE(Kept[0].Place.Uid == Srv.Messages("Junk")[0].Uid || Kept[0].Place.Uid == Srv.Messages("Junk")[1].Uid);

    // The user asks both back; another client has emptied the junk folder of one of them meanwhile.
    ASSERT_EQ(Bin->RequestRestore({Kept[0].File, Kept[1].File}), 2u);
    // Noted before the run, which clears this place from the bin.
    const std::uint32_t Gone = Kept[1].Place.Uid;
    auto Junk = Srv.Messages("Junk");
    std::erase_if(Junk, [&](const TScriptedImapMessage& M) { return M.Uid == Gone; });
    Srv.SetMessages("Junk", Junk);
    S.FireAddrList.clear();  // what "Restore to inbox" teaches keeps them from going again
    EXPECT_EQ(Run(), "OK");
    // One message was moved back and the other was removed by hand above, so nothing may be left
    // here.
    EXPECT_TRUE(Srv.Messages("Junk").empty());
    ASSERT_EQ(Srv.Messages("INBOX").size(), 1u);
    const auto Commands = Srv.Commands();
    // The moves of the first run are in the command list too, but they went to Junk; asking for
    // INBOX in the line leaves those out.
    EXPECT_EQ(std::count_if(Commands.begin(), Commands.end(),
                            [](const std::string& C) { return C.rfind("UID MOVE ", 0) == 0 && C.find("INBOX") != C.npos; }),
              1)
        << "one move back for the folder";
    EXPECT_EQ(Listed(S), 1u) << "found again by the scan that follows";
    Kept = Bin->Entries();
    ASSERT_EQ(Kept.size(), 1u) << "the copy of the one back in the inbox has done its work";
    // An empty place means that a later request has nowhere to fetch the message from, while the
    // saved file remains.
    EXPECT_EQ(Kept[0].Place, TBinPlace{}) << "the other keeps its copy, with no place to go back from";
    EXPECT_TRUE(Bin->PendingRestores("Box").empty());

    // The index keeps places and requests across a restart.
    ASSERT_TRUE(Bin->Open());
    // Compares whole entries, read back from disk by the Open() above, so a field left out of the
    // index would show here.
    EXPECT_EQ(Bin->Entries(), Kept);
}

// A mailbox larger than one batch: every header comes, in batches of at most 500 UIDs.
TEST_F(SyncImap, ALargeMailboxComesInBatches)
{
    // 1201 is two full batches of 500 and a rest of 201, hence the three FETCH commands. The even
    // UIDs 2, 4, 6 and so on leave no consecutive numbers, so no range can shorten the lists and
    // each command shows its UIDs one by one.
    std::vector<TScriptedImapMessage> Many;
    for (std::uint32_t U = 1; U <= 1201; ++U)
        Many.push_back({U * 2, Header("Joe <joe@example.com>", "Note " + std::to_string(U))});
    Srv.SetMessages("INBOX", Many);
    EXPECT_EQ(Run(), "OK");
    EXPECT_EQ(Listed(S), 1201u);
    std::vector<std::string> Fetches;
    for (const std::string& C : Srv.Commands())
        if (C.rfind("UID FETCH", 0) == 0)
            Fetches.push_back(C);
    ASSERT_EQ(Fetches.size(), 3u);
    EXPECT_EQ(Fetches[0].rfind("UID FETCH 2,4,6,", 0), 0u);
    // The 500th even number is 1000, so this is where the first batch must end.
    EXPECT_NE(Fetches[0].find(",1000 (UID RFC822.SIZE BODY.PEEK[HEADER])"), std::string::npos);
    // Builds the third command in full: messages 1001 to 1201 have the UIDs 2002 to 2402. Commas
    // part the numbers, and the last one is followed by the items to fetch.
    std::string Last = "UID FETCH ";
    for (std::uint32_t U = 1001; U <= 1201; ++U)
        Last += std::to_string(U * 2) + (U < 1201 ? "," : " (UID RFC822.SIZE BODY.PEEK[HEADER])");
    EXPECT_EQ(Fetches[2], Last);
}

// Without MOVE the message is copied and flagged, and expunged only with UID EXPUNGE of exactly it;
// without UIDPLUS nothing is expunged at all, and the flagged message is not listed again.
TEST(SyncImapMove, WithoutMoveCopyFlagAndNeverAPlainExpunge)
{
    EnsureQtApplication();
    for (const bool UidPlus : {true, false}) {
        SCOPED_TRACE(UidPlus);
        TScriptedImapServer Srv;
        Srv.AddMailbox("Junk", {"\\Junk"});
        // The first list is what the server offers before the login, the second what it offers
        // after. MOVE is in neither, and UIDPLUS depends on the pass of the loop.
        Srv.SetCapabilities({"IMAP4rev1", "SASL-IR", "AUTH=PLAIN"},
                            UidPlus ? std::vector<std::string>{"IMAP4rev1", "UIDPLUS", "SPECIAL-USE"}
                                    : std::vector<std::string>{"IMAP4rev1", "SPECIAL-USE"});
        // Another client's flagged message, which must stay as it is.
        auto Messages = Inbox();
        // A plain EXPUNGE removes every message flagged \Deleted, this one included, so its
        // survival proves that just UID 3 was expunged.
        Messages.push_back({4, Header("Joe <joe@example.com>", "Flagged elsewhere"), "", {"\\Deleted"}});
        Srv.SetMessages("INBOX", Messages);
        TempDir Dir;
        TSharedState S;
        S.DataDir = ChooseDataDir(Dir.Path(), "");
        S.FireAddrList.push_back(AddressRule("win@casino.example"));
        // Friends: the end-of-run pass leaves them unmarked, so the second run has nothing to move.
        S.WhiteAddrList.push_back(AddressRule("joe@example.com"));
        S.WhiteAddrList.push_back(AddressRule("ann@example.net"));
        auto A = MakeAccount("Box", Srv.Port(), "user", "pass");
        A->Protocol = TProtocol::Imap;
        S.AccountList.push_back(std::move(A));
        TRecycleBin Bin(S.DataDir, S.Clock);
        ASSERT_TRUE(Bin.Open());
        // Uses the same state and bin each time, so the second call is a next session that knows
        // the first.
        const auto Run = [&] {
            TRecordingEvents E;
            RunSync(S, E, TestOptions(), -1, 60, WithBin(Bin));
            return E.FinalStatus("Box");
        };
        EXPECT_EQ(Run(), "OK");
        EXPECT_EQ(Srv.Messages("Junk").size(), 1u);
        const auto Commands = Srv.Commands();
        EXPECT_TRUE(Sent(Commands, "UID COPY 3 "));
        EXPECT_TRUE(Sent(Commands, "UID STORE 3 +FLAGS.SILENT (\\Deleted)"));
        // An equality, so it checks both ways: the command must be sent with UIDPLUS and must not
        // be sent without it.
        EXPECT_EQ(Sent(Commands, "UID EXPUNGE 3"), UidPlus);
        EXPECT_FALSE(std::count(Commands.begin(), Commands.end(), "EXPUNGE"));
        // Without UIDPLUS the copied message stays in the inbox with its flag, next to the one
        // flagged elsewhere.
        EXPECT_EQ(UidsIn(Srv, "INBOX"), UidPlus ? (std::vector<std::uint32_t>{1, 2, 4}) : (std::vector<std::uint32_t>{1, 2, 3, 4}));
        EXPECT_EQ(Listed(S), 2u) << "flagged messages are not listed";
        EXPECT_EQ(Run(), "OK");
        EXPECT_EQ(Listed(S), 2u) << "nor fetched again";
        // Still one: the second run did not take the flagged original for new mail and copy it
        // again.
        EXPECT_EQ(Srv.Messages("Junk").size(), 1u);
    }
}

// Faults: none may lose a message, move one without its copy, or expunge anything.
TEST_F(SyncImap, FaultsLoseNothing)
{
    // The texts come from FailureText, so these cases follow a change of wording; what they fix is
    // which kind of error each fault is taken for.
    const std::string Lost(FailureText(TPop3Error::Closed)), Refused(FailureText(TPop3Error::ServerErr)),
        Odd(FailureText(TPop3Error::TooLarge)), Silent(FailureText(TPop3Error::Timeout));
    // Listed and InJunk say how far the run came. With BYE among the headers, the one message
    // already received is kept. When a move is refused, all 3 stay listed and 0 are in junk. In
    // the case of the refused copy, the header FETCH gets through, as the 3 listed messages show,
    // and the later FETCH for the copy is refused, so the move is put off.
    const struct {
        const char* Name;
        std::function<void(TScriptedImapServer&)> Setup;
        std::string Status;
        std::size_t Listed, InJunk;
    } Cases[] = {
        {"MOVE refused: the fiery one waits, marked, in spam", [](auto& Srv) { Srv.SetFault("UID MOVE", TImapFault::No); },
         "OK", 3, 0},
        {"no junk folder", [](auto& Srv) { Srv.AddMailbox("Junk", {"\\Noselect"}); }, std::string(StatusNoJunkFolder), 3, 0},
        {"BYE in the middle of the headers", [](auto& Srv) { Srv.SetFault("UID FETCH", TImapFault::Bye); }, Lost, 1, 0},
        {"a literal of terabytes", [](auto& Srv) { Srv.SetFault("UID FETCH", TImapFault::HugeLiteral); }, Odd, 0, 0},
        {"a FETCH never answered", [](auto& Srv) { Srv.SetFault("UID FETCH", TImapFault::Stall); }, Silent, 0, 0},
        {"the first message expunged meanwhile",
         [](auto& Srv) { Srv.SetFault("UID FETCH", TImapFault::ExpungeFirst, 1); }, "OK", 1, 1},
        {"garbage before an answer", [](auto& Srv) { Srv.SetFault("SELECT", TImapFault::Garbage); },
         std::string(FailureText(TPop3Error::BadReply)), 0, 0},
        {"the copy refused", [](auto& Srv) { Srv.SetFault("UID FETCH", TImapFault::No, -1, 1); },
         "OK; 1 deletion put off (no copy could be kept)", 3, 0},
        {"SELECT refused", [](auto& Srv) { Srv.SetFault("SELECT", TImapFault::No); }, Refused, 0, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TempDir Dir;
        TSharedState T;
        T.DataDir = ChooseDataDir(Dir.Path(), "");
        T.FireAddrList.push_back(AddressRule("win@casino.example"));
        TScriptedImapServer Server;
        Server.AddMailbox("Junk", {"\\Junk"});
        Server.SetMessages("INBOX", Inbox());
        // Comes after the default mailboxes are set, so a case can replace them: "no junk folder"
        // declares Junk again as \Noselect.
        C.Setup(Server);
        auto A = MakeAccount("Box", Server.Port(), "user", "pass");
        A->Protocol = TProtocol::Imap;
        T.AccountList.push_back(std::move(A));
        TRecycleBin B(T.DataDir, T.Clock);
        ASSERT_TRUE(B.Open());
        TRecordingEvents E;
        RunSync(T, E, TestOptions(), -1, 60, WithBin(B));
        EXPECT_EQ(E.FinalStatus("Box"), C.Status);
        EXPECT_EQ(Listed(T), C.Listed);
        EXPECT_EQ(Server.Messages("Junk").size(), C.InJunk);
        // At least as many, not exactly: a copy whose move was then refused may stay in the bin,
        // but a move without a copy may not happen.
        EXPECT_GE(B.Entries().size(), C.InJunk) << "a copy for every move";
        // Inbox and junk together must still hold the 3 messages, or 2 where the server itself
        // expunged one. That case is recognized by the word "expunged" in its name, so renaming
        // it, or using the word in another name, changes the expected number.
        EXPECT_EQ(Server.Messages("INBOX").size() + Server.Messages("Junk").size(),
                  std::string(C.Name).find("expunged") != std::string::npos ? 2u : 3u);
        const auto Commands = Server.Commands();
        EXPECT_FALSE(std::count(Commands.begin(), Commands.end(), "EXPUNGE"));
    }
}

// Logins: AUTHENTICATE PLAIN with SASL-IR, LOGIN with a literal where a quoted string cannot carry the
// password, a refusal that says the credentials are wrong (not tried again), one that says the server is
// busy (tried again), and PREAUTH before any encryption (refused).
TEST(SyncImapLogin, MechanismsRefusalsAndPreauth)
{
    EnsureQtApplication();
    // The byte e4 is outside ASCII, which an IMAP quoted string cannot carry, so LOGIN has to send
    // the password as a literal. The user name is plain and stays quoted, as the expected commands
    // show.
    const std::string Password = "p\xe4ss \"quoted\"";
    const struct {
        const char* Name;
        std::vector<std::string> Before;
        std::function<void(TScriptedImapServer&)> Setup;
        std::string Status;
        // The expected beginning of the login command. Empty means that no check is made, as for
        // PREAUTH, where the run ends before a login.
        std::string LoginCommand;
        // Tells a final refusal from a temporary one: 1 connection means that the client gave up
        // at once, 2 that it came back.
        int Connections;
    } Cases[] = {
        {"AUTHENTICATE PLAIN with its initial response", {"IMAP4rev1", "SASL-IR", "AUTH=PLAIN"}, {}, "OK",
         "AUTHENTICATE PLAIN ***", 1},
        {"LOGIN, the password as a literal", {"IMAP4rev1"}, {}, "OK", "LOGIN \"user\" ", 1},
        {"LOGIN with LITERAL+", {"IMAP4rev1", "LITERAL+"}, {}, "OK", "LOGIN \"user\" ", 1},
        {"wrong password", {"IMAP4rev1", "AUTH=PLAIN"},
         [](auto& Srv) { Srv.SetCredentials("user", "other"); }, std::string(StatusLoginRefused), "AUTHENTICATE PLAIN", 1},
        {"busy, then in", {"IMAP4rev1", "SASL-IR", "AUTH=PLAIN"},
         [](auto& Srv) {
             // The count of 1 lets the second attempt through. The answer set below carries the
             // UNAVAILABLE code, which marks the refusal as temporary and not as a verdict on the
             // password.
             Srv.SetFault("AUTHENTICATE", TImapFault::No, 1);
             Srv.SetFaultLine("AUTHENTICATE", "NO [UNAVAILABLE] try later");
         },
         "OK", "AUTHENTICATE PLAIN ***", 2},
        {"PREAUTH unencrypted", {"IMAP4rev1"},
         [](auto& Srv) { Srv.SetGreeting("* PREAUTH [CAPABILITY IMAP4rev1] welcome"); },
         std::string(FailureText(TPop3Error::TlsRefused)), "", 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedImapServer Srv;
        Srv.SetCredentials("user", Password);
        Srv.AddMailbox("Junk", {"\\Junk"});
        Srv.SetMessages("INBOX", {{1, Header("Joe <joe@example.com>", "Hello")}});
        Srv.SetCapabilities(C.Before, {"IMAP4rev1", "MOVE", "UIDPLUS", "SPECIAL-USE"});
        // Several cases have no Setup, and calling an empty std::function throws. It runs after
        // the defaults, so "wrong password" can replace the credentials set above.
        if (C.Setup)
            C.Setup(Srv);
        TempDir Dir;
        TSharedState S;
        S.DataDir = ChooseDataDir(Dir.Path(), "");
        auto A = MakeAccount("Box", Srv.Port(), "user", Password);
        A->Protocol = TProtocol::Imap;
        S.AccountList.push_back(std::move(A));
        TRecordingEvents E;
        RunSync(S, E, TestOptions());
        EXPECT_EQ(E.FinalStatus("Box"), C.Status);
        // A failed login must leave the lists empty, and a successful one brings the single
        // message.
        EXPECT_EQ(Listed(S), C.Status == "OK" ? 1u : 0u);
        const auto Commands = Srv.Commands();
        if (!C.LoginCommand.empty()) {
            EXPECT_TRUE(Sent(Commands, C.LoginCommand)) << ::testing::PrintToString(Commands);
        }
        // A client that fell back from one mechanism to the other after a refusal would send the
        // password twice and fail here.
        EXPECT_FALSE(Sent(Commands, "LOGIN") && Sent(Commands, "AUTHENTICATE")) << "one way in";
        EXPECT_EQ(Srv.Connections(), C.Connections);
    }
}

// Dovecot: STARTTLS before the password, the special-use junk folder, a provider's names without it,
// and a server with no junk folder at all.
TEST(SyncImapDovecot, MovesToTheJunkFolderEachLayoutHas)
{
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << "Dovecot's imapd is not installed (scripts/setup installs dovecot-imapd)";
    EnsureQtApplication();
    // Folder is where the junk must go in that layout. The empty text stands for a server without
    // such a folder, and the test on *Folder below picks the expectations by it.
    for (const auto& [Layout, Folder] : {std::pair{TImapLayout::SpecialUse, "Junk"}, {TImapLayout::NamesOnly, "Spam"},
                                         {TImapLayout::NoJunk, ""}}) {
        SCOPED_TRACE(Folder);
        TDovecot Server(true, 0, Layout);
        Server.AddUser("dora", "pw");
        Server.AddMessage("dora", "From: Joe <joe@example.com>\nTo: dora@example.org\nSubject: Lunch plans\n\nBody\n");
        Server.AddMessage("dora", "From: Winner <win@casino.example>\nTo: dora@example.org\nSubject: You won\n\n$$$\n");
        TempDir Dir;
        TSharedState S;
        S.DataDir = ChooseDataDir(Dir.Path(), "");
        S.FireAddrList.push_back(AddressRule("win@casino.example"));
        auto A = MakeAccount("Dora", Server.ImapPlainPort(), "dora", "pw", "localhost");
        A->Protocol = TProtocol::Imap;
        S.AccountList.push_back(std::move(A));
        TRecycleBin B(S.DataDir, S.Clock);
        ASSERT_TRUE(B.Open());
        TRecordingEvents E;
        // Hands the test server's CA certificate to the client, so that its certificate can be
        // checked during STARTTLS.
        RunSync(S, E, TestOptions(Server.CaCertificatePem()), -1, 60, WithBin(B));
        // The account uses the plain port, so the connection starts unencrypted, and this status
        // shows that it was upgraded.
        EXPECT_EQ(E.RowOf("Dora").Security, TConnectionSecurity::Encrypted);
        if (*Folder) {
            EXPECT_EQ(E.FinalStatus("Dora"), "OK");
            EXPECT_EQ(Server.MessageCountIn("dora", Folder), 1u);
            EXPECT_EQ(Server.MessageCountIn("dora", "INBOX"), 1u);
            // Fatal on purpose: the lines below read the first entry, which must exist.
            ASSERT_EQ(B.Entries().size(), 1u);
            EXPECT_EQ(Listed(S), 1u);
            // Asked back, it returns by the number Dovecot gave it in the junk folder.
            EXPECT_TRUE(B.Entries()[0].Place.Known());
            ASSERT_EQ(B.RequestRestore({B.Entries()[0].File}), 1u);
            // With the rule still there, the returned message would match it again and be moved
            // straight back to junk.
            S.FireAddrList.clear();
            TRecordingEvents Again;
            RunSync(S, Again, TestOptions(Server.CaCertificatePem()), -1, 60, WithBin(B));
            EXPECT_EQ(Again.FinalStatus("Dora"), "OK");
            EXPECT_EQ(Server.MessageCountIn("dora", Folder), 0u);
            EXPECT_EQ(Server.MessageCountIn("dora", "INBOX"), 2u);
            // Once the message is back in the inbox, its copy is dropped from the bin.
            EXPECT_TRUE(B.Entries().empty());
            EXPECT_EQ(Listed(S), 2u);
        } else {
            // The run ends with its own status instead of "OK", although both messages were
            // fetched and are listed.
            EXPECT_EQ(E.FinalStatus("Dora"), StatusNoJunkFolder);
            EXPECT_EQ(Server.MessageCountIn("dora", "INBOX"), 2u) << "nothing made up, nothing lost";
            EXPECT_EQ(Listed(S), 2u) << "the fiery one waits in spam, marked";
        }
    }
}

// OAuth2 over IMAP against Dovecot's oauth2 passdb: XOAUTH2 after STARTTLS.
TEST(SyncImapDovecot, BearerTokensSignIn)
{
    if (!TDovecot::ImapAvailable())
        GTEST_SKIP() << "Dovecot's imapd is not installed (scripts/setup installs dovecot-imapd)";
    EnsureQtApplication();
    // Built before Dovecot, which needs its port, and destroyed after it, so the provider is there
    // for as long as the server may ask it about a token.
    TStandInOAuthServer Provider;
    TDovecot Server(true, Provider.Port());
    Server.AddTokenUser("alice");
    Server.AddMessage("alice", "From: Joe <joe@example.com>\nTo: alice@example.org\nSubject: Hello\n\nBody\n");
    TempDir Dir;
    TSharedState S;
    S.DataDir = ChooseDataDir(Dir.Path(), "");
    auto A = MakeAccount("Token", Server.ImapPlainPort(), "alice", "", "localhost");
    A->Protocol = TProtocol::Imap;
    // Writes the issued credentials into the account's password field, which was left empty above.
    // It has to happen before the account is moved into the list, after which A is null.
    Provider.IssueTokens("alice", &A->Password);
    // Both addresses point to the local provider, so the sign-in stays on this machine.
    A->SignIn = {"Custom", Provider.BaseUrl() + "/authorize", Provider.BaseUrl() + "/token", "mail", "ostrel-test"};
    S.AccountList.push_back(std::move(A));
    TRecordingEvents E;
    RunSync(S, E, TestOptions(Server.CaCertificatePem()));
    EXPECT_EQ(E.FinalStatus("Token"), "OK");
    EXPECT_EQ(Listed(S), 1u);
    // A bearer token is as good as a password to whoever holds it, so the test also asks that the
    // connection was encrypted.
    EXPECT_EQ(E.RowOf("Token").Security, TConnectionSecurity::Encrypted);
}

// Whole runs against Dovecot: what background checks may delete, and mail from strangers that the
// evidence keeps out of spam, run after run.
#include <gtest/gtest.h>

#include <filesystem>

#include "DovecotServer.h"
#include "SyncHarness.h"
#include "Unit_FactsFile.h"
#include "Unit_MessageStore.h"
#include "Unit_ReasonsFile.h"
#include "Unit_RuleFiles.h"
#include "Unit_StartStop.h"
#include "Unit_DropLogic.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::string Raw(const std::string& From, const std::string& Subject, const std::string& More = "")
{
    return "From: " + From + "\r\nTo: Mary Smith <mary@example.org>\r\nSubject: " + Subject + "\r\n" + More +
           "Date: Tue, 15 Dec 2026 07:00:00 +0000\r\n\r\nBody that is never fetched.\r\n";
}

TMyMessage* Find(TSharedState& S, const std::string& Subject)
{
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (auto& M : S.CurrentList(K))
            if (M->Subject == Subject)
                return M.get();
    return nullptr;
}

bool InList(TSharedState& S, TListKind K, const std::string& Subject)
{
    for (auto& M : S.CurrentList(K))
        if (M->Subject == Subject)
            return true;
    return false;
}

class SyncWanted : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TDovecot::Available())
            GTEST_SKIP() << "Dovecot is not installed (scripts/setup installs dovecot-pop3d)";
        Server = std::make_unique<TDovecot>();
        Server->AddUser("alice", "secret");
        Start(S);
        S.AccountList.push_back(MakeAccount("Home", Server->PlainPort(), "alice", "secret"));
    }
    void Start(TSharedState& T)
    {
        T.DataDir = ChooseDataDir(Data.Path(), "");
        T.SecretKeyFile = Data / "key";
    }
    // A run as the main window starts it: Watched is F2 with the window in view.
    void Run(TSharedState& T, bool Watched)
    {
        TRecordingEvents E;
        RunSync(T, E, TestOptions(Server->CaCertificatePem()), -1, 60,
                [Watched](TSyncRun& R) { R.DeleteProgramMarks = Watched; });
        EXPECT_EQ(E.FinalStatus("Home"), "OK");
    }
    // The program closed and started again on the same folder.
    std::unique_ptr<TSharedState> Restart(TSharedState& From)
    {
        SaveState(From);
        auto T = std::make_unique<TSharedState>();
        Start(*T);
        T->Wanted.Enabled = From.Wanted.Enabled;
        LoadState(*T);
        return T;
    }
    std::unique_ptr<TDovecot> Server;
    TempDir Data;
    TSharedState S;
};

}  // namespace

TEST_F(SyncWanted, BackgroundChecksDeleteTheUsersMarksAndLeaveTheProgramsForTheUser)
{
    Server->AddMessage("alice", Raw("Promo <promo@casino.biz>", "Your weekly letter"));
    Server->AddMessage("alice", Raw("Joe <joe@example.com>", "Lunch plans"));
    Server->AddMessage("alice", Raw("Burn <x@fire.example>", "Hello there"));
    S.BlackAddrList.push_back(AddressRule("casino.biz"));
    S.FireAddrList.push_back(AddressRule("fire.example"));

    Run(S, false);
    EXPECT_EQ(Server->MessageCount("alice"), 2u) << "a fiery match is deleted in every run";
    ASSERT_TRUE(InList(S, TListKind::Spam, "Your weekly letter"));
    EXPECT_TRUE(Find(S, "Your weekly letter")->DelIt);
    EXPECT_FALSE(Find(S, "Your weekly letter")->UserMarked);

    // The user marks the lunch; the program is closed and started again in between.
    ASSERT_TRUE(InList(S, TListKind::Unsorted, "Lunch plans"));
    ASSERT_TRUE(ToggleMark(S.MesListUnsorted, {0}));
    auto T = Restart(S);
    Run(*T, false);  // stored messages are only confirmed by the first run after a start
    EXPECT_EQ(Server->MessageCount("alice"), 2u);
    ASSERT_NE(Find(*T, "Lunch plans"), nullptr);
    EXPECT_TRUE(Find(*T, "Lunch plans")->UserMarked) << "the mark's origin survives the restart";

    for (int Check = 0; Check < 2; ++Check)
        Run(*T, false);
    EXPECT_EQ(Server->MessageCount("alice"), 1u) << "the user's mark is carried out by a background check";
    EXPECT_EQ(Find(*T, "Lunch plans"), nullptr);
    ASSERT_NE(Find(*T, "Your weekly letter"), nullptr) << "what the program marked waits, marked";
    EXPECT_TRUE(Find(*T, "Your weekly letter")->DelIt);

    Run(*T, true);
    EXPECT_EQ(Server->MessageCount("alice"), 0u) << "F2 with the window in view deletes it";
}

TEST_F(SyncWanted, AReplyFromAStrangerStaysUnsortedWithItsReasonRunAfterRun)
{
    S.Wanted.Enabled = true;
    S.Wanted.RememberId("sent-1@home.example");
    // Two spaces in a row: a built-in test finds it spam.
    Server->AddMessage("alice", Raw("Recruiter <jobs@newcorp.example>", "Re: Your application  next steps",
                                    "Message-ID: <r1@newcorp.example>\r\nIn-Reply-To: <sent-1@home.example>\r\n"
                                    "References: <older@home.example> <sent-1@home.example>\r\n"));
    Server->AddMessage("alice", Raw("Other <other@spam.example>", "Re: Your application  now",
                                    "In-Reply-To: <guessed@home.example>\r\n"));

    Run(S, true);
    ASSERT_TRUE(InList(S, TListKind::Unsorted, "Re: Your application  next steps"));
    EXPECT_TRUE(InList(S, TListKind::Spam, "Re: Your application  now"));
    const TMyMessage* M = Find(S, "Re: Your application  next steps");
    EXPECT_FALSE(M->DelIt);
    EXPECT_EQ(M->Reason,
              "Looks wanted: a reply to a message you have (<sent-1@home.example>). Without that, it would have gone "
              "to spam: Built-in test: the subject has two spaces in a row.");
    EXPECT_EQ(M->MessageId, "r1@newcorp.example");

    auto T = Restart(S);
    for (int i = 0; i < 2; ++i)
        Run(*T, true);
    ASSERT_TRUE(InList(*T, TListKind::Unsorted, "Re: Your application  next steps"));
    M = Find(*T, "Re: Your application  next steps");
    EXPECT_TRUE(M->Evidence.KeptOut);
    EXPECT_TRUE(M->Reason.starts_with("Looks wanted: a reply"));
    EXPECT_EQ(Server->MessageCount("alice"), 1u) << "only the spam without evidence was deleted";
    EXPECT_TRUE(T->Wanted.KnownIds.Contains("sent-1@home.example"));
}

TEST_F(SyncWanted, AForgedAuthenticationResultBelowTheProvidersChangesNothing)
{
    S.Wanted.Enabled = true;
    S.Wanted.FreeMailUsable = true;
    S.Wanted.FreeMailDomains = {"gmail.com"};
    S.Wanted.LearnedAuthServ["Home"] = "mx.home.example";
    S.WhiteAddrList.push_back(AddressRule("boss@acme.example"));
    const std::string Fail = "Authentication-Results: mx.home.example; dkim=fail header.d=acme.example\r\n";
    const std::string Forged = "Authentication-Results: mx.home.example; dkim=pass header.d=acme.example\r\n";
    const std::string Pass = "Authentication-Results: mx.home.example; dkim=pass header.d=acme.example\r\n";
    Server->AddMessage("alice", Raw("Sales <sales@acme.example>", "Invoice  overdue", Fail));
    Server->AddMessage("alice", Raw("Sales <sales@acme.example>", "Invoice  forged", Fail + Forged));
    Server->AddMessage("alice", Raw("Sales <sales@acme.example>", "Invoice  signed", Pass + "X-Other: 1\r\n" + Fail));

    Run(S, true);
    EXPECT_TRUE(InList(S, TListKind::Spam, "Invoice  overdue"));
    EXPECT_TRUE(InList(S, TListKind::Spam, "Invoice  forged")) << "the forged pass below the provider's fail";
    ASSERT_TRUE(InList(S, TListKind::Unsorted, "Invoice  signed"));
    EXPECT_TRUE(Find(S, "Invoice  signed")->Reason.starts_with(
        "Looks wanted: the sender's organisation is on your white list (acme.example)."));
}

// With "Keep likely wanted mail out of spam" off and "Background checks also delete what Ostrel marked"
// on, every data file the classic program writes has the very bytes it has without anything Ostrel
// learned, even though this mailbox holds mail that the evidence would keep.
TEST_F(SyncWanted, WithBothAdditionsOffTheClassicFilesAreByteForByteTheSame)
{
    // Two servers given the same messages in the same order list the same UIDs.
    TDovecot Second;
    Second.AddUser("alice", "secret");
    for (TDovecot* D : {Server.get(), &Second}) {
        D->AddMessage("alice", Raw("Recruiter <jobs@newcorp.example>", "Re: Your application  next steps",
                                   "In-Reply-To: <sent-1@home.example>\r\n"));
        D->AddMessage("alice", Raw("Sales <sales@acme.example>", "Invoice  overdue"));
        D->AddMessage("alice", Raw("Joe <joe@example.com>", "Lunch plans"));
    }
    TempDir Other;
    TSharedState Plain;
    Plain.DataDir = ChooseDataDir(Other.Path(), "");
    Plain.SecretKeyFile = Other / "key";
    Plain.AccountList.push_back(MakeAccount("Home", Second.PlainPort(), "alice", "secret"));
    for (TSharedState* T : {&S, &Plain}) {
        T->WhiteAddrList.push_back(AddressRule("boss@acme.example"));
        T->Clock.Set(46372.5);  // every stamp the same in both
    }
    // Everything the evidence would use is there, but switched off.
    S.Wanted.Enabled = false;
    S.Wanted.FreeMailUsable = true;
    S.Wanted.RememberId("sent-1@home.example");

    for (int Round = 0; Round < 3; ++Round) {
        Run(S, true);  // a background check, told by the box to delete what the program marked
        TRecordingEvents E;
        RunSync(Plain, E, TestOptions(Second.CaCertificatePem()));
        EXPECT_EQ(E.FinalStatus("Home"), "OK");
        if (Round == 1) {
            ToggleMark(S.MesListUnsorted, {0});
            ToggleMark(Plain.MesListUnsorted, {0});
        }
    }
    SaveState(S);
    SaveState(Plain);
    EXPECT_EQ(Server->MessageCount("alice"), Second.MessageCount("alice"));
    EXPECT_LT(Server->MessageCount("alice"), 3u) << "the runs deleted something";
    for (std::string_view F : {MessagesFile, ReasonsFile, WordTableFile, WhiteAddrFile, BlackAddrFile, FireAddrFile,
                               WhiteWordFile, BlackWordFile, FireWordFile})
        EXPECT_EQ(TempDir::Read(S.DataDir + std::string(F)), TempDir::Read(Plain.DataDir + std::string(F))) << F;
}

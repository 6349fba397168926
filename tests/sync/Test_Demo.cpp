// The demo's mailbox synchronised headless, as a newcomer's first run would.
#include <gtest/gtest.h>

#include "DemoMailbox.h"
#include "SyncHarness.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

TEST(Demo, SampleMailboxSynchronises)
{
    TScriptedPop3Server Server;
    Server.SetCredentials("demo", "demo");
    const auto Box = DemoMailbox(300);
    Server.SetMessages(Box);
    TempDir Data;
    TSharedState S;
    S.DataDir = ChooseDataDir(Data.Path(), "");
    S.AccountList.push_back(MakeAccount("Demo", Server.Port(), "demo", "demo"));
    TRecordingEvents E;
    RunSync(S, E, TestOptions());
    EXPECT_EQ(E.FinalStatus("Demo"), "OK");
    const std::size_t Total = S.MesListUnsorted.size() + S.MesListSpam.size() + S.MesListFriends.size();
    EXPECT_EQ(Total, Box.size());
    EXPECT_FALSE(S.MesListSpam.empty());
    // The koi8-r subjects arrive as Windows-1251 Cyrillic.
    bool Cyrillic = false;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        for (const auto& M : *L)
            Cyrillic = Cyrillic || M->Subject == "\xC2\xF1\xF2\xF0\xE5\xF7\xE0 \xE2 \xEF\xFF\xF2\xED\xE8\xF6\xF3";
    EXPECT_TRUE(Cyrillic);
    // The same mailbox every time.
    EXPECT_EQ(DemoMailbox(300)[17].Header, Box[17].Header);

    // A newcomer who synchronises again without reviewing loses nothing: every message the first run
    // marked is in the recycle bin, whole, before it leaves the server.
    std::size_t Marked = 0;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        for (const auto& M : *L)
            Marked += M->DelIt;
    EXPECT_GT(Marked, Box.size() / 2) << "with no white list, most of a first run is taken for spam";
    TRecycleBin Bin(S.DataDir, S.Clock);
    ASSERT_TRUE(Bin.Open());
    TRecordingEvents Second;
    RunSync(S, Second, TestOptions(), -1, 60, WithBin(Bin));
    EXPECT_EQ(Second.FinalStatus("Demo"), "OK");
    EXPECT_EQ(Bin.Entries().size(), Marked);
    EXPECT_EQ(Server.RemainingUids().size(), Box.size() - Marked);
    const TBinEntry First = Bin.Entries().front();
    EXPECT_NE(TempDir::Read(Bin.PathOf(First.File)).find("of the demo mailbox."), std::string::npos);
}

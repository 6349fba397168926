// What tells wanted mail: Message-IDs read from headers, the bounded memory of them, the facts kept
// beside the message store, and the free-mail list.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "Unit_FactsFile.h"
#include "Unit_Headers.h"
#include "Unit_MessageStore.h"
#include "Unit_Wanted.h"

using namespace ostrel;
using namespace ostrel::test;

// Runs the readers and writers behind the wanted-mail decision on small hand-made inputs, without
// a network or a user's own data. Message-IDs go from raw header text into a message, ids and
// learned facts go into the shared state or beside the stored messages, and each format is
// encoded, decoded again and compared. The tests that touch disk do so in a temporary folder with
// a Data directory, which must exist before anything is saved or loaded. The malformed inputs set
// how far damage spreads: a bad line costs that line, an unknown heading costs the whole file, and
// one bad entry empties the free-mail list.
TEST(MessageIds, WhatReadsAsAnIdAndWhatDoesNot)
{
    // One byte over the limit, so the whole string must be refused, while substr(1) gives exactly
    // MaxMessageIdBytes and must be kept. Both sides of the limit stay tested if the constant
    // changes.
    const std::string Long(MaxMessageIdBytes + 1, 'x');
    const struct {
        const char* Name;
        std::string Value;
        std::vector<std::string> Ids;
    } Cases[] = {
        {"one", "<a.b@example.com>", {"a.b@example.com"}},
        {"several with comments and words", "  <1@x> (comment <c@x>) word <2@y>", {"1@x", "c@x", "2@y"}},
        {"empty brackets", "<> <@x>", {"@x"}},
        {"unbalanced, then a good one", "<open@x <good@y>", {"good@y"}},
        {"never closed", "<a@x", {}},
        {"a blank inside", "<a @x>", {}},
        {"too long", "<" + Long + ">", {}},
        {"longest kept", "<" + Long.substr(1) + ">", {Long.substr(1)}},
        {"repeated kept as given", "<r@x><r@x>", {"r@x", "r@x"}},
        {"control byte", "<a\x01@x>", {}},
    };
    for (const auto& C : Cases) {
        std::vector<std::string> Got;
        ParseMessageIds(C.Value, Got);
        EXPECT_EQ(Got, C.Ids) << C.Name;
    }
    // The cap counts ids from the front of the text: with 2, the third is dropped and the order
    // stays as given.
    std::vector<std::string> Capped;
    ParseMessageIds("<1@x> <2@x> <3@x>", Capped, 2);
    EXPECT_EQ(Capped, (std::vector<std::string>{"1@x", "2@x"}));
}

TEST(MessageIds, HeaderGivesIdCitesAndAuthenticationResults)
{
    // Far more references than a message may hold, numbered so that the expectations can tell
    // which end was cut.
    std::string References = "References:";
    for (int i = 0; i < 500; ++i)
        References += " <ref" + std::to_string(i) + "@x>";
    // In-Reply-To stands before References, and the headers that may occur once are doubled with
    // different values, so taking the last one instead of the first would show.
    const std::string Block = "Message-ID: <me@here>\r\nMessage-ID: <second@here>\r\n"
                              "Authentication-Results: mx.example; dkim=pass header.d=a.example\r\n"
                              "In-Reply-To: <parent@x>\r\n" + References + "\r\n"
                              "Authentication-Results: forged.example; dmarc=pass\r\n"
                              "List-Id: Users of Example <Users.Lists.Example>\r\nList-Id: <second.example>\r\n"
                              "Subject: hi\r\n\r\n";
    TMyMessage M;
    ParseHeaderBlock(Block, M);
    EXPECT_EQ(M.MessageId, "me@here") << "the first Message-ID counts";
    // The parent takes one place and ref499 down to ref401 take 99, which makes 100 in all. The
    // size is asserted first because the lines below index into the list.
    ASSERT_EQ(M.Cites.size(), THeaderLimits{}.MaxCites);
    EXPECT_EQ(M.Cites[0], "parent@x");
    EXPECT_EQ(M.Cites[1], "ref499@x") << "the newest references are kept";
    EXPECT_EQ(M.Cites.back(), "ref401@x");
    ASSERT_EQ(M.AuthResults.size(), 2u);
    EXPECT_EQ(M.AuthResults[0], "mx.example; dkim=pass header.d=a.example") << "topmost first";
    EXPECT_EQ(M.ListId, "users.lists.example") << "the first List-Id, lower-case, without its brackets";
    // M is used again for each value, so an expected empty ListId also proves that the id from the
    // round before was cleared. A bare value needs no brackets, but an unclosed bracket or a blank
    // inside gives nothing.
    for (const auto& [Value, Id] : std::initializer_list<std::pair<const char*, const char*>>{
             {"bare.list.example", "bare.list.example"}, {"Name <open.example", ""}, {"<has blank.example>", ""},
             {"<>", ""}, {"A <b> <c.example>", "c.example"}}) {
        ParseHeaderBlock(std::string("List-Id: ") + Value + "\r\n\r\n", M);
        EXPECT_EQ(M.ListId, Id) << Value;
    }

    std::string Many;
    for (int i = 0; i < 100; ++i)
        Many += "Authentication-Results: x" + std::to_string(i) + "; none\r\n";
    // This block has no Message-ID, In-Reply-To or References, so whatever M held of them could
    // only come from an earlier parse.
    ParseHeaderBlock(Many + "\r\n", M);
    EXPECT_EQ(M.AuthResults.size(), THeaderLimits{}.MaxAuthResults);
    EXPECT_TRUE(M.MessageId.empty() && M.Cites.empty()) << "a new parse clears what the last one found";
}

TEST(KnownIds, BoundedOldestFirstAndNothingOutOfBounds)
{
    // Room for three makes the eviction easy to follow: a, the long id and b fill it, then c
    // pushes out a. The refused adds in between (a duplicate, an empty id, one byte too long) must
    // not take a place or push anything out.
    TKnownIds Ids(3);
    EXPECT_TRUE(Ids.Add("a"));
    EXPECT_FALSE(Ids.Add("a"));
    EXPECT_FALSE(Ids.Add(""));
    EXPECT_FALSE(Ids.Add(std::string(MaxKnownIdBytes + 1, 'x')));
    EXPECT_TRUE(Ids.Add(std::string(MaxKnownIdBytes, 'x')));
    Ids.Add("b");
    Ids.Add("c");
    EXPECT_EQ(Ids.Size(), 3u);
    EXPECT_FALSE(Ids.Contains("a")) << "the oldest goes first";
    EXPECT_TRUE(Ids.Contains("c"));
    EXPECT_TRUE(Ids.Remove("b"));
    EXPECT_FALSE(Ids.Contains("b"));
    // After a was evicted and b removed, the long id and c are left, so the long id is now the
    // oldest. Removing from the middle must keep the order of the rest.
    EXPECT_EQ(Ids.InOrder().front(), std::string(MaxKnownIdBytes, 'x'));
}

TEST(WantedFile, RoundTripSkipsBadLinesAndKeepsAForeignFileAside)
{
    TempDir D;
    std::filesystem::create_directories(D / "Data");
    TSharedState S;
    S.DataDir = D.Path();
    // The tab is also the field separator of the file, so this id comes back whole only if the
    // writer escapes it and the reader undoes that.
    S.Wanted.RememberId("id\twith tab@x");
    S.Wanted.RememberId("plain@x");
    S.Wanted.LearnedAuthServ["Home"] = "mx.example.net";
    S.Wanted.ProgramBlack.Add("spammer@x.example");
    S.Wanted.SentIds.Add("sent@me.example");
    S.Wanted.ListIds.Add("users.lists.example");
    const TToken Tokens[] = {7, 9};
    for (int i = 0; i < 3; ++i)
        S.Wanted.Opinion.Learn(Tokens, i == 0, 100);
    // Learn works on the opinion itself, while this flag sits beside it in Wanted. Opinion.dat is
    // written only when the flag is set, so code that teaches the opinion directly must set it
    // too.
    S.Wanted.OpinionDirty = true;
    WantedToFile(S);
    EXPECT_FALSE(S.Wanted.Dirty);

    // A second, empty state on the same folder, so everything found in it must have come through
    // the files.
    TSharedState T;
    T.DataDir = D.Path();
    FileToWanted(T);
    EXPECT_EQ(T.Wanted.KnownIds.InOrder(), S.Wanted.KnownIds.InOrder());
    EXPECT_EQ(T.Wanted.LearnedAuthServ, S.Wanted.LearnedAuthServ);
    EXPECT_TRUE(T.Wanted.ProgramBlack.Contains("spammer@x.example"));
    EXPECT_TRUE(T.Wanted.Known("sent@me.example") && T.Wanted.Known("plain@x"));
    EXPECT_TRUE(T.Wanted.ListIds.Contains("users.lists.example"));
    EXPECT_EQ(EncodeOpinion(T.Wanted.Opinion), EncodeOpinion(S.Wanted.Opinion)) << "Opinion.dat is written with it";
    // Known answers for both the sent ids and the remembered ones, but only the sent ids are
    // forgotten here, together with the opinion and the list ids. The learned server name for Home
    // stays as well, as the check below shows.
    T.Wanted.ForgetLearned();
    EXPECT_TRUE(!T.Wanted.Known("sent@me.example") && T.Wanted.Known("plain@x"))
        << "forgetting the mail folders' lessons keeps what the lists taught";
    EXPECT_EQ(T.Wanted.Opinion.Size(), 0u);
    EXPECT_EQ(T.Wanted.ListIds.Size(), 0u);
    EXPECT_EQ(T.Wanted.AuthServFor("Home"), "mx.example.net");
    T.Wanted.UserAuthServ["Home"] = "mine.example";
    EXPECT_EQ(T.Wanted.AuthServFor("Home"), "mine.example") << "the user's choice wins";

    TWantedState W;
    // Only the first id survives. The others fail in turn by an empty id, an unknown line type, an
    // account without its value, an unknown escape and a last line without its line end, which may
    // have been cut short. The result is still true because the heading is right; a wrong heading
    // gives false.
    EXPECT_TRUE(DecodeWanted("Ostrel wanted 1\nI\tgood@x\nI\t\nX\tjunk\nA\tonly-account\nI\ta\\qb\nI\tcut@x", W));
    EXPECT_EQ(W.KnownIds.InOrder(), std::deque<std::string>{"good@x"});
    EXPECT_FALSE(DecodeWanted("Ostrel reasons 1\n", W));

    // This replaces the good file written above, so loading meets a heading it does not know. The
    // load must end with no ids and with the old contents moved to a name beginning with
    // Wanted.dat.damaged-, where a later save will not overwrite them.
    TempDir::Write(D / std::string(WantedFile), "not ours\n");
    TSharedState U;
    U.DataDir = D.Path();
    FileToWanted(U);
    EXPECT_EQ(U.Wanted.KnownIds.Size(), 0u);
    bool KeptAside = false;
    for (const auto& E : std::filesystem::directory_iterator(D / "Data"))
        KeptAside = KeptAside || E.path().filename().string().starts_with("Wanted.dat.damaged-");
    EXPECT_TRUE(KeptAside);
}

// FileToWanted reads Opinion.dat as well, and a foreign one gets the same treatment as a foreign
// Wanted.dat: it is renamed, and the opinion stays empty and not ready.
TEST(WantedFile, AForeignOpinionFileIsKeptAsideAndGivesNoOpinion)
{
    TempDir D;
    std::filesystem::create_directories(D / "Data");
    TempDir::Write(D / "Data/Opinion.dat", "SQLite format 3\0\x10\0\x01\x01");
    TSharedState S;
    S.DataDir = D.Path();
    FileToWanted(S);
    EXPECT_EQ(S.Wanted.Opinion.Size(), 0u);
    EXPECT_FALSE(S.Wanted.Opinion.Ready());
    bool KeptAside = false;
    for (const auto& E : std::filesystem::directory_iterator(D / "Data"))
        KeptAside = KeptAside || E.path().filename().string().starts_with("Opinion.dat.damaged-");
    EXPECT_TRUE(KeptAside) << "the file is kept for the user, not overwritten";
}

TEST(FactsFile, MarksIdsAndEvidenceComeBackWithTheirMessages)
{
    const auto Make = [](const char* Uid, bool DelIt, bool UserMarked, std::string Id, TEvidence E) {
        auto M = std::make_unique<TMyMessage>();
        M->UID = Uid;
        M->Account = "Home";
        M->DelIt = DelIt;
        M->UserMarked = UserMarked;
        M->MessageId = std::move(Id);
        M->Evidence = std::move(E);
        return M;
    };
    TMessageList Unsorted, Spam, Friends;
    // The tab in the evidence text tests the escaping, as it would otherwise split the line into
    // one field too many.
    Unsorted.push_back(Make("u1", false, false, "u1@x", {TEvidenceKind::Reply, "cited\t@x", true}));
    Spam.push_back(Make("s1", true, true, "", {}));
    Spam.push_back(Make("s2", true, false, "s2@x", {TEvidenceKind::Organisation, "acme.example", false}));
    Friends.push_back(Make("f1", false, false, "", {}));
    const std::string Bytes = EncodeFacts(Unsorted, Spam, Friends);
    EXPECT_EQ(Bytes.find("f1"), std::string::npos) << "a message with nothing to keep gets no line";

    // The same UIDs and account as above but with the facts left blank, since a line finds its
    // message by these two. Any mark, id or evidence seen afterwards was put there by DecodeFacts.
    TMessageList U2, S2, F2;
    U2.push_back(Make("u1", false, false, "", {}));
    S2.push_back(Make("s1", true, false, "", {}));
    S2.push_back(Make("s2", true, false, "", {}));
    // The store says s1 is no longer marked: a user mark without a mark is none.
    TMessageList S3;
    S3.push_back(Make("s1", false, false, "", {}));
    TMessageList* const Lists[] = {&U2, &S2, &F2, &S3};
    ASSERT_TRUE(DecodeFacts(Bytes, Lists, 4));
    EXPECT_EQ(U2[0]->Evidence, Unsorted[0]->Evidence);
    EXPECT_EQ(U2[0]->MessageId, "u1@x");
    EXPECT_TRUE(S2[0]->UserMarked);
    EXPECT_EQ(S2[1]->Evidence, Spam[1]->Evidence);
    EXPECT_FALSE(S3[0]->UserMarked);

    // Lines we did not write cost only themselves.
    TMessageList L;
    L.push_back(Make("ok", true, false, "", {}));
    TMessageList* const One[] = {&L};
    // The older heading, with six fields to a line, is still read. An unknown mark and an evidence
    // kind without its text are passed over, and the last line still sets the user mark. A heading
    // with a higher number, as below, is refused outright.
    EXPECT_TRUE(DecodeFacts("Ostrel facts 1\nHome\tok\tx\t-\t-\t-\nHome\tok\tu\t-\treply+\t-\nHome\tok\tu\t-\t-\t-\n", One, 1));
    EXPECT_TRUE(L[0]->UserMarked);
    EXPECT_FALSE(DecodeFacts("Ostrel facts 3\n", One, 1));
}

TEST(FactsFile, ConversationListAndTrainingComeBackAndBadValuesCostTheirLine)
{
    auto M = std::make_unique<TMyMessage>();
    M->UID = "u1";
    M->Account = "Home";
    M->ListId = "users.lists.example";
    M->Trained = TTrained::Spam;
    M->Evidence = {TEvidenceKind::Opinion, "12", true};
    // Conversation ids run from newest to oldest, so cutting the list to MaxKeptCites must drop
    // the tail and leave c0@x in front.
    for (int i = 0; i < 30; ++i)
        M->Cites.push_back("c" + std::to_string(i) + "@x");
    // Both ends of the 32-bit range, already in ascending order because tokens come back sorted
    // and are compared directly below.
    M->Tokens = {0x0, 0x1a2b, 0xffffffffu};
    TMessageList Unsorted, None;
    Unsorted.push_back(std::move(M));
    const std::string Bytes = EncodeFacts(Unsorted, None, None);

    TMessageList Back;
    Back.push_back(std::make_unique<TMyMessage>());
    Back[0]->UID = "u1";
    Back[0]->Account = "Home";
    TMessageList* const Lists[] = {&Back};
    ASSERT_TRUE(DecodeFacts(Bytes, Lists, 1));
    EXPECT_EQ(Back[0]->ListId, "users.lists.example");
    EXPECT_EQ(Back[0]->Trained, TTrained::Spam);
    EXPECT_EQ(Back[0]->Evidence, Unsorted[0]->Evidence);
    EXPECT_EQ(Back[0]->Tokens, Unsorted[0]->Tokens);
    ASSERT_EQ(Back[0]->Cites.size(), MaxKeptCites) << "the newest of a conversation are kept, not all";
    EXPECT_EQ(Back[0]->Cites.front(), "c0@x");

    // Each line carries one value the writer never makes; the last one is good.
    const std::string Head = "Ostrel facts 2\nHome\tu1\t-\t-\tlist\tl.example\tl.example\t";
    // The faults are an unknown training letter, a token of five digits instead of eight, a digit
    // that is not hexadecimal, and a comma between tokens. The list id stands earlier in the line
    // than all of them, so its staying empty shows that a line is checked whole before any of it
    // is applied.
    for (const char* Bad : {"x\t-\t-\n", "-\t-\t12345\n", "-\t-\t0000000g\n", "-\t-\t00000001,00000002\n"}) {
        Back[0]->ListId.clear();
        ASSERT_TRUE(DecodeFacts(Head + Bad, Lists, 1));
        EXPECT_TRUE(Back[0]->ListId.empty()) << Bad;
    }
    // Two blanks between the conversation ids count as one and leave no empty id, and the tokens
    // written as 2, 1 come back as 1, 2.
    ASSERT_TRUE(DecodeFacts(Head + "w\ta@x  b@x\t00000002 00000001\n", Lists, 1));
    EXPECT_EQ(Back[0]->ListId, "l.example");
    EXPECT_EQ(Back[0]->Trained, TTrained::Wanted);
    EXPECT_EQ(Back[0]->Cites, (std::vector<std::string>{"a@x", "b@x"}));
    EXPECT_EQ(Back[0]->Tokens, (std::vector<std::uint32_t>{1, 2})) << "tokens are looked up sorted";
}

TEST(FreeMailList, DomainsCommentsAndDamage)
{
    std::set<std::string, std::less<>> Set;
    // Blanks around a name, a comment after it, a carriage return and empty lines are all dropped.
    // Unlike in Wanted.dat, a last line without a line end counts.
    EXPECT_TRUE(DecodeFreeMailList("# providers\ngmail.com\n  mail.ru  # comment\r\n\nyahoo.co.uk", Set));
    EXPECT_EQ(Set, (std::set<std::string, std::less<>>{"gmail.com", "mail.ru", "yahoo.co.uk"}));
    // Set still holds three domains when the first of these is read, so the decoder has to clear
    // it itself. A domain repeated in other letter case, a name with blanks or one without a dot
    // spoils the list even after a good gmail.com.
    for (const char* Damaged : {"", "# nothing\n", "gmail.com\nGMAIL.COM\n", "gmail.com\nnot a domain\n", "localhost\n",
                                "\x89PNG\r\n"}) {
        EXPECT_FALSE(DecodeFreeMailList(Damaged, Set)) << Damaged;
        EXPECT_TRUE(Set.empty()) << "a damaged list counts no domain at all";
    }
    TSharedState S;
    EXPECT_FALSE(LoadFreeMailList(S, "/nonexistent/freemail-domains.txt"));
    EXPECT_FALSE(S.Wanted.FreeMailUsable);
    // Three steps up from this source file lead to the project's root, so the source tree must
    // still be in place when the test runs.
    const std::string Shipped = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                                "resources/freemail-domains.txt";
    EXPECT_TRUE(LoadFreeMailList(S, Shipped)) << "the list the program ships reads";
    EXPECT_TRUE(S.Wanted.FreeMailDomains.count("gmail.com"));
}

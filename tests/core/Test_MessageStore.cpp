// The message store: layout, what comes back, damaged stores.
#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <utility>

#include "MessageBuilder.h"
#include "TempDir.h"
#include "Unit_BinaryIO.h"
#include "Unit_FactsFile.h"
#include "Unit_Headers.h"
#include "Unit_MessageStore.h"
#include "Unit_ReasonsFile.h"
#include "Unit_SubjectText.h"

using namespace ostrel;
using test::Bytes;
using test::MessageBuilder;
using test::TempDir;

namespace {

// Builds a message whose fields are awkward to write as headers: quotes and angle brackets in a
// name, a comma in another, 8-bit bytes, and a recipient with neither name nor address. A test
// that gets it back unchanged has covered the quoting and encoding too.
std::unique_ptr<TMyMessage> Stored(const char* Uid, const char* Subject, std::int32_t Size, bool DelIt)
{
    auto M = MessageBuilder()
                 .Uid(Uid)
                 .From("ann@example.org", "Ann \"the\" <Boss>")
                 .ReplyTo("desk@example.org")
                 .To("", "")
                 .Subject(Subject, "")
                 .Size(Size)
                 .Build();
    M->Sender = {"", "bounce@example.org"};
    M->CCList = {{"\xC8\xE2\xE0\xED", "ivan@example.ru"}, {"x, y", "x@y"}};
    M->Organization = "\xCE\xCE\xCE \"Org\"";
    M->Account = "Home";
    M->DelIt = DelIt;
    return M;
}

// Compares what was saved, A, with what was read back, B. The expected message is a copy, so the
// caller's list stays as it was while the copy is brought to the state a reading should give.
void ExpectSameMessages(const TMessageList& A, const TMessageList& B)
{
    ASSERT_EQ(A.size(), B.size());
    for (std::size_t i = 0; i < A.size(); ++i) {
        TMyMessage Expected = *A[i];
        // Reading works this text out from the subject, while a message built by hand may lack it.
        Expected.SubjectText = MakeSubjectText(Expected.Subject);
        // Ostrel's own facts about a message live in their side file, not in the store.
        Expected.MessageId.clear();
        Expected.Cites.clear();
        Expected.AuthResults.clear();
        Expected.ListId.clear();
        EXPECT_EQ(*B[i], Expected) << "message " << i;
    }
}

}  // namespace

// Pins the framing byte by byte: three sections, each a count followed by its messages. The header
// block comes from WriteHeaderBlock itself, so a change in how headers are worded does not break
// this test.
TEST(MessageStore, Layout)
{
    TMessageList Unsorted, Spam, Friends;
    Spam.push_back(Stored("uid-1", "Re: Hello", 2048, true));
    TBinaryWriter W;
    W.Int32(0);
    W.Int32(1);
    W.Text(WriteHeaderBlock(*Spam[0]));
    // What follows the header block of a message: the size 2048 as 00 08 00 00, DelIt as one byte,
    // then UID and account, each behind its four-byte length.
    W.Raw(Bytes("\x00\x08\0\0" "\x01" "\x05\0\0\0" "uid-1" "\x04\0\0\0" "Home"));
    W.Int32(0);
    EXPECT_EQ(EncodeMessageStore(Unsorted, Spam, Friends), W.Bytes());
    // Empty lists still write their three counts, 12 bytes in all.
    EXPECT_EQ(EncodeMessageStore({}, {}, {}), Bytes("\0\0\0\0\0\0\0\0\0\0\0\0"));
}

TEST(MessageStore, EveryFieldComesBackInItsSection)
{
    // The middle list stays empty, so a reader that lost track of the sections would put u3 in the
    // wrong one. The sizes include -1 and the largest 32-bit value.
    TMessageList Lists[3];
    Lists[0].push_back(Stored("u1", "Re: Re: first", 1, false));
    Lists[0].push_back(Stored("u2", "", -1, true));
    Lists[2].push_back(Stored("u3", "Fwd: \xD2\xE5\xEC\xE0", 2147483647, false));
    const std::string Bytes_ = EncodeMessageStore(Lists[0], Lists[1], Lists[2]);
    TMessageList Back[3];
    ASSERT_TRUE(DecodeMessageStore(Bytes_, Back[0], Back[1], Back[2]));
    for (int i = 0; i < 3; ++i)
        ExpectSameMessages(Lists[i], Back[i]);
    // Both reply prefixes are gone from "Re: Re: first", though Subject itself keeps them.
    EXPECT_EQ(Back[0][0]->SubjectText, "first");
    EXPECT_EQ(Back[0][1]->Recipients, (TEmailAddressList{{"", ""}}));
}

TEST(MessageStore, DamagedStoreKeepsWholeMessages)
{
    TMessageList Unsorted, Spam;
    Unsorted.push_back(Stored("u1", "one", 10, false));
    Spam.push_back(Stored("s1", "two", 20, true));
    Spam.push_back(Stored("s2", "three", 30, true));
    const std::string Full = EncodeMessageStore(Unsorted, Spam, {});
    // The first cut removes just the count of the last list, so all three messages are whole and
    // the store still counts as damaged. The second also takes the account of s2 and half of its
    // length. The third leaves the first count, a header length and one byte of the header.
    for (std::size_t Cut : {Full.size() - 4, Full.size() - 10, std::size_t(9)}) {
        TMessageList U, S, F;
        EXPECT_FALSE(DecodeMessageStore(Full.substr(0, Cut), U, S, F)) << Cut;
        EXPECT_LE(U.size() + S.size(), 3u);
    }
    TMessageList U, S, F;
    // The same cut inside s2, now with the exact result: the messages before the damage are kept,
    // the broken one is dropped.
    EXPECT_FALSE(DecodeMessageStore(Full.substr(0, Full.size() - 10), U, S, F));
    EXPECT_EQ(U.size(), 1u);
    EXPECT_EQ(S.size(), 1u);
    EXPECT_EQ(S[0]->UID, "s1");

    TMessageList U2, S2, F2;
    // Claims 2147483647 messages, then a header of 16 bytes that isn't there. The count can't be
    // taken at its word, for instance to set memory aside.
    EXPECT_FALSE(DecodeMessageStore(Bytes("\xFF\xFF\xFF\x7F" "\x10\0\0\0"), U2, S2, F2));
    EXPECT_TRUE(U2.empty());
}

TEST(MessageStore, FileGoesToThePreviousRunLists)
{
    TempDir D;
    std::filesystem::create_directories(D / "Data");
    TSharedState S;
    S.DataDir = D.Path();
    S.MesListFriends.push_back(Stored("f1", "hi", 5, true));
    // Put into a list of the previous run, which a save must leave out: the file takes the current
    // lists alone.
    S.PrevSpam.push_back(Stored("never-written", "x", 1, false));
    MesListsToFile(S);

    // A second state on the same folder plays the next start of the program. What was a current
    // list comes back as a previous one, its DelIt mark included.
    TSharedState T;
    T.DataDir = D.Path();
    FileToMesLists(T);
    EXPECT_TRUE(T.MesListFriends.empty());
    EXPECT_TRUE(T.PrevSpam.empty());
    ExpectSameMessages(S.MesListFriends, T.PrevFriends);
    EXPECT_TRUE(T.PrevFriends[0]->DelIt);
}

// Values a server's header may hold and the parser keeps whole (under its 64 kB field limit) grow by
// three quarters once the store writes them as encoded words; they must still come back whole.
TEST(MessageStore, LongValuesComeBackWhole)
{
    // Found from the path of this source file, two folders up, so the test needs the source tree
    // in place where it was compiled.
    const std::string Fixture = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                "fuzz/regressions/Fuzz_HeaderRoundTrip/long-subject-with-control-byte.eml";
    const std::string Block = TempDir::Read(Fixture);
    // Stops at once if the fixture wasn't read, since parsing an empty block would fail further
    // down for a less obvious reason.
    ASSERT_GT(Block.size(), 40000u) << Fixture;
    TMyMessage FromServer;
    ASSERT_EQ(ParseHeaderBlock(Block, FromServer), HeaderWithinLimits);
    ASSERT_EQ(FromServer.Subject.size(), 40000u);

    // 50000 bytes, under the 64 kB limit, with a control byte in the middle that calls for encoded
    // words. Three quarters more makes about 87500, which is over the limit, so a store read under
    // the server's limit would lose part of the value.
    const std::string Long = std::string(20000, 'a') + '\x01' + std::string(29999, 'b');
    struct Case {
        const char* Name;
        // A plain function pointer is enough, as the lambdas capture nothing; a null one leaves
        // the message as parsed.
        void (*Put)(TMyMessage&, const std::string&);
    } const Cases[] = {
        {"the fixture as the server sent it", nullptr},
        {"Subject", [](TMyMessage& M, const std::string& V) { M.Subject = V; }},
        {"Organization", [](TMyMessage& M, const std::string& V) { M.Organization = V; }},
        {"From name", [](TMyMessage& M, const std::string& V) { M.From.Name = V; }},
        {"To address", [](TMyMessage& M, const std::string& V) { M.Recipients = {{"", V}}; }},
    };
    for (const Case& C : Cases) {
        TMessageList Spam;
        // A fresh copy for each case, so that one long value is tested at a time.
        Spam.push_back(std::make_unique<TMyMessage>(FromServer));
        if (C.Put)
            C.Put(*Spam[0], Long);
        TMessageList U, S, F;
        ASSERT_TRUE(DecodeMessageStore(EncodeMessageStore({}, Spam, {}), U, S, F)) << C.Name;
        SCOPED_TRACE(C.Name);
        ExpectSameMessages(Spam, S);
    }
}

// A save encoded under the lock and written later: what it took is what reaches the disk, whatever the
// lists hold by then, and the wanted facts count as saved only once their write worked. A change made
// while the write was under way (the pass after a run) stays to be saved.
TEST(MessageStore, ASaveTakenNowIsWrittenLaterAndSettledAfter)
{
    TempDir D;
    std::filesystem::create_directories(D / "Data");
    TSharedState S;
    S.DataDir = D.Path();
    S.MesListUnsorted.push_back(Stored("u1", "taken", 5, false));
    S.Wanted.ProgramBlack.Add("spammer@x.example");
    S.Wanted.Dirty = true;
    // Taking the save encodes the lists and clears Dirty at once. From here on a set flag means a
    // change that this save doesn't hold.
    TStoreSave Save = TakeStoreSave(S);
    EXPECT_FALSE(S.Wanted.Dirty);
    S.MesListUnsorted.push_back(Stored("u2", "after", 5, false));
    S.Wanted.ProgramBlack.Add("later@x.example");
    S.Wanted.Dirty = true;  // as the pass marks it
    WriteStoreSave(Save);
    SettleStoreSave(S, Save);
    EXPECT_TRUE(S.Wanted.Dirty) << "the change made meanwhile is not saved yet";
    TSharedState T;
    T.DataDir = D.Path();
    FileToMesLists(T);
    ASSERT_EQ(T.PrevUnsorted.size(), 1u);
    EXPECT_EQ(T.PrevUnsorted[0]->UID, "u1");
    EXPECT_TRUE(T.Wanted.ProgramBlack.Contains("spammer@x.example"));
    EXPECT_FALSE(T.Wanted.ProgramBlack.Contains("later@x.example"));

    // Where the write fails, what the save took waits for the next one.
    TSharedState F;
    // The folder doesn't exist, so the write fails.
    F.DataDir = D / "missing/";
    F.Wanted.Dirty = F.Wanted.OpinionDirty = true;
    TStoreSave Failing = TakeStoreSave(F);
    EXPECT_FALSE(F.Wanted.Dirty || F.Wanted.OpinionDirty);
    WriteStoreSave(Failing);
    // Sets both flags again, because taking the save had cleared them and nothing reached the
    // disk.
    SettleStoreSave(F, Failing);
    EXPECT_TRUE(F.Wanted.Dirty && F.Wanted.OpinionDirty);
}

// A large store is encoded in pieces side by side; one after another they are the bytes one thread
// encodes, whichever lists hold the messages (an empty one included), for the store, the reasons and
// the facts alike.
TEST(MessageStore, APiecewiseSaveWritesTheSameBytes)
{
    // The totals are 9001, 9003, 4096, 4100 and 12: the third sits exactly on the size from which
    // pieces are expected below, and the last is far under it.
    const std::size_t Sizes[][3] = {{6000, 0, 3001}, {1, 9000, 2}, {4096, 0, 0}, {0, 0, 4100}, {5, 0, 7}};
    for (const auto& Size : Sizes) {
        TSharedState S;
        TMessageList* Lists[] = {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends};
        for (int l = 0; l < 3; ++l)
            for (std::size_t i = 0; i < Size[l]; ++i) {
                const std::string Number = std::to_string(i);
                const std::string Uid = std::to_string(l).append("-").append(Number);
                auto M = Stored(Uid.c_str(), Number.c_str(), static_cast<std::int32_t>(i), i % 3 == 0);
                // Half of the messages have a reason and a fifth have a message id, so pieces of
                // those two files cover messages with and without an entry.
                if (i % 2)
                    M->Reason = Number + "\treason";
                if (i % 5 == 0)
                    M->MessageId = Number + "@example.org";
                Lists[l]->push_back(std::move(M));
            }
        const TStoreSave Save = TakeStoreSave(S);
        ASSERT_GE(Save.Files.size(), 3u);
        // In the order of Save.Files, which the loop below matches by position; each is encoded in
        // one go from the same lists.
        const std::pair<std::string_view, std::string> Expected[] = {
            {MessagesFile, EncodeMessageStore(S.MesListUnsorted, S.MesListSpam, S.MesListFriends)},
            {ReasonsFile, EncodeReasons(S.MesListUnsorted, S.MesListSpam, S.MesListFriends)},
            {FactsFile, EncodeFacts(S.MesListUnsorted, S.MesListSpam, S.MesListFriends)},
        };
        for (std::size_t f = 0; f < 3; ++f) {
            const TStoreSave::TFile& File = Save.Files[f];
            EXPECT_EQ(File.Name, Expected[f].first);
            const std::size_t Total = Size[0] + Size[1] + Size[2];
            // With a single hardware thread there may be nothing to split, so the number of pieces
            // is checked only where splitting can pay. The joined bytes are compared in either
            // case.
            if (std::thread::hardware_concurrency() > 1 && Total >= 4096 && File.Name == MessagesFile) {
                EXPECT_GT(File.Pieces.size(), 3u) << "more than the three counts";
            }
            std::string Joined;
            for (const std::string& Piece : File.Pieces)
                Joined += Piece;
            EXPECT_EQ(Joined, Expected[f].second) << File.Name << " " << Size[0] << "/" << Size[1] << "/" << Size[2];
        }
    }
}

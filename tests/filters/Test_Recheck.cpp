// The address lists applied again after a run: looked at on several threads first or not, the recheck
// moves, counts, enters and explains the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "MessageBuilder.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"

using namespace ostrel;
using test::AddressRule;
using test::MessageBuilder;

namespace {

// Senders that meet the rules below in every way the lists know: equal but for case, by domain
// fragment, by "@host", an address that is also part of another, and addresses no rule knows that a
// move enters into the black list, which then matches later messages from them (in other cases too).
const char* const Senders[] = {"joe@example.com",  "JOE@Example.com", "ann@friend.org",  "x@spam.biz",
                               "bob@mail.spam.biz", "new@fresh.net",  "NEW@FRESH.NET",  "eve@fresh.net",
                               "lee@host.org",     "pat@other.org",   "ed@example.com", "q@x.org",
                               "kim@later.net",    "Kim@Later.NET",   "",               "noat"};

void Fill(TSharedState& S, unsigned Seed, int Count)
{
    std::mt19937 Rng(Seed);
    const auto Any = [&Rng] { return Senders[Rng() % std::size(Senders)]; };
    for (const char* Rule : {"friend.org", "ED@example.com", "@host.org", "friend.org"})
        S.WhiteAddrList.push_back(AddressRule(Rule));
    for (const char* Rule : {"spam.biz", "Joe@Example.com", "x.org", "joe@example.com", "eve@fresh.net", "lee@host.org"})
        S.BlackAddrList.push_back(AddressRule(Rule));
    // Entered by the program: passed over for messages whose evidence holds.
    S.Wanted.Enabled = true;
    S.Wanted.ProgramBlack.Add("eve@fresh.net");
    S.Wanted.ProgramBlack.Add("joe@example.com");
    for (int i = 0; i < Count; ++i) {
        MessageBuilder B;
        B.From(Any(), "Sender").To("me@example.org").Subject("Subject number " + std::to_string(i % 97));
        for (int r = static_cast<int>(Rng() % 4); r > 1; --r)
            B.ReplyTo(Any());
        std::unique_ptr<TMyMessage> M = B.Build();
        M->Size = static_cast<std::int32_t>(100 + i);
        if (Rng() % 5 == 0)
            M->Evidence = {TEvidenceKind::Reply, "<id@x>", false};
        if (Rng() % 7 == 0)
            M->MessageId = "<m" + std::to_string(i) + "@x>";
        M->DelIt = Rng() % 3 == 0;
        M->UserMarked = M->DelIt && Rng() % 2 == 0;
        (Rng() % 3 == 0 ? S.MesListSpam : S.MesListUnsorted).push_back(std::move(M));
    }
}

// Everything a recheck changes.
std::string Outcome(const TSharedState& S)
{
    std::string R;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends}) {
        R += "--\n";
        for (const auto& M : *L)
            R += M->Subject + "|" + M->From.Address + "|" + M->Reason + "|" + (M->DelIt ? "d" : "") +
                 (M->UserMarked ? "u" : "") + "\n";
    }
    for (const TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList}) {
        R += "--\n";
        for (const auto& A : *L)
            R += A->Address + "=" + std::to_string(A->MessageCount) + "/" + std::to_string(A->TotalSize) + "\n";
    }
    for (const auto& W : S.AIWords)
        R += W->Word + "=" + std::to_string(W->Weight) + "\n";
    R += std::to_string(S.Wanted.KnownIds.Size());
    return R;
}

}  // namespace

TEST(Recheck, LookingFirstOnSeveralThreadsChangesNothing)
{
    for (unsigned Seed = 1; Seed <= 6; ++Seed) {
        SCOPED_TRACE(testing::Message() << "seed " << Seed);
        TSharedState One, Several;
        for (TSharedState* S : {&One, &Several}) {
            S->Clock.Set(46000.25);
            Fill(*S, Seed, Seed < 6 ? 900 : 6000);
        }
        RecheckAddressLists(One, 1);
        RecheckAddressLists(Several, 4);
        const std::string Expected = Outcome(One);
        EXPECT_EQ(Outcome(Several), Expected);
        // The table does what it is for: messages go both ways, and a sender the recheck enters
        // matches later messages of the same recheck.
        EXPECT_FALSE(One.MesListFriends.empty());
        bool EnteredMatchedAgain = false;
        for (std::size_t i = 6; i < One.BlackAddrList.size(); ++i)
            EnteredMatchedAgain = EnteredMatchedAgain || std::as_const(One.BlackAddrList)[i]->MessageCount > 1;
        EXPECT_TRUE(EnteredMatchedAgain);
    }
}

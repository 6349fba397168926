// The known contents the save-loop child writes over and over, shared by the child and the test that
// kills it: after any kill, every data file must hold exactly one of these versions.
//
// The two versions differ in every file and in every file's size, so a torn or mixed file cannot pass
// for either. The larger one makes the message store long enough that a kill often lands inside it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "Unit_Accounts.h"
#include "Unit_DateTime.h"
#include "Unit_MessageStore.h"
#include "Unit_OptionsFile.h"
#include "Unit_ReasonsFile.h"
#include "Unit_RuleFiles.h"
#include "Unit_SharedState.h"
#include "Unit_FactsFile.h"
#include "Unit_Wanted.h"

namespace ostrel::crash {

inline constexpr int Versions = 2;

// Every file SaveState writes, in the order it writes them.
inline constexpr std::array<std::string_view, 14> DataFiles = {
    OptionsFile,   AccountsFile,  MessagesFile,  ReasonsFile,   FactsFile,    OpinionFile,  WantedFile,
    WhiteAddrFile, BlackAddrFile, FireAddrFile, WhiteWordFile, BlackWordFile, FireWordFile, WordTableFile};

// What the child tells the test through a shared page, read after the child is killed.
struct TSaveCounter {
    std::atomic<std::uint64_t> Ready{0};
    // The saver process, to be killed.
    std::atomic<int> Pid{0};
    // The version the save in progress writes (set before it starts).
    std::atomic<int> Version{0};
    std::atomic<std::uint64_t> SavesDone{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the counter is shared between processes");

// A fixed day for LastSeen stamps and for the black-list pruning at load.
inline double Today() { return EncodeDateTime({.Year = 2024, .Month = 5, .Day = 17, .Hour = 12}); }

inline std::string Numbered(std::string_view Stem, int i) { return std::string(Stem) + std::to_string(i); }

inline void AddMessages(TMessageList& List, std::string_view Tag, int Count)
{
    for (int i = 0; i < Count; ++i) {
        auto M = std::make_unique<TMyMessage>();
        M->UID = Numbered(std::string(Tag) + "-uid-", i);
        M->From = {Numbered("\xC8\xE2\xE0\xED ", i), Numbered("sender", i) + "@example.ru"};
        M->Recipients = {{"", "me@example.net"}};
        if (i % 3 == 0)
            M->CCList = {{"Ann \"the\" <Boss>", "ann@example.org"}, {"", Numbered("cc", i) + "@example.com"}};
        M->Subject = Numbered(i % 2 ? "Re: offer \x01 number " : "\xD1\xEA\xE8\xE4\xEA\xE8 ", i);
        M->Organization = i % 4 ? "" : "Example Ltd";
        M->Size = 1000 + i;
        M->DelIt = i % 5 == 0;
        M->Account = i % 2 ? "Home" : "Work";
        // Some sorted before reasons were kept, so they have none.
        M->Reason = i % 7 == 3 ? "" : Numbered("Built-in test: sent to more than two recipients (", i) + ").";
        M->UserMarked = M->DelIt && i % 10 == 0;
        M->MessageId = i % 6 == 5 ? "" : Numbered(std::string(Tag) + "-id-", i) + "@example.ru";
        if (i % 4 == 1)
            M->Evidence = {TEvidenceKind::Reply, Numbered("cited-", i) + "@example.net", i % 8 == 1};
        List.push_back(std::move(M));
    }
}

// Fills S's lists and settings with version V (0 or 1), replacing what they held.
inline void FillVersion(TSharedState& S, int V)
{
    const bool Big = V == 1;
    S.OptionsRecord = TOptionsRecord{};
    S.OptionsRecord.SpamListPercent = Big ? 30 : 45;
    S.OptionsRecord.PlaySound = !Big;
    S.OptionsRecord.WindowState = Big ? 2 : 0;
    S.OptionsRecord.WindowWidth = Big ? 1280 : 640;

    S.AccountList.clear();
    for (int i = 0; i < (Big ? 3 : 1); ++i)
        S.AccountList.push_back(std::make_unique<TAccount>(
            TAccount{i != 1, Numbered("Account ", i), Numbered("pop", i) + ".example.org", 110 + i, Numbered("user", i),
                     Numbered(Big ? "big secret " : "secret ", i)}));

    for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        L->clear();
    AddMessages(S.MesListUnsorted, Big ? "bu" : "su", Big ? 160 : 3);
    AddMessages(S.MesListSpam, Big ? "bs" : "ss", Big ? 80 : 2);
    AddMessages(S.MesListFriends, Big ? "bf" : "sf", Big ? 30 : 1);
    S.Wanted.KnownIds.Clear();
    for (int i = 0; i < (Big ? 500 : 3); ++i)
        S.Wanted.KnownIds.Add(Numbered(Big ? "known-big-" : "known-", i) + "@example.org");
    S.Wanted.LearnedAuthServ = {{"Account 0", Big ? "mx.big.example" : "mx.example"}};
    S.Wanted.Dirty = true;
    S.Wanted.Opinion.Clear();
    for (int i = 0; i < (Big ? 2000 : 3); ++i) {
        const TToken Tokens[] = {TToken(i), TToken(i + 7), TToken(Big ? 99999 : 5)};
        S.Wanted.Opinion.Learn(Tokens, i % 2 == 0, 100);
    }
    S.Wanted.OpinionDirty = true;

    const double Day = Today();
    TAddressList* AddressLists[] = {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList};
    TWordList* WordLists[] = {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList};
    for (int k = 0; k < 3; ++k) {
        AddressLists[k]->clear();
        WordLists[k]->clear();
        for (int i = 0; i < (Big ? 60 : 2) + k; ++i) {
            AddressLists[k]->push_back(std::make_unique<TAddressItem>(
                TAddressItem{Numbered("addr", i) + "@list" + std::to_string(k) + ".example", Numbered("Comment ", i),
                             i, Day - i % 7, 100 * i}));
            WordLists[k]->push_back(std::make_unique<TWordItem>(TWordItem{Numbered("word", k * 1000 + i), i, Day, i}));
        }
    }
    // The table's own order: words sorted, none twice.
    S.AIWords.clear();
    for (int i = 0; i < (Big ? 150 : 4); ++i) {
        char Word[16];
        std::snprintf(Word, sizeof Word, "w%05d", i);
        S.AIWords.push_back(std::make_unique<TAIItem>(TAIItem{Word, Big ? i % 19 - 9 : 1}));
    }
}

}  // namespace ostrel::crash

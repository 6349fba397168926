/*
 * Compares the program's message lists with each other, with what the mail servers hold and
 * served, and with the files on disk. Each check returns its findings as sentences, and an empty
 * vector means that nothing was wrong. The state is only read and no lock is taken here, so it
 * must not change while a check runs. CopyLists and MarkedMessages take independent snapshots,
 * which stay valid for a later comparison when the program has moved on. The thread counts at the
 * end stand apart and look at the process itself.
 */
#include "SoakChecks.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "Unit_DataFile.h"
#include "Unit_MessageStore.h"
#include "Unit_FactsFile.h"
#include "Unit_ReasonsFile.h"

namespace ostrel::test {
namespace {

// Borrows the list from the shared state and must not outlive it.
struct TNamedList {
    const char* Name;
    const TMessageList* List;
};

// The three current lists come first and the three stored ones after them, so a duplicate is
// reported with the current list as its first place.
std::vector<TNamedList> SixLists(const TSharedState& S)
{
    return {{"unsorted", &S.MesListUnsorted}, {"spam", &S.MesListSpam},     {"friends", &S.MesListFriends},
            {"stored unsorted", &S.PrevUnsorted}, {"stored spam", &S.PrevSpam}, {"stored friends", &S.PrevFriends}};
}

std::string Named(const std::string& Account, const std::string& Uid) { return "'" + Account + "' " + Uid; }

// The lists own their messages through unique_ptr and cannot be copied directly, so each message
// is cloned. No entry may be null.
TMessageList Copy(const TMessageList& L)
{
    TMessageList R;
    R.reserve(L.size());
    for (const auto& M : L)
        R.push_back(std::make_unique<TMyMessage>(*M));
    return R;
}

// Message by message; the first few differences of a list are enough to see what went wrong.
void CompareLists(const char* What, const TMessageList& Expected, const TMessageList& Got, std::vector<std::string>& P)
{
    if (Expected.size() != Got.size())
        P.push_back(std::string(What) + ": " + std::to_string(Got.size()) + " messages where " +
                    std::to_string(Expected.size()) + " were expected");
    // Counts only the positions that differ, up to five. Messages are compared by position: with
    // A, B, C expected and A, C found, the report gives the sizes and then C where B was expected
    // at #1.
    int Shown = 0;
    for (std::size_t i = 0; i < std::min(Expected.size(), Got.size()) && Shown < 5; ++i) {
        if (*Expected[i] == *Got[i])
            continue;
        ++Shown;
        P.push_back(std::string(What) + " #" + std::to_string(i) + ": " + Named(Got[i]->Account, Got[i]->UID) +
                    " where " + Named(Expected[i]->Account, Expected[i]->UID) + " was expected" +
                    (Expected[i]->UID == Got[i]->UID ? " (same UID, other fields differ)" : ""));
    }
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadAll(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

}  // namespace

TListsCopy CopyLists(const TSharedState& S)
{
    return {Copy(S.MesListUnsorted), Copy(S.MesListSpam), Copy(S.MesListFriends)};
}

// Records the marks as they are at the moment of the call, so it has to be taken before the marked
// messages are deleted and leave the lists. CheckNothingLost takes such a set.
std::set<TMessageKey> MarkedMessages(const TSharedState& S)
{
    std::set<TMessageKey> R;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        for (const auto& M : *L)
            if (M->DelIt)
                R.emplace(M->Account, M->UID);
    return R;
}

// A message is identified by account and UID together, so the same UID in two accounts is no
// duplicate. The current and the stored lists are searched as one, and a message may be in only
// one of the six.
std::vector<std::string> CheckNoDuplicates(const TSharedState& S)
{
    std::vector<std::string> P;
    std::map<TMessageKey, std::string> Where;
    for (const TNamedList& L : SixLists(S))
        for (std::size_t i = 0; i < L.List->size(); ++i) {
            const TMyMessage& M = *(*L.List)[i];
            const std::string Here = std::string(L.Name) + " #" + std::to_string(i);
            // emplace leaves an existing entry alone, so a message found three times gives two
            // reports, each naming the first place.
            const auto [It, New] = Where.emplace(TMessageKey{M.Account, M.UID}, Here);
            if (!New)
                P.push_back(Named(M.Account, M.UID) + " is in " + It->second + " and again in " + Here);
        }
    return P;
}

// Served is keyed by UID alone, so the servers must never give the same UID to two accounts; a
// message listed under the wrong account is recognised by that.
std::vector<std::string> CheckIdentities(const TSharedState& S, const std::map<std::string, TServedMessage>& Served)
{
    std::vector<std::string> P;
    for (const TNamedList& L : SixLists(S))
        for (const auto& M : *L.List) {
            const std::string Who = Named(M->Account, M->UID) + " (" + L.Name + ")";
            const auto It = Served.find(M->UID);
            if (It == Served.end()) {
                P.push_back(Who + ": no server ever had that UID");
                continue;
            }
            const TServedMessage& Want = It->second;
            if (M->Account != Want.Account)
                P.push_back(Who + ": it was served to '" + Want.Account + "'");
            if (M->Size != Want.Size)
                P.push_back(Who + ": size " + std::to_string(M->Size) + ", served with " + std::to_string(Want.Size));
            if (M->Subject != Want.Subject)
                P.push_back(Who + ": subject '" + M->Subject + "', served with '" + Want.Subject + "'");
            // Fiery messages may be served but must not reach any of the lists.
            if (Want.Fiery)
                P.push_back(Who + ": a fiery message is shown");
        }
    return P;
}

// For an account in Complete the lists and the server must agree, except that a held message in
// Unconfirmed may be unlisted. For other accounts only a listed message that the server lacks
// counts, and not when it is in TakenAway.
std::vector<std::string> CheckAgainstServers(const TSharedState& S, const THoldings& Servers,
                                             const std::set<std::string>& Complete,
                                             const std::set<std::string>& TakenAway,
                                             const std::set<TMessageKey>& Unconfirmed)
{
    std::vector<std::string> P;
    std::map<std::string, std::set<std::string>> Listed;
    for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
        for (const auto& M : *L) {
            if (!Servers.count(M->Account))
                P.push_back(Named(M->Account, M->UID) + ": no such account");
            Listed[M->Account].insert(M->UID);
        }
    for (const auto& [Account, Held] : Servers) {
        // Creates an empty set for an account without listed messages, so that all its held
        // messages are still examined. It has to stand before the next line, whose bool hides the
        // map of the same name.
        const std::set<std::string>& Mine = Listed[Account];
        const bool Listed = Complete.count(Account) > 0;
        // If the server holds 1 and 2 and the lists have 2 and 3, then 3 is reported unless the
        // account is incomplete and 3 was taken away. 1 is reported only for a complete account,
        // and only if it is not unconfirmed.
        for (const std::string& Uid : Mine)
            if (!Held.count(Uid) && (Listed || !TakenAway.count(Uid)))
                P.push_back(Named(Account, Uid) + " is in a list, but its server no longer holds it" +
                            (TakenAway.count(Uid) ? " (another client took it, and the session ended OK)" : ""));
        if (!Listed)
            continue;
        for (const std::string& Uid : Held)
            if (!Mine.count(Uid) && !Unconfirmed.count({Account, Uid}))
                P.push_back(Named(Account, Uid) + " is on its server, but in no list after a session that ended OK");
    }
    return P;
}

// A message may vanish from its server between the two snapshots only if it was marked or fiery.
// An account that is absent from After counts as having lost everything it held.
std::vector<std::string> CheckNothingLost(const THoldings& Before, const THoldings& After,
                                          const std::set<TMessageKey>& Marked,
                                          const std::map<std::string, TServedMessage>& Served)
{
    std::vector<std::string> P;
    for (const auto& [Account, Held] : Before) {
        const auto Now = After.find(Account);
        for (const std::string& Uid : Held) {
            if (Now != After.end() && Now->second.count(Uid))
                continue;
            const auto It = Served.find(Uid);
            if (Marked.count({Account, Uid}) || (It != Served.end() && It->second.Fiery))
                continue;
            P.push_back(Named(Account, Uid) + " left its server without being marked or fiery");
        }
    }
    return P;
}

// The messages must be decoded first, as the reasons and the facts are then filled into them; only
// after that can they equal the expected ones. A damaged file is reported without stopping, so the
// comparison still shows what could be read.
std::vector<std::string> CheckStore(const std::string& DataDir, const TListsCopy& Expected)
{
    std::vector<std::string> P;
    const std::string Path = DataDir + std::string(MessagesFile);
    if (!FileExists(Path))
        return {"no message store at " + Path};
    TListsCopy Read;
    if (!DecodeMessageStore(ReadAll(Path), Read.Unsorted, Read.Spam, Read.Friends))
        P.push_back("the message store reads as damaged");
    // The reasons are stored beside the messages, keyed by account and UID.
    TReasonTable Reasons;
    if (!DecodeReasons(ReadAll(DataDir + std::string(ReasonsFile)), Reasons))
        P.push_back("the reasons file reads as damaged");
    for (TMessageList* L : {&Read.Unsorted, &Read.Spam, &Read.Friends})
        ApplyReasons(Reasons, *L);
    // So are the marks' origin, the Message-IDs and the evidence.
    TMessageList* const Lists[] = {&Read.Unsorted, &Read.Spam, &Read.Friends};
    if (!DecodeFacts(ReadAll(DataDir + std::string(FactsFile)), Lists, 3))
        P.push_back("the facts file reads as damaged");
    CompareLists("stored unsorted", Expected.Unsorted, Read.Unsorted, P);
    CompareLists("stored spam", Expected.Spam, Read.Spam, P);
    CompareLists("stored friends", Expected.Friends, Read.Friends, P);
    return P;
}

// What was current when saved has to come back as the stored lists, with the current ones empty
// until new messages arrive. Accounts are compared by position, so a changed order is a difference
// too.
std::vector<std::string> CheckReload(const TSharedState& Saved, const TSharedState& Loaded)
{
    std::vector<std::string> P;
    CompareLists("reloaded unsorted", Saved.MesListUnsorted, Loaded.PrevUnsorted, P);
    CompareLists("reloaded spam", Saved.MesListSpam, Loaded.PrevSpam, P);
    CompareLists("reloaded friends", Saved.MesListFriends, Loaded.PrevFriends, P);
    for (const TMessageList* L : {&Loaded.MesListUnsorted, &Loaded.MesListSpam, &Loaded.MesListFriends})
        if (!L->empty())
            P.push_back("a current list is not empty right after loading");
    if (Saved.AccountList.size() != Loaded.AccountList.size())
        P.push_back("accounts: " + std::to_string(Loaded.AccountList.size()) + " loaded, " +
                    std::to_string(Saved.AccountList.size()) + " saved");
    for (std::size_t i = 0; i < std::min(Saved.AccountList.size(), Loaded.AccountList.size()); ++i)
        if (!(*Saved.AccountList[i] == *Loaded.AccountList[i]))
            P.push_back("account '" + Saved.AccountList[i]->Name + "' came back different");
    return P;
}

// Counts the threads that carry the main thread's name. On Linux a new thread inherits the name of
// its creator, so threads that were given another name are left out.
std::size_t PlainThreadCount()
{
    namespace fs = std::filesystem;
    const auto Comm = [](const fs::path& P) { return ReadAll((P / "comm").string()); };
    // The main thread's id equals the process id, which makes this its entry.
    const std::string Main = Comm(fs::path("/proc/self/task") / std::to_string(::getpid()));
    std::size_t N = 0;
    // A thread that ends during the walk reads as an empty name and is not counted.
    for (const auto& T : fs::directory_iterator("/proc/self/task"))
        N += Comm(T.path()) == Main;
    return N;
}

// Threads may need a moment to end, so this looks again up to 40 times at 50 ms, about 2 seconds
// in all. It returns the last count either way, and the caller has to compare it with Expected.
std::size_t ThreadsSettledTo(std::size_t Expected)
{
    std::size_t N = PlainThreadCount();
    for (int Try = 0; Try < 40 && N != Expected; ++Try) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        N = PlainThreadCount();
    }
    return N;
}

}  // namespace ostrel::test

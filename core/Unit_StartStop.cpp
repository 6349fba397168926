/*
 * Picks the folder for the data files, fills the shared state from it at start and writes the
 * state back. A candidate folder is judged by trying it: its Data folder is made if needed and a
 * file is created inside. LoadState depends on its order, because later steps use what earlier
 * ones read; the two save functions write the same files, except that a checkpoint may leave out
 * the message store.
 */
#include "Unit_StartStop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Unit_Accounts.h"
#include "Unit_DataFile.h"
#include "Unit_MessageStore.h"
#include "Unit_OptionsFile.h"
#include "Unit_RuleFiles.h"

namespace ostrel {
namespace {

std::string WithSlash(std::string Dir)
{
    if (Dir.empty() || Dir.back() != '/')
        Dir += '/';
    return Dir;
}

bool CanWriteIn(const std::string& Folder)
{
    // Creating a real file also detects a read-only file system, which mode bits would not show.
    // mkstemp replaces the X's in place, hence the writable, null-terminated copy.
    std::string Probe = Folder + ".write-probe-XXXXXX";
    std::vector<char> Name(Probe.begin(), Probe.end());
    Name.push_back('\0');
    const int Fd = ::mkstemp(Name.data());
    if (Fd < 0)
        return false;
    ::close(Fd);
    ::unlink(Name.data());
    return true;
}

bool UsableDataDir(const std::string& Dir, bool MakeParents)
{
    // Makes each parent in turn: "/a/b/" gives "/a", then "/a/b". The last one is made only
    // because Dir ends in "/". Failures, such as a folder that exists, are ignored here; the stat
    // below decides.
    if (MakeParents)
        for (std::size_t i = 1; i < Dir.size(); ++i)
            if (Dir[i] == '/')
                ::mkdir(Dir.substr(0, i).c_str(), 0700);
    const std::string Data = Dir + "Data/";
    // The folder holds the user's mail headers, address lists and sealed passwords: the user's alone,
    // also when an older version made it open to everyone.
    ::mkdir(Data.c_str(), 0700);
    struct stat St;
    if (::stat(Data.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
        return false;
    // Drops the group and other bits and keeps the owner's, so 0755 becomes 0700. A folder of
    // another user is left as it is.
    if ((St.st_mode & 077) != 0 && St.st_uid == ::geteuid())
        ::chmod(Data.c_str(), St.st_mode & 0700);
    return CanWriteIn(Data);
}

void ClearLists(TSharedState& S)
{
    for (TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends, &S.PrevUnsorted, &S.PrevSpam,
                            &S.PrevFriends})
        L->clear();
    S.AIWords.clear();
    S.ThreadList.clear();
    S.AccountList.clear();
    for (TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList, &S.UndoWhiteAddrList,
                            &S.UndoBlackAddrList, &S.UndoFireAddrList})
        L->clear();
    for (TWordList* L : {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList, &S.UndoWhiteWordList,
                         &S.UndoBlackWordList, &S.UndoFireWordList})
        L->clear();
    S.UndoAccountList.clear();
}

}  // namespace

std::string ChooseDataDir(const std::string& ProgramDir, const std::string& UserDataDir)
{
    // No parents are made for the program's folder: if it does not exist, its Data folder cannot
    // be made and the user's folder is tried.
    if (!ProgramDir.empty() && UsableDataDir(WithSlash(ProgramDir), false))
        return WithSlash(ProgramDir);
    if (!UserDataDir.empty() && UsableDataDir(WithSlash(UserDataDir), true))
        return WithSlash(UserDataDir);
    return {};
}

std::string DefaultUserDataDir()
{
    const char* Data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the result must not depend on the working directory.
    if (Data && *Data == '/')
        return std::string(Data) + "/ostrel";
    const char* Home = std::getenv("HOME");
    return std::string(Home && *Home ? Home : "/tmp") + "/.local/share/ostrel";
}

void PruneBlackList(TSharedState& S)
{
    // Only a positive period prunes: a negative one can only come from a damaged settings file, and
    // would otherwise empty the whole black list.
    const std::int32_t Period = S.OptionsRecord.BlackListPeriod;
    if (Period <= 0)
        return;
    const double Now = S.Clock.Now();
    // fabs also removes entries stamped too far in the future. With a period of 30, an entry 30.5
    // days away goes.
    erase_if(S.BlackAddrList, [&](const std::unique_ptr<TAddressItem>& I) {
        return std::fabs(Now - I->LastSeen) > static_cast<double>(Period);
    });
}

void LoadState(TSharedState& S)
{
    RemoveLeftoverTemporaries(S.DataDir + "Data/");
    S.StartCheckDone = false;
    S.ActiveThreads = 0;
    LoadOptions(S);
    // Reading the rule files appends, so without this a second load would double the rules.
    ClearLists(S);
    FileToMesLists(S);
    LoadAccounts(S);
    LoadRuleFiles(S);
    LoadWordTable(S);
    // Needs both the period from LoadOptions and the list from LoadRuleFiles. Erasing puts the
    // black list's index out of date, so the indexes are prepared afterwards.
    PruneBlackList(S);
    PrepareRuleIndexes(S);
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        S.NotifyCount(K, false);
    S.WelcomeShown = false;
}

// Writes what SaveCheckpoint writes with WithStore true, so a new data file has to be added to
// both.
void SaveState(TSharedState& S)
{
    SaveOptions(S);
    SaveAccounts(S);
    MesListsToFile(S);
    SaveRuleFiles(S);
    SaveWordTable(S);
}

void SaveCheckpoint(TSharedState& S, bool WithStore)
{
    SaveOptions(S);
    SaveAccounts(S);
    if (WithStore)
        MesListsToFile(S);
    SaveRuleFiles(S);
    SaveWordTable(S);
}

}  // namespace ostrel

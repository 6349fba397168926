/*
 * Holds what was learned about wanted mail and carries it to and from two data files, one for the
 * opinion and one of tagged, tab-separated lines. Changes set Dirty or OpinionDirty;
 * TakeWantedFiles clears a flag as it encodes that file, and WantedFileNotWritten sets it again
 * when the write fails, so that the next save tries once more. Loading clears both flags, since
 * what was just read needs no writing. The list of free mail domains is only read here, and counts
 * as a whole or not at all.
 */
#include "Unit_Wanted.h"

#include <algorithm>

#include "Unit_DataFile.h"
#include "Unit_SharedState.h"
#include "Unit_TabFields.h"

namespace ostrel {
namespace {

// EncodeWanted writes this line and DecodeWanted demands exactly it, so changing it makes the
// files already written unreadable.
constexpr std::string_view FirstLine = "Ostrel wanted 1";

// A line with another tag or with bad fields is passed over, and the lines after it still load.
void ReadLine(std::string_view Line, TWantedState& W)
{
    std::string F[3];
    if (Line.starts_with("I\t")) {
        if (SplitFields(Line.substr(2), F, 1))
            W.KnownIds.Add(F[0]);
    } else if (Line.starts_with("S\t")) {
        if (SplitFields(Line.substr(2), F, 1))
            W.SentIds.Add(F[0]);
    } else if (Line.starts_with("L\t")) {
        if (SplitFields(Line.substr(2), F, 1))
            W.ListIds.Add(F[0]);
    } else if (Line.starts_with("B\t")) {
        if (SplitFields(Line.substr(2), F, 1))
            W.ProgramBlack.Add(F[0]);
    } else if (Line.starts_with("A\t")) {
        if (SplitFields(Line.substr(2), F, 2) && F[1].size() <= MaxKnownIdBytes)
            W.LearnedAuthServ[F[0]] = F[1];
    }
}

// Upper-case letters are refused as well, so the entries of the free mail list must already be in
// lower case.
bool IsDomainByte(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

// True only for an id that was not there yet. A repeated id keeps its old place: with a Capacity
// of 2, adding a, b, a, c drops a and leaves b and c.
bool TKnownIds::Add(std::string_view Id)
{
    if (Id.empty() || Id.size() > MaxKnownIdBytes || Capacity == 0)
        return false;
    if (!Set.emplace(Id).second)
        return false;
    Order.emplace_back(Id);
    while (Order.size() > Capacity) {
        // Set and Order must hold the same ids. Set lets go first, while front() still names the
        // oldest one.
        Set.erase(Order.front());
        Order.pop_front();
    }
    return true;
}

bool TKnownIds::Remove(std::string_view Id)
{
    const auto It = Set.find(Id);
    if (It == Set.end())
        return false;
    std::erase(Order, Id);
    Set.erase(It);
    return true;
}

void TKnownIds::Clear()
{
    Order.clear();
    Set.clear();
}

// The user's entry wins unless it is empty; then the learned one counts. The view points into the
// map, so it lasts only until that entry changes or goes.
std::string_view TWantedState::AuthServFor(std::string_view Account) const
{
    const std::string Key(Account);
    if (const auto It = UserAuthServ.find(Key); It != UserAuthServ.end() && !It->second.empty())
        return It->second;
    if (const auto It = LearnedAuthServ.find(Key); It != LearnedAuthServ.end())
        return It->second;
    return {};
}

void TWantedState::RememberId(std::string_view Id)
{
    // An id already known changes nothing and so causes no write.
    if (KnownIds.Add(Id))
        Dirty = true;
}

// KnownIds, LearnedAuthServ and ProgramBlack stay. Both flags are set so that the cleared state
// replaces what the two files hold.
void TWantedState::ForgetLearned()
{
    Opinion.Clear();
    OpinionDirty = true;
    SentIds.Clear();
    ListIds.Clear();
    Dirty = true;
}

std::string EncodeWanted(const TWantedState& W)
{
    std::string Out(FirstLine);
    Out += '\n';
    for (const auto& [Account, Id] : W.LearnedAuthServ) {
        Out += "A\t";
        AppendEscapedField(Out, Account);
        Out += '\t';
        AppendEscapedField(Out, Id);
        Out += '\n';
    }
    for (const std::string& Address : W.ProgramBlack.InOrder()) {
        Out += "B\t";
        AppendEscapedField(Out, Address);
        Out += '\n';
    }
    // ReadLine adds the ids back in the order of the lines, so the order written here decides
    // which ones Add drops first after a reload.
    for (const auto& [Tag, Ids] : {std::pair{"I\t", &W.KnownIds}, {"S\t", &W.SentIds}, {"L\t", &W.ListIds}})
        for (const std::string& Id : Ids->InOrder()) {
            Out += Tag;
            AppendEscapedField(Out, Id);
            Out += '\n';
        }
    return Out;
}

// Adds to what W already holds, which is why FileToWanted empties the sets before it loads.
bool DecodeWanted(std::string_view Bytes, TWantedState& W)
{
    return ForEachLine(Bytes, FirstLine, [&W](std::string_view Line) { ReadLine(Line, W); });
}

std::vector<TWantedFile> TakeWantedFiles(TSharedState& S)
{
    std::vector<TWantedFile> Files;
    // While the file may not be written the flag stays set, and the change waits. It is cleared
    // when the bytes are taken, not when they are written, so a change made in between marks the
    // file again.
    if (S.Wanted.OpinionDirty && DataFileWritable(S, OpinionFile)) {
        S.Wanted.OpinionDirty = false;
        Files.push_back({OpinionFile, EncodeOpinion(S.Wanted.Opinion)});
    }
    if (S.Wanted.Dirty && DataFileWritable(S, WantedFile)) {
        S.Wanted.Dirty = false;
        Files.push_back({WantedFile, EncodeWanted(S.Wanted)});
    }
    return Files;
}

void WantedFileNotWritten(TSharedState& S, std::string_view Name)
{
    if (Name == OpinionFile)
        S.Wanted.OpinionDirty = true;
    else if (Name == WantedFile)
        S.Wanted.Dirty = true;
}

void WantedToFile(TSharedState& S)
{
    for (const TWantedFile& F : TakeWantedFiles(S))
        if (!SaveDataFile(S, F.Name, F.Bytes))
            WantedFileNotWritten(S, F.Name);
}

void FileToWanted(TSharedState& S)
{
    S.Wanted.KnownIds.Clear();
    S.Wanted.LearnedAuthServ.clear();
    S.Wanted.ProgramBlack.Clear();
    S.Wanted.SentIds.Clear();
    S.Wanted.ListIds.Clear();
    LoadDataFile(S, WantedFile, [&S](std::string_view Bytes) { return DecodeWanted(Bytes, S.Wanted); });
    S.Wanted.Dirty = false;
    LoadDataFile(S, OpinionFile, [&S](std::string_view Bytes) { return DecodeOpinion(Bytes, S.Wanted.Opinion); });
    S.Wanted.OpinionDirty = false;
}

bool LoadFreeMailList(TSharedState& S, const std::string& Path)
{
    const TFileBytes F = ReadWholeFile(Path);
    // A file that cannot be read leaves FreeMailDomains as it was, so FreeMailUsable and not the
    // set tells whether the list counts.
    S.Wanted.FreeMailUsable = F.Status == TReadStatus::Read && DecodeFreeMailList(F.Bytes, S.Wanted.FreeMailDomains);
    return S.Wanted.FreeMailUsable;
}

bool DecodeFreeMailList(std::string_view Bytes, std::set<std::string, std::less<>>& Out)
{
    Out.clear();
    while (!Bytes.empty()) {
        const auto Next = Bytes.find('\n');
        // Without a line feed Next is npos and substr takes the rest, so an unfinished last line
        // counts here, unlike in ForEachLine.
        std::string_view Line = Bytes.substr(0, Next);
        Bytes.remove_prefix(Next == std::string_view::npos ? Bytes.size() : Next + 1);
        if (const auto Hash = Line.find('#'); Hash != std::string_view::npos)
            Line = Line.substr(0, Hash);
        while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t' || Line.back() == '\r'))
            Line.remove_suffix(1);
        while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t'))
            Line.remove_prefix(1);
        if (Line.empty())
            continue;
        bool Domain = Line.size() <= 253 && Line.find('.') != std::string_view::npos && Line.front() != '.' &&
                      Line.back() != '.';
        for (char c : Line)
            Domain = Domain && IsDomainByte(c);
        // One bad entry empties the whole list, so that a damaged file is not used in part.
        if (!Domain) {
            Out.clear();
            return false;
        }
        Out.emplace(Line);
    }
    // A file with nothing but blank lines and comments is refused too.
    return !Out.empty();
}

}  // namespace ostrel

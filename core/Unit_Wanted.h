// What Ostrel knows that tells wanted mail from spam beyond the user's rules: the Message-IDs of mail
// the user has (so that a reply to one is recognised), the domains a sender's organisation may not
// have (free mail, the user's own), and which authentication service each account's provider signs
// its Authentication-Results with.
//
// Data/Wanted.dat keeps what is learned. Text, one fact a line:
//
//   Ostrel wanted 1
//   I TAB <message-id>                 a Message-ID of mail the user has, oldest first
//   A TAB <account> TAB <authserv-id>  the provider's authentication service, learned
//   B TAB <address>                    a black address a built-in test entered, lower-case
//   S TAB <message-id>                 a Message-ID of mail the user sent (imported), oldest first
//   L TAB <list-id>                    a mailing list whose mail the user keeps (imported)
//
// fields escaped as in the reasons file. At most MaxKnownIds IDs of at most MaxKnownIdBytes bytes are
// kept (the oldest go first), and as many sent IDs, so the file stays under about 10 MB. A line that does
// not read is skipped; a file whose first line is not the one above is kept aside as damaged.
//
// Data/Opinion.dat keeps the second opinion (Unit_Opinion), written only when it learned something.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Unit_Opinion.h"

namespace ostrel {

struct TSharedState;

inline constexpr std::string_view WantedFile = "Data/Wanted.dat";
inline constexpr std::string_view OpinionFile = "Data/Opinion.dat";
inline constexpr std::size_t MaxKnownIds = 20000;
inline constexpr std::size_t MaxKnownLists = 2000;
// Longer IDs are not remembered: real ones are well under 100 bytes, and the bound keeps the file small.
inline constexpr std::size_t MaxKnownIdBytes = 250;

// Message-IDs in the order they were learned, at most Capacity; adding past it forgets the oldest.
class TKnownIds {
public:
    explicit TKnownIds(std::size_t Capacity = MaxKnownIds) : Capacity(Capacity) {}
    // False (and nothing changes) for an empty ID, one past MaxKnownIdBytes, or one already known.
    bool Add(std::string_view Id);
    bool Contains(std::string_view Id) const { return Set.find(Id) != Set.end(); }
    // False when Id was not there.
    bool Remove(std::string_view Id);
    std::size_t Size() const noexcept { return Order.size(); }
    const std::deque<std::string>& InOrder() const noexcept { return Order; }
    void Clear();

private:
    std::size_t Capacity;
    std::deque<std::string> Order;
    // Looked up by string_view without a copy: a correction looks up every cite of the spam list.
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>{}(S); }
    };
    std::unordered_set<std::string, THash, std::equal_to<>> Set;
};

struct TWantedState {
    // Evidence is looked for and trusted at all ("Keep likely wanted mail out of spam"). Off, every list
    // is exactly what the classic rules make of it.
    bool Enabled = false;
    TKnownIds KnownIds;
    // Account name -> the authserv-id of the Authentication-Results its provider adds on top: learned
    // from mail that arrives in the friends list, or set by the user (which wins).
    std::map<std::string, std::string> LearnedAuthServ;
    std::map<std::string, std::string> UserAuthServ;
    // Domains that say nothing about an organisation, lower-case: the large free-mail and mailbox
    // providers (read from the list the program ships) and the domains of the user's own accounts.
    std::set<std::string, std::less<>> FreeMailDomains;
    // The free-mail list could be read. Without it no domain counts as an organisation.
    bool FreeMailUsable = false;
    std::set<std::string, std::less<>> OwnDomains;
    // Black addresses (lower-case) that a built-in test entered, not the user: evidence may override
    // them. Bounded like the IDs; a drop of the user's onto spam takes its addresses off.
    TKnownIds ProgramBlack;
    // Learned from the user's mail folders: the Message-IDs of mail the user sent (a reply cites one),
    // and the List-Ids of the lists whose mail the user keeps.
    TKnownIds SentIds;
    TKnownIds ListIds{MaxKnownLists};
    // What Data/Wanted.dat holds changed since it was read or written.
    bool Dirty = false;
    TOpinion Opinion;
    // The opinion learned something since Data/Opinion.dat was read or written.
    bool OpinionDirty = false;

    // The authserv-id trusted for Account, or empty when none is known.
    std::string_view AuthServFor(std::string_view Account) const;
    // Remembers Id as a message the user has. The caller holds MessagesLock during a run.
    void RememberId(std::string_view Id);
    // Whether Id is a message the user has or sent.
    bool Known(std::string_view Id) const { return KnownIds.Contains(Id) || SentIds.Contains(Id); }
    // "Forget what Ostrel learned from my mail": the opinion, the sent IDs and the lists.
    void ForgetLearned();
};

std::string EncodeWanted(const TWantedState& W);
// Adds the file's facts to W. False when the first line is not the file's own.
bool DecodeWanted(std::string_view Bytes, TWantedState& W);

// Reads the free-mail list at Path into S.Wanted. False when it is missing or damaged: then no domain
// counts as an organisation's.
bool LoadFreeMailList(TSharedState& S, const std::string& Path);

// Opinion.dat and Wanted.dat, each written only when changed. TakeWantedFiles encodes those that
// changed and may be written, and counts them as saved from then on; WantedFileNotWritten marks the
// one of Name changed again (a name of another file is ignored). WantedToFile does both with the
// writing between.
struct TWantedFile {
    std::string_view Name;
    std::string Bytes;
};
std::vector<TWantedFile> TakeWantedFiles(TSharedState& S);
void WantedFileNotWritten(TSharedState& S, std::string_view Name);
void WantedToFile(TSharedState& S);
void FileToWanted(TSharedState& S);

// One domain per line, lower-case letters, digits, "-" and "."; "#" starts a comment; blank lines are
// skipped. False (and Out left empty) when a line is no domain or no domain is listed: a damaged list
// must not make every other domain look like an organisation's.
bool DecodeFreeMailList(std::string_view Bytes, std::set<std::string, std::less<>>& Out);

}  // namespace ostrel

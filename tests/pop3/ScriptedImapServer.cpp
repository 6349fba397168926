/*
 * Plays an IMAP server on a loopback port whose mailboxes, capabilities, credentials and faults a
 * test sets, and records what the client sends. One thread takes connections one after another;
 * Serve greets, reads whole commands with ReadCommand and passes them to TSession::Run until an
 * answer says to close, to hold the line open or to play a TLS handshake. Run parses the
 * arguments, records the command with its secrets masked, takes an armed fault and only then
 * executes. The test's thread and the serving thread meet in TState, whose mutex is not recursive:
 * helpers marked "Under Mutex" need it held, while Record, NoLine, TakeFault, Offers and Update
 * lock it themselves. The test's setters change that state at once, and NewMail also writes to a
 * pipe to wake a session that is waiting.
 */
#include "ScriptedImapServer.h"

#include "TestBase64.h"

#include "DovecotServer.h"
#include "LoopbackListener.h"
#include "TestConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ostrel::test {

namespace {

// A command with its literals. Far more than any command a mail client sends; a client that goes past
// it has gone wrong, and the server must not buffer it without end.
constexpr std::size_t MaxCommand = 64 * 1024;
// Entries beyond this count are dropped by Record without a sign, while the session itself carries
// on. It bounds the memory of a test whose client loops.
constexpr std::size_t MaxRecorded = 100000;
// Bounds two recursions, the parser's over nested lists and SearchKeys' over lists, NOT and OR.
// Without it one command of MaxCommand bytes of "(" would go tens of thousands of calls deep.
constexpr std::size_t MaxNesting = 64;
// The size announced by the HugeLiteral fault. It is text because it is only printed into a reply;
// it is 1000 times 2^32, so a client that cuts it to 32 bits ends up with 0.
constexpr std::string_view HugeLiteralSize = "4294967296000";
// How many bytes really follow that announcement before the server falls silent.
constexpr std::size_t HugeLiteralSent = 4096;

// The names a fault can be armed for, in upper case as they are compared after Upper. "GREETING"
// stands for the moment before the first command. The UID forms are entries of their own: a fault
// armed for "FETCH" does not touch "UID FETCH".
constexpr std::string_view FaultCommands[] = {
    "GREETING",  "CAPABILITY", "STARTTLS",  "LOGIN",     "AUTHENTICATE", "ID",       "SELECT",
    "EXAMINE",   "LIST",       "STATUS",    "CREATE",    "UID SEARCH",   "UID FETCH", "UID MOVE",
    "UID COPY",  "UID STORE",  "UID EXPUNGE", "SEARCH",  "FETCH",        "MOVE",     "COPY",
    "STORE",     "EXPUNGE",    "CLOSE",     "NOOP",      "IDLE",         "LOGOUT"};
// Without a tag or line end: Answer puts the tag before it, while Greet sends it after "* ".
constexpr std::string_view DefaultNo = "NO failure";
constexpr std::string_view WrongCredentials = "NO [AUTHENTICATIONFAILED] Authentication failed.";
constexpr std::string_view SystemFlags = "(\\Answered \\Flagged \\Deleted \\Seen \\Draft)";
// In upper case because List compares the upper-cased attribute with them; a new entry must be
// written the same way.
constexpr std::string_view SpecialUseAttributes[] = {"\\ALL",  "\\ARCHIVE", "\\DRAFTS", "\\FLAGGED",
                                                     "\\JUNK", "\\SENT",    "\\TRASH"};

// The cast to unsigned char is needed: toupper is undefined for a negative char, and a client may
// send bytes above 127.
std::string Upper(std::string S)
{
    for (char& C : S)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return S;
}

// Compares without regard to case. The sizes are compared first because std::equal reads as many
// characters of B as A has, and would run past the end of a shorter B.
bool SameText(std::string_view A, std::string_view B)
{
    return A.size() == B.size()
        && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::toupper(static_cast<unsigned char>(X)) == std::toupper(static_cast<unsigned char>(Y));
           });
}

// Ignores case, unlike std::string's own starts_with, which some callers use where case matters.
bool StartsWith(std::string_view S, std::string_view Prefix)
{
    return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

bool Has(const std::vector<std::string>& List, std::string_view Item)
{
    return std::any_of(List.begin(), List.end(), [&](const std::string& X) { return SameText(X, Item); });
}

// The blank goes in only once something has been written, so {"A", "B"} becomes "A B" and an empty
// list becomes an empty string.
std::string Joined(const std::vector<std::string>& Items)
{
    std::string Out;
    for (const std::string& I : Items)
        Out += (Out.empty() ? "" : " ") + I;
    return Out;
}

// Checks a name given by the test: a misspelt one throws here, where otherwise the fault would
// wait for a command that does not come. The result is the upper-case key that Run builds too, so
// "uid fetch" and "UID FETCH" arm the same fault.
std::string FaultCommand(const std::string& Command)
{
    std::string Name = Upper(Command);
    if (std::find(std::begin(FaultCommands), std::end(FaultCommands), Name) == std::end(FaultCommands))
        throw std::invalid_argument("no fault for command '" + Command + "'");
    return Name;
}

// Expects the name in upper case already. Run asks this before TakeFault, so that unknown commands
// of a client are not looked up.
bool IsFaultCommand(const std::string& Name)
{
    return std::find(std::begin(FaultCommands), std::end(FaultCommands), Name) != std::end(FaultCommands);
}


// Keeps empty pieces and returns at least one: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty piece. Callers count on it: Resolve refuses the empty piece of a set,
// Authenticate needs the empty first field of PLAIN, and Unread reads Words[0] unchecked.
std::vector<std::string> Split(std::string_view S, char Separator)
{
    std::vector<std::string> Pieces;
    std::size_t From = 0;
    for (;;) {
        const std::size_t To = S.find(Separator, From);
        Pieces.emplace_back(S.substr(From, To == std::string_view::npos ? std::string_view::npos : To - From));
        if (To == std::string_view::npos)
            return Pieces;
        From = To + 1;
    }
}

// The header's lines each with CR LF, trailing empty lines dropped: the empty line that ends the header
// is added where a reply needs it, so a header written with a final line end must not produce two.
std::string HeaderBlock(const std::string& Header)
{
    std::vector<std::string> Lines = Split(Header, '\n');
    for (std::string& L : Lines) {
        // Splitting at LF and dropping one CR takes headers written with either line end, so a
        // test may use plain "\n".
        if (!L.empty() && L.back() == '\r')
            L.pop_back();
    }
    // "Subject: x\n\n" splits into "Subject: x" and two empty lines; both go, and the result is
    // the one line with its CR LF.
    while (!Lines.empty() && Lines.back().empty())
        Lines.pop_back();
    std::string Out;
    for (const std::string& L : Lines)
        Out += L + "\r\n";
    return Out;
}

// Header, empty line and body as BODY[] and RFC822 give them. RFC822.SIZE is measured on this same
// text, so the size and the delivered bytes agree, whatever line ends the test wrote.
std::string FullMessage(const TScriptedImapMessage& M)
{
    return HeaderBlock(M.Header) + "\r\n" + WithCrLf(M.Body);
}

// BODY[HEADER.FIELDS (...)] and its .NOT: whole fields with their continuation lines, in header order.
std::string HeaderFields(const TScriptedImapMessage& M, const std::vector<std::string>& Names, bool Not)
{
    std::string Out;
    bool Keep = false;
    // HeaderBlock has put CR LF on each line, so a piece cut at LF still ends in its CR and needs
    // only the LF back. The empty piece after the last LF is skipped below.
    for (const std::string& L : Split(HeaderBlock(M.Header), '\n')) {
        if (L.empty())
            continue;
        // A line that starts with a blank or a tab continues the field before it, so it leaves
        // Keep as it is and shares that field's fate.
        if (L[0] != ' ' && L[0] != '\t') {
            const std::string Name = L.substr(0, L.find(':'));
            // Comparing with Not turns the choice round: for the names {"Subject"}, "Subject" is
            // kept when Not is false, and when Not is true it is dropped while "From" is kept.
            Keep = Has(Names, Name) != Not;
        }
        if (Keep)
            Out += L + "\n";
    }
    // The empty line follows even when no field matched, so the client gets a literal of two bytes
    // and not an empty one.
    return Out + "\r\n";
}

bool HasFlag(const TScriptedImapMessage& M, std::string_view Flag)
{
    return Has(M.Flags, Flag);
}

std::string FlagList(const TScriptedImapMessage& M)
{
    return "(" + Joined(M.Flags) + ")";
}

// Quoted, so that names with blanks and atom specials need no care.
std::string Quoted(const std::string& S)
{
    std::string Out = "\"";
    for (char C : S) {
        // A quote or a backslash inside the text would otherwise end the quoted string early or
        // swallow the next character: a"b is sent as "a\"b".
        if (C == '"' || C == '\\')
            Out += '\\';
        Out += C;
    }
    return Out + "\"";
}

// Plain decimal digits only, no sign and no blanks. Value may have been changed even when the
// result is false, so callers must not use it then.
bool ParseNumber(std::string_view S, std::uint64_t Max, std::uint64_t& Value)
{
    // Nineteen digits are at most 9999999999999999999, still below 2^64, so the multiplication in
    // the loop cannot overflow and the limit needs checking only once, at the end.
    if (S.empty() || S.size() > 19)
        return false;
    Value = 0;
    for (char C : S) {
        if (C < '0' || C > '9')
            return false;
        Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
    }
    return Value <= Max;
}

// An IMAP mailbox list pattern over "/": "*" matches anything, "%" anything but the delimiter. Kept
// linear in both lengths, as a client may send a pattern of thousands of wildcards.
bool Matches(std::string_view Pattern, std::string_view Name)
{
    std::vector<char> Now(Name.size() + 1, 0);
    Now[0] = 1;
    for (char P : Pattern) {
        std::vector<char> Next(Name.size() + 1, 0);
        for (std::size_t I = 0; I <= Name.size(); ++I) {
            if (!Now[I])
                continue;
            if (P == '*') {
                // From the first reachable position "*" reaches all later ones, which covers
                // whatever further positions would add, so the scan can end here.
                std::fill(Next.begin() + static_cast<long>(I), Next.end(), 1);
                break;
            }
            if (P == '%') {
                // Marks positions up to the one just before the next "/", so "%" may match nothing
                // but cannot step over a delimiter.
                for (std::size_t J = I; J <= Name.size(); ++J) {
                    Next[J] = 1;
                    if (J < Name.size() && Name[J] == '/')
                        break;
                }
            } else if (I < Name.size() && Name[I] == P) {
                Next[I + 1] = 1;
            }
        }
        Now.swap(Next);
    }
    return Now[Name.size()] != 0;
}

// Thrown by the parser and by commands that find their arguments wrong; Run turns it into a BAD
// answer. It does not derive from std::exception, so the handler around Serve would not stop it:
// code that can throw it has to run inside one of Run's two try blocks.
struct TSyntaxError {
    std::string What;
};

// One argument of a command, after RFC 3501's formal syntax, leniently: atoms keep "[...]" sections
// (with their blanks and parentheses) and "<...>" byte ranges in one piece.
struct TToken {
    enum class TKind { Atom, String, List };
    TKind Kind = TKind::Atom;
    std::string Text;  // atom as sent; the string's value (unescaped, or a literal's bytes)
    std::vector<TToken> Items;
    // Masked prints this for a user name or a mechanism. For a list it is put together again with
    // single blanks, so extra blanks the client sent are gone.
    std::string Shown;  // as it is recorded: as sent, a literal as its "{n}"
};

// Holds only a view of the text, which must outlive the call of All; the tokens own copies. At
// only moves forward, so an object serves for one pass. FetchItems uses a second parser for the
// field names inside a section.
class TParser {
public:
    explicit TParser(std::string_view In) : In(In) {}

    // Reads tokens until the text is used up. The blank between two tokens is not insisted on, so
    // "(a)(b)" comes out as two lists.
    std::vector<TToken> All()
    {
        std::vector<TToken> Tokens;
        for (;;) {
            SkipBlanks();
            if (At == In.size())
                return Tokens;
            Tokens.push_back(Next(0));
        }
    }

private:
    std::string_view In;
    std::size_t At = 0;

    void SkipBlanks()
    {
        while (At < In.size() && In[At] == ' ')
            ++At;
    }

    // Parses the token that begins at At and leaves At just behind it. At must be inside the text,
    // since In[At] is read at once; both callers check that after skipping blanks.
    TToken Next(std::size_t Depth)
    {
        if (Depth > MaxNesting)
            throw TSyntaxError{"nested too deep"};
        TToken T;
        const std::size_t Start = At;
        const char C = In[At];
        if (C == '(') {
            T.Kind = TToken::TKind::List;
            ++At;
            for (;;) {
                SkipBlanks();
                if (At == In.size())
                    throw TSyntaxError{"missing ')'"};
                if (In[At] == ')') {
                    ++At;
                    break;
                }
                // The recursion returns with At behind the inner token, so the loop goes on with
                // the next blank or the closing parenthesis.
                T.Items.push_back(Next(Depth + 1));
            }
            T.Shown = "(";
            for (const TToken& I : T.Items)
                T.Shown += (T.Shown.size() > 1 ? " " : "") + I.Shown;
            T.Shown += ")";
        } else if (C == '"') {
            T.Kind = TToken::TKind::String;
            for (++At;; ++At) {
                if (At >= In.size() || In[At] == '\r' || In[At] == '\n')
                    throw TSyntaxError{"unterminated quoted string"};
                if (In[At] == '"')
                    break;
                // Steps over the backslash and lets the line below take the next character as it
                // is, so an escaped quote joins the text and does not end it: "a\"b" yields a"b.
                if (In[At] == '\\' && ++At == In.size())
                    throw TSyntaxError{"unterminated quoted string"};
                T.Text += In[At];
            }
            ++At;
            T.Shown = std::string(In.substr(Start, At - Start));
        } else if (C == '{') {
            T.Kind = TToken::TKind::String;
            // In "{5}" CR LF "hello" the brace closes at offset 2, the value starts three bytes on
            // at 5 and is 5 bytes long, and At moves to 10. The literal's bytes are skipped by
            // count and not examined, so they may hold quotes, parentheses or line ends.
            const std::size_t Close = In.find('}', At);
            if (Close == std::string_view::npos || In.substr(Close + 1, 2) != "\r\n")
                throw TSyntaxError{"bad literal"};
            std::string_view Count = In.substr(At + 1, Close - At - 1);
            if (!Count.empty() && Count.back() == '+')
                Count.remove_suffix(1);
            std::uint64_t N = 0;
            // N is capped at MaxCommand before it is added, so the sum cannot wrap round and the
            // comparison with the text's length holds.
            if (!ParseNumber(Count, MaxCommand, N) || Close + 3 + N > In.size())
                throw TSyntaxError{"bad literal"};
            T.Shown = std::string(In.substr(At, Close + 1 - At));
            T.Text = std::string(In.substr(Close + 3, N));
            At = Close + 3 + N;
        } else {
            // While a bracket is open, blanks, parentheses and quotes belong to the atom, so
            // "BODY[HEADER.FIELDS (From To)]<0.100>" stays in one piece for FetchItems. A line end
            // is refused even there, so a literal cannot stand inside a section.
            int Brackets = 0;
            while (At < In.size()) {
                const char D = In[At];
                if (D == '[')
                    ++Brackets;
                else if (D == ']' && Brackets > 0)
                    --Brackets;
                else if (Brackets == 0 && (D == ' ' || D == '(' || D == ')' || D == '{' || D == '"'))
                    break;
                else if (D == '\r' || D == '\n')
                    throw TSyntaxError{"line end in an atom"};
                ++At;
            }
            // A stray ")" stops the loop before it has taken anything. Without the first test Next
            // would return an empty token with At unmoved, and All would loop without end.
            if (At == Start || Brackets > 0)
                throw TSyntaxError{"bad atom"};
            T.Text = std::string(In.substr(Start, At - Start));
            T.Shown = T.Text;
        }
        return T;
    }
};

// The value of an argument that may come as an atom, a quoted string or a literal; only a list is
// refused. Callers thus need not care which form the client chose.
std::string AString(const TToken& T)
{
    if (T.Kind == TToken::TKind::List)
        throw TSyntaxError{"string expected"};
    return T.Text;
}

using TConnection = TTestConnection;


// Messages are kept in ascending order of UID, which Resolve relies on when it takes the last
// one's UID for "*". UidNext lies above the UIDs given out so far: copies and new mail are
// appended with UIDs from it.
struct TMailbox {
    std::string Name;
    std::vector<std::string> Attributes;
    std::vector<TScriptedImapMessage> Messages;
    std::uint32_t UidValidity = 0;
    std::uint32_t UidNext = 1;
};

// What the serving thread shares with the test: all of it under Mutex.
struct TState {
    mutable std::mutex Mutex;
    // INBOX stays at the front because mailboxes are only ever appended; Find, List, NewMail and
    // SetUidValidity rely on that place. Appending may move the elements, so a pointer or
    // reference to a mailbox must not be kept once Mutex is released.
    std::vector<TMailbox> Boxes = {{"INBOX", {}, {}, 1000, 1}};  // INBOX first
    // Handed out and counted up for each mailbox made by AddMailbox or CREATE, so no two of them
    // get the same value.
    std::uint32_t NextUidValidity = 2000;
    std::string Greeting;
    // Capabilities before login. STARTTLS is not listed here: CapabilitiesBefore adds it when a
    // handshake mode is set. Offers checks commands against the same lists, so what is not
    // announced is refused as well.
    std::vector<std::string> Before = {"IMAP4rev1", "SASL-IR", "AUTH=PLAIN", "ID"};
    std::vector<std::string> After = {"IMAP4rev1", "MOVE", "UIDPLUS", "SPECIAL-USE", "IDLE", "ID"};
    std::string User = "user";
    std::string Password = "pass";
    std::map<std::string, std::string> Tokens;
    TStartTlsHandshake StartTls = TStartTlsHandshake::None;
    std::map<std::string, std::string> FaultLines;
    // Times is how often the fault still strikes, with -1 for no end; 0 is not stored, as SetFault
    // disarms then. After is how many commands of that name pass unharmed first.
    struct TArmed {
        TImapFault Fault;
        int Times;
        int After;
    };
    std::map<std::string, TArmed> Faults;
    int FaultsServed = 0;
    std::vector<std::string> Received;
    int Connections = 0;
    // The two ends of the pipe by which NewMail wakes a waiting session. They are set before the
    // serving thread starts and do not change until it has ended, so they are read without Mutex.
    int MailRead = -1;
    int MailWrite = -1;

    // Takes Mutex itself, so it must not be called with the lock held.
    void Record(const std::string& L)
    {
        std::lock_guard Lock(Mutex);
        if (Received.size() < MaxRecorded)
            Received.push_back(L);
    }

    // Under Mutex.
    TMailbox* Find(const std::string& Name)
    {
        // Names are compared exactly, except that INBOX is found in any spelling of its letters.
        // The pointer is good only while Mutex is held, since a new mailbox may move them all.
        for (TMailbox& B : Boxes) {
            if (B.Name == Name || (&B == &Boxes.front() && SameText(Name, "INBOX")))
                return &B;
        }
        return nullptr;
    }

    // Under Mutex.
    std::vector<std::string> CapabilitiesBefore() const
    {
        // Works on a copy, so STARTTLS does not creep into the test's own list; a test that lists
        // it itself does not get it twice.
        std::vector<std::string> Caps = Before;
        if (StartTls != TStartTlsHandshake::None && !Has(Caps, "STARTTLS"))
            Caps.push_back("STARTTLS");
        return Caps;
    }

    // Returns a copy, as the test may replace the line while it is being sent. Locks Mutex itself.
    std::string NoLine(const std::string& Command) const
    {
        std::lock_guard Lock(Mutex);
        auto It = FaultLines.find(Command);
        return It == FaultLines.end() ? std::string(DefaultNo) : It->second;
    }

    // Decides whether the command just read meets a fault, and counts it. With Times 2 and After
    // 1, the first command passes and lowers After to 0, the second and third get the fault, the
    // third removes the entry, and the fourth passes again.
    std::optional<TImapFault> TakeFault(const std::string& Command)
    {
        std::lock_guard Lock(Mutex);
        auto It = Faults.find(Command);
        if (It == Faults.end())
            return std::nullopt;
        TArmed& A = It->second;
        if (A.After > 0) {
            --A.After;
            return std::nullopt;
        }
        // Copied out before the entry may be erased, because A refers into the map.
        const TImapFault F = A.Fault;
        if (A.Times > 0 && --A.Times == 0)
            Faults.erase(It);
        ++FaultsServed;
        return F;
    }
};

// One command as it arrived: Raw holds its literals in place ("{n}" CR LF and the n bytes), as RFC 3501
// puts them on the wire; Shown leaves their bytes out.
struct TCommand {
    std::string Tag;
    std::string Raw;    // after the tag
    std::string Shown;  // after the tag
};

// What Serve does after an answer: read the next command, end the connection, keep it open without
// answering, or go on to the TLS handshake that fails.
enum class TAfter { Continue, Close, Hold, Tls };

// What a command gets: untagged lines (each with CR LF), then, unless Tagged is empty, the tagged line.
struct TAnswer {
    std::string Untagged;
    std::string Tagged;
    TAfter After = TAfter::Continue;
};

// An answer of only the tagged line. Line starts with OK, NO or BAD and has neither tag nor line
// end; TSession::Answer adds both.
TAnswer Tagged(std::string Line)
{
    return {{}, std::move(Line)};
}

TAnswer Bad(std::string What)
{
    return Tagged("BAD " + std::move(What));
}

// A sequence set resolved against a mailbox: 0-based indexes, ascending, each once.
std::optional<std::vector<std::size_t>> Resolve(const std::string& Set, const std::vector<TScriptedImapMessage>& Box,
                                                bool Uid, bool Lenient)
{
    // "*" is the last message: its UID for a UID set, otherwise the count of messages. In an empty
    // mailbox it becomes 0, which no message has.
    const std::uint64_t Star = Uid ? (Box.empty() ? 0 : Box.back().Uid) : Box.size();
    // Marking messages and collecting them afterwards is what gives each index once and in
    // ascending order, for sets such as "3,1:3" too.
    std::vector<bool> Chosen(Box.size(), false);
    for (const std::string& Item : Split(Set, ',')) {
        std::vector<std::string> Ends = Split(Item, ':');
        if (Ends.size() > 2)
            return std::nullopt;
        std::uint64_t Bounds[2] = {0, 0};
        for (std::size_t I = 0; I < Ends.size(); ++I) {
            if (Ends[I] == "*")
                Bounds[I] = Star;
            else if (!ParseNumber(Ends[I], 0xffffffffu, Bounds[I]) || Bounds[I] == 0)
                return std::nullopt;
        }
        if (Ends.size() == 1)
            Bounds[1] = Bounds[0];
        // The ends may come in either order, so "4:2" is "2:4". This matters for "7:*" when the
        // highest UID is 5: the bounds become 5 to 7 and the last message is chosen although its
        // UID is below 7.
        const std::uint64_t Low = std::min(Bounds[0], Bounds[1]), High = std::max(Bounds[0], Bounds[1]);
        // A message number past the end makes the whole set invalid: "1:5" fails with 3 messages.
        // SEARCH passes Lenient and just matches what is there. UIDs that do not exist are passed
        // over without an error, as gaps among UIDs are normal.
        if (!Uid && !Lenient && (High > Box.size() || Low == 0))
            return std::nullopt;
        for (std::size_t I = 0; I < Box.size(); ++I) {
            const std::uint64_t Number = Uid ? Box[I].Uid : I + 1;
            if (Number >= Low && Number <= High)
                Chosen[I] = true;
        }
    }
    std::vector<std::size_t> Indexes;
    for (std::size_t I = 0; I < Chosen.size(); ++I) {
        if (Chosen[I])
            Indexes.push_back(I);
    }
    return Indexes;
}

// RFC 4315's uid-set, runs of consecutive UIDs as ranges.
std::string UidSet(const std::vector<std::uint32_t>& Uids)
{
    std::string Out;
    for (std::size_t I = 0; I < Uids.size();) {
        // Stretches the run as long as the next UID is one higher: 3, 4, 5, 9 gives "3:5,9". The
        // order is kept as given, so the source and target sets of a COPYUID pair up item by item.
        std::size_t J = I;
        while (J + 1 < Uids.size() && Uids[J + 1] == Uids[J] + 1)
            ++J;
        Out += (Out.empty() ? "" : ",") + std::to_string(Uids[I]);
        if (J > I)
            Out += ":" + std::to_string(Uids[J]);
        I = J + 1;
    }
    return Out;
}

// One thing a FETCH asks for, made by FetchItems and used for each message. The fields from Name
// on matter only for the kind Section, where Keyword tells SectionText which part of the message
// to take.
struct TFetchItem {
    enum class TKind { Uid, Flags, Size, InternalDate, Section };
    TKind Kind = TKind::Uid;
    std::string Name;     // as the response names it
    std::string Keyword;  // "", "HEADER", "TEXT", "HEADER.FIELDS" or "HEADER.FIELDS.NOT"
    std::vector<std::string> Fields;
    // Set for BODY[...], RFC822 and RFC822.TEXT, but not for BODY.PEEK[...] or RFC822.HEADER;
    // FetchResponse marks the message as read when one item has it.
    bool SetsSeen = false;
    // Set when the item ended in a byte range: "<100.50>" gives Origin 100 and Count 50. Count is
    // then at least 1.
    bool Ranged = false;
    std::uint64_t Origin = 0;
    std::uint64_t Count = 0;
};

TFetchItem Section(std::string Name, std::string Keyword, bool SetsSeen)
{
    TFetchItem I;
    I.Kind = TFetchItem::TKind::Section;
    I.Name = std::move(Name);
    I.Keyword = std::move(Keyword);
    I.SetsSeen = SetsSeen;
    return I;
}

// ENVELOPE and BODYSTRUCTURE (and so the ALL and FULL macros) are refused: no test needs them, and a
// client asking for them finds out at once.
std::vector<TFetchItem> FetchItems(const TToken& Argument)
{
    std::vector<TToken> Atoms;
    if (Argument.Kind == TToken::TKind::List)
        Atoms = Argument.Items;
    else
        Atoms.push_back(Argument);
    if (Atoms.empty())
        throw TSyntaxError{"no fetch items"};
    std::vector<TFetchItem> Items;
    for (const TToken& A : Atoms) {
        if (A.Kind != TToken::TKind::Atom)
            throw TSyntaxError{"fetch item expected"};
        const std::string U = Upper(A.Text);
        TFetchItem I;
        if (U == "UID") {
            I.Kind = TFetchItem::TKind::Uid;
        } else if (U == "FLAGS") {
            I.Kind = TFetchItem::TKind::Flags;
        } else if (U == "RFC822.SIZE") {
            I.Kind = TFetchItem::TKind::Size;
        } else if (U == "INTERNALDATE") {
            // The macro counts only when it stands alone, not inside a list. It puts in its three
            // items itself, so the push at the end of the loop is skipped.
            I.Kind = TFetchItem::TKind::InternalDate;
        } else if (U == "FAST" && Argument.Kind == TToken::TKind::Atom) {
            for (TFetchItem::TKind K : {TFetchItem::TKind::Flags, TFetchItem::TKind::InternalDate,
                                        TFetchItem::TKind::Size}) {
                Items.push_back({});
                Items.back().Kind = K;
            }
            continue;
        } else if (U == "RFC822") {
            I = Section("RFC822", "", true);
        } else if (U == "RFC822.HEADER") {
            I = Section("RFC822.HEADER", "HEADER", false);
        } else if (U == "RFC822.TEXT") {
            I = Section("RFC822.TEXT", "TEXT", true);
        } else if (StartsWith(U, "BODY[") || StartsWith(U, "BODY.PEEK[")) {
            // The parser let this atom through only with its brackets closed, so a "]" is sure to
            // be found. Taking the last one keeps a bracket inside the section part of it.
            const std::size_t Open = A.Text.find('['), Close = A.Text.rfind(']');
            const std::string Sent = A.Text.substr(Open + 1, Close - Open - 1);
            const std::string Keyword = Upper(Sent.substr(0, Sent.find(' ')));
            // The reply names the item without PEEK, with the keyword in capitals and the rest as
            // sent. "body.peek[header.fields (From)]<0.100>" becomes "BODY[HEADER.FIELDS
            // (From)]<0>", with Origin 0, Count 100 and \Seen left alone.
            I = Section("BODY[" + Keyword + Sent.substr(Keyword.size()) + "]", Keyword, !StartsWith(U, "BODY.PEEK["));
            if (Keyword == "HEADER.FIELDS" || Keyword == "HEADER.FIELDS.NOT") {
                const std::size_t ListOpen = Sent.find('('), ListClose = Sent.rfind(')');
                if (ListOpen == std::string::npos || ListClose == std::string::npos || ListClose < ListOpen)
                    throw TSyntaxError{"header field list expected"};
                const std::string_view List = std::string_view(Sent).substr(ListOpen + 1, ListClose - ListOpen - 1);
                // The names may be atoms or quoted strings, so the ordinary parser reads them from
                // the text between the parentheses.
                for (const TToken& F : TParser(List).All())
                    I.Fields.push_back(AString(F));
                if (I.Fields.empty())
                    throw TSyntaxError{"header field list expected"};
            } else if (Keyword.size() != Sent.size() || (Keyword != "" && Keyword != "HEADER" && Keyword != "TEXT")) {
                throw TSyntaxError{"unsupported section " + Sent};
            }
            const std::string Rest = A.Text.substr(Close + 1);
            if (!Rest.empty()) {
                const std::size_t Dot = Rest.find('.');
                // The tests run from left to right, and the later ones need the earlier: only with
                // "<" in front, ">" behind and a dot between are the lengths of the two number
                // pieces sure not to wrap below zero.
                if (Rest.front() != '<' || Rest.back() != '>' || Dot == std::string::npos
                    || !ParseNumber(Rest.substr(1, Dot - 1), 0xffffffffu, I.Origin)
                    || !ParseNumber(Rest.substr(Dot + 1, Rest.size() - Dot - 2), 0xffffffffu, I.Count)
                    || I.Count == 0)
                    throw TSyntaxError{"bad range"};
                I.Ranged = true;
                // The reply gives the origin alone, not the count; the client learns the real
                // length from the literal, which may be shorter than it asked for.
                I.Name += "<" + std::to_string(I.Origin) + ">";
            }
        } else {
            throw TSyntaxError{"unsupported fetch item " + A.Text};
        }
        Items.push_back(std::move(I));
    }
    return Items;
}

// Picks the text by keyword first and cuts the range from it afterwards, so offsets count within
// the section and not within the whole message.
std::string SectionText(const TScriptedImapMessage& M, const TFetchItem& I)
{
    std::string Text;
    if (I.Keyword.empty())
        Text = FullMessage(M);
    else if (I.Keyword == "HEADER")
        Text = HeaderBlock(M.Header) + "\r\n";
    else if (I.Keyword == "TEXT")
        Text = WithCrLf(M.Body);
    else
        Text = HeaderFields(M, I.Fields, I.Keyword == "HEADER.FIELDS.NOT");
    // Of a text of 10 bytes, the range "<8.5>" yields the last 2 and "<10.5>" an empty literal.
    // The check for an origin past the end is needed because substr throws there.
    if (I.Ranged)
        Text = I.Origin >= Text.size() ? std::string() : Text.substr(I.Origin, I.Count);
    return Text;
}

// The state of one connection, RFC 3501's not authenticated, authenticated and selected states over
// the server's live mailboxes.
class TSession {
public:
    // Both references must outlive the session; Serve makes one session for each connection. The
    // session's own fields are used by the serving thread alone and need no lock.
    TSession(TState& Server, TConnection& C) : Server(Server), C(C) {}

    // The mode that was in force when STARTTLS was accepted; meaningful once Run has returned
    // TAfter::Tls.
    TStartTlsHandshake StartTls() const { return TlsMode; }

    // Sends the first line of the connection, or the fault armed for "GREETING". After NO, BAD or
    // a junk line the session still goes on to read commands, so a test sees what the client does
    // next.
    TAfter Greet(std::optional<TImapFault> Fault)
    {
        // The line is put together under the lock but sent after its release, so a slow client
        // cannot block the test's own calls.
        std::string Line;
        {
            std::lock_guard Lock(Server.Mutex);
            Line = Server.Greeting.empty() ? "* OK [CAPABILITY " + Joined(Server.CapabilitiesBefore()) + "] ready"
                                           : Server.Greeting;
        }
        if (Fault) {
            switch (*Fault) {
            case TImapFault::No: return Send("* " + Server.NoLine("GREETING") + "\r\n");
            case TImapFault::Bad: return Send("* BAD failure\r\n");
            case TImapFault::Drop: return TAfter::Close;
            case TImapFault::Stall: return TAfter::Hold;
            case TImapFault::Bye: Send("* BYE going away\r\n"); return TAfter::Close;
            // The junk line comes first and the proper greeting follows, as the switch is left and
            // not the method.
            case TImapFault::Garbage:
                if (Send("HELLO?\r\n") == TAfter::Close)
                    return TAfter::Close;
                break;
            // SetFault refuses these two for "GREETING", so they only complete the switch.
            case TImapFault::HugeLiteral:
            case TImapFault::ExpungeFirst: break;
            }
        }
        // Such a greeting means that the client need not log in, so the commands for a logged-in
        // session are open at once and LOGIN is refused.
        if (StartsWith(Line, "* PREAUTH"))
            LoggedIn = true;
        const TAfter After = Send(Line + "\r\n");
        return StartsWith(Line, "* BYE") ? TAfter::Close : After;
    }

    // Takes one command from its text to the sent answer and tells Serve what comes next. The
    // order is fixed on purpose: parse, record, fault, syntax error, execution.
    TAfter Run(const TCommand& Command)
    {
        Tag = Command.Tag;
        std::string Word, Name;
        std::vector<TToken> Args;
        std::optional<std::string> Syntax;
        std::size_t Rest = Command.Raw.find(' ');
        Word = Command.Raw.substr(0, Rest);
        Name = Upper(Word);
        // The two words of a UID command make one name. For "uid fetch 1:* FLAGS" the blanks are
        // at 3 and 9, so the second word has 9 - 3 - 1 = 5 letters, Name is "UID FETCH" and the
        // arguments begin after position 9.
        if (Name == "UID" && Rest != std::string::npos) {
            const std::size_t Second = Command.Raw.find(' ', Rest + 1);
            Word = Command.Raw.substr(0, Second);
            const std::size_t Length = Second == std::string::npos ? Second : Second - Rest - 1;
            Name = "UID " + Upper(Command.Raw.substr(Rest + 1, Length));
            Rest = Second;
        }
        // A syntax error is kept for later and not answered here, so a malformed command is still
        // recorded and still meets its fault.
        try {
            if (Rest != std::string::npos)
                Args = TParser(std::string_view(Command.Raw).substr(Rest + 1)).All();
        } catch (const TSyntaxError& E) {
            Syntax = E.What;
        }
        // Recorded before anything is sent, so a test that has seen the client get its answer
        // finds the command in Commands(), and so does one whose fault drops the connection.
        Server.Record(Masked(Command, Word, Name, Args, Syntax.has_value()));

        const std::optional<TImapFault> Fault = IsFaultCommand(Name) ? Server.TakeFault(Name) : std::nullopt;
        if (Fault) {
            switch (*Fault) {
            case TImapFault::No: return Answer(Tagged(Server.NoLine(Name)));
            case TImapFault::Bad: return Answer(Bad("failure"));
            case TImapFault::Drop: return TAfter::Close;
            case TImapFault::Stall: return TAfter::Hold;
            case TImapFault::Bye:
                // For a FETCH the fault is handed on to Fetch, which sends the first message
                // before the BYE; a client is thus cut off in the middle of a result. Other
                // commands get the BYE in place of an answer.
                if (Name == "FETCH" || Name == "UID FETCH")
                    break;
                Send("* BYE going away\r\n");
                return TAfter::Close;
            case TImapFault::Garbage:
                if (Send("HELLO?\r\n") == TAfter::Close)
                    return TAfter::Close;
                break;
            // Both need the mailbox, so Execute passes them to Fetch.
            case TImapFault::HugeLiteral:
            case TImapFault::ExpungeFirst: break;
            }
        }
        if (Syntax)
            return Answer(Bad("Syntax error: " + *Syntax));
        // Commands check their arguments while they run and may throw with Mutex held; the lock
        // guards release it on the way here, before Answer needs it again in Update.
        try {
            return Answer(Execute(Name, Args, Fault));
        } catch (const TSyntaxError& E) {
            return Answer(Bad("Syntax error: " + E.What));
        }
    }

    // A NewMail of the test, told to a session that has INBOX selected.
    TAfter Announce() { return Send(Update()); }

    // Held to RFC 3501: every change of the mailbox a session has selected, which it did not cause
    // itself, is told as EXISTS before the next tagged answer (or at once when it waits).
    std::string Update()
    {
        // Compares the live mailbox with what the client was last told: with Known at 3 and 4
        // messages there, it gives "* 4 EXISTS" and sets Known to 4. Only growth is told. It locks
        // Mutex itself, so it must be called after a command has let go of it.
        std::lock_guard Lock(Server.Mutex);
        const TMailbox* B = Selected ? Server.Find(*Selected) : nullptr;
        if (!B || B->Messages.size() <= Known)
            return {};
        Known = B->Messages.size();
        return "* " + std::to_string(Known) + " EXISTS\r\n";
    }

private:
    TState& Server;
    TConnection& C;
    std::string Tag;
    bool LoggedIn = false;
    // The mailbox's name and not a pointer: the lock is released between commands, and a mailbox
    // added meanwhile may move the others in memory. Box() looks it up anew each time.
    std::optional<std::string> Selected;
    bool ReadOnly = false;
    std::size_t Known = 0;  // messages of the selected mailbox the client knows of
    TStartTlsHandshake TlsMode = TStartTlsHandshake::None;

    TAfter Send(const std::string& Bytes) { return C.Send(Bytes) ? TAfter::Continue : TAfter::Close; }

    // Messages the client was told are expunged. A test's SetMessages may have taken them away before.
    void Forget(std::size_t Count) { Known -= std::min(Known, Count); }

    // Sends everything in one piece: the untagged lines, then news of new messages, then the
    // tagged line. An empty Tagged means that no completion is sent, as before a Hold or a close,
    // and then Update is left out too.
    TAfter Answer(const TAnswer& A)
    {
        std::string Out = A.Untagged;
        if (!A.Tagged.empty())
            Out += Update() + Tag + " " + A.Tagged + "\r\n";
        if (!Out.empty() && !C.Send(Out))
            return TAfter::Close;
        return A.After;
    }

    // What goes on record for a command. "LOGIN user pass" becomes "LOGIN user ***", and
    // AUTHENTICATE keeps its mechanism, with "***" only if an initial response came, so a test can
    // tell the two forms apart. If the arguments could not be parsed they are all hidden, since it
    // is unclear which one is the secret.
    static std::string Masked(const TCommand& Command, const std::string& Word, const std::string& Name,
                              const std::vector<TToken>& Args, bool Broken)
    {
        if (Name == "LOGIN")
            return Word + (!Broken && !Args.empty() ? " " + Args[0].Shown : "") + " ***";
        if (Name == "AUTHENTICATE")
            return Word + (!Broken && !Args.empty() ? " " + Args[0].Shown : "")
                + (Args.size() > 1 || Broken ? " ***" : "");
        return Command.Shown;
    }

    // Whether the capability is in the list for the session's present state. It locks Mutex, so
    // commands that need an answer from it ask before they take the lock.
    bool Offers(std::string_view Capability) const
    {
        std::lock_guard Lock(Server.Mutex);
        return Has(LoggedIn ? Server.After : Server.CapabilitiesBefore(), Capability);
    }

    // Finds the command and checks the session's state, in steps: commands open in any state, the
    // logins, unknown names, not logged in, extensions not offered, no mailbox selected. A client
    // gets the first refusal that applies.
    TAnswer Execute(const std::string& Name, const std::vector<TToken>& Args, std::optional<TImapFault> Fault)
    {
        if (Name == "CAPABILITY")
            return Capability();
        if (Name == "NOOP")
            return Tagged("OK NOOP completed.");
        if (Name == "LOGOUT")
            return {"* BYE Logging out\r\n", "OK Logout completed.", TAfter::Close};
        if (Name == "ID")
            return Offers("ID") ? TAnswer{"* ID NIL\r\n", "OK ID completed."} : Bad("Unknown command");
        if (Name == "STARTTLS")
            return StartTlsCommand();
        if (Name == "LOGIN" || Name == "AUTHENTICATE") {
            if (LoggedIn)
                return Bad("Already logged in");
            return Name == "LOGIN" ? Login(Args) : Authenticate(Args);
        }

        static const std::string_view Authenticated[] = {"SELECT", "EXAMINE", "LIST", "STATUS", "CREATE", "IDLE"};
        static const std::string_view InMailbox[] = {"UID SEARCH", "UID FETCH", "UID MOVE", "UID COPY",
                                                     "UID STORE",  "UID EXPUNGE", "SEARCH", "FETCH",
                                                     "MOVE",       "COPY",        "STORE",  "EXPUNGE",
                                                     "CLOSE"};
        const bool NeedsMailbox = std::find(std::begin(InMailbox), std::end(InMailbox), Name) != std::end(InMailbox);
        if (!NeedsMailbox
            && std::find(std::begin(Authenticated), std::end(Authenticated), Name) == std::end(Authenticated))
            return Bad("Unknown command");
        if (!LoggedIn)
            return Bad("Not logged in");
        // An extension's commands exist only if the list after login names it, so a test that
        // leaves out MOVE gets a server that does not know MOVE or UID MOVE. Both end in the same
        // word, hence the test on the ending.
        if ((Name.ends_with("MOVE") && !Offers("MOVE")) || (Name == "UID EXPUNGE" && !Offers("UIDPLUS"))
            || (Name == "IDLE" && !Offers("IDLE")))
            return Bad("Unknown command");
        if (NeedsMailbox && !Selected)
            return Bad("No mailbox selected");

        // From here on "UID FETCH" and "FETCH" share one method, told apart by this flag: it
        // decides whether sets hold UIDs or message numbers.
        const bool Uid = Name.starts_with("UID ");
        const std::string Verb = Uid ? Name.substr(4) : Name;
        if (Verb == "SELECT" || Verb == "EXAMINE")
            return Select(Args, Verb == "EXAMINE");
        if (Verb == "LIST")
            return List(Args);
        if (Verb == "STATUS")
            return Status(Args);
        if (Verb == "CREATE")
            return Create(Args);
        if (Verb == "IDLE")
            return Idle();
        if (Verb == "SEARCH")
            return Search(Args, Uid);
        if (Verb == "FETCH")
            return Fetch(Args, Uid, Fault);
        if (Verb == "STORE")
            return Store(Args, Uid);
        if (Verb == "COPY" || Verb == "MOVE")
            return CopyOrMove(Args, Uid, Verb == "MOVE");
        if (Verb == "EXPUNGE")
            return Expunge(Args, Uid, false);
        // Only CLOSE is left here, since names outside the two tables were refused above.
        return Expunge(Args, false, true);
    }

    TAnswer Capability() const
    {
        std::lock_guard Lock(Server.Mutex);
        return {"* CAPABILITY " + Joined(LoggedIn ? Server.After : Server.CapabilitiesBefore()) + "\r\n",
                "OK Capability completed."};
    }

    TAnswer StartTlsCommand()
    {
        // Read once and kept in TlsMode, so the handshake follows the mode this STARTTLS was
        // accepted under even if the test changes it a moment later.
        TStartTlsHandshake Mode;
        {
            std::lock_guard Lock(Server.Mutex);
            Mode = Server.StartTls;
        }
        if (Mode == TStartTlsHandshake::None)
            return Bad("Unknown command");
        // RFC 3501 allows STARTTLS only before authentication.
        if (LoggedIn)
            return Bad("Already logged in");
        TlsMode = Mode;
        return {{}, "OK Begin TLS negotiation now", TAfter::Tls};
    }

    TAnswer Login(const std::vector<TToken>& Args)
    {
        if (Args.size() != 2)
            throw TSyntaxError{"LOGIN takes a user name and a password"};
        const std::string User = AString(Args[0]), Password = AString(Args[1]);
        // Asked before the lock is taken below, because Offers takes it too. The refusal comes
        // before the password is looked at, so right credentials do not help either.
        if (Offers("LOGINDISABLED"))
            return Tagged("NO [PRIVACYREQUIRED] LOGIN is disabled");
        std::lock_guard Lock(Server.Mutex);
        if (User != Server.User || Password != Server.Password)
            return Tagged(std::string(WrongCredentials));
        LoggedIn = true;
        return Tagged("OK Logged in");
    }

    // A line of the client inside an AUTHENTICATE; nullopt when the connection ended.
    std::optional<std::string> ClientResponse()
    {
        std::string L;
        const TConnection::TRead Got = C.ReadLine(L);
        if (Got == TConnection::TRead::Overlong)
            Server.Record("<overlong line>");
        if (Got != TConnection::TRead::Line)
            return std::nullopt;
        // An empty line and the cancelling "*" hold no secret and are recorded as they are;
        // anything else may carry a password or a token.
        Server.Record(L.empty() || L == "*" ? L : "***");
        return L;
    }

    TAnswer Authenticate(const std::vector<TToken>& Args)
    {
        if (Args.empty() || Args.size() > 2 || Args[0].Kind != TToken::TKind::Atom)
            throw TSyntaxError{"AUTHENTICATE takes a mechanism and an initial response"};
        const std::string Mechanism = Upper(Args[0].Text);
        // The mechanism must be both announced and known here. A test may announce another one to
        // see how the client chooses, but using it gets a NO.
        if (!Offers("AUTH=" + Mechanism)
            || (Mechanism != "PLAIN" && Mechanism != "XOAUTH2" && Mechanism != "OAUTHBEARER"))
            return Tagged("NO Unsupported authentication mechanism.");
        std::string Encoded;
        if (Args.size() == 2) {
            // Without the capability the client has to wait for the "+" first, so a response sent
            // along with the command is an error.
            if (!Offers("SASL-IR"))
                return Bad("Initial response without SASL-IR");
            Encoded = AString(Args[1]);
            // RFC 4959: "=" is an initial response of no bytes, not a missing one.
            if (Encoded == "=")
                Encoded.clear();
        } else {
            if (!C.Send("+ \r\n"))
                return {{}, {}, TAfter::Close};
            std::optional<std::string> Line = ClientResponse();
            if (!Line)
                return {{}, {}, TAfter::Close};
            // The client's way of giving up the exchange; it is checked before decoding, as "*" is
            // not base64.
            if (*Line == "*")
                return Bad("Authentication aborted");
            Encoded = *Line;
        }
        const std::optional<std::string> Data = FromBase64(Encoded);
        if (!Data)
            return Bad("Invalid base64 data");

        bool Good = false;
        std::string Error;
        {
            std::lock_guard Lock(Server.Mutex);
            if (Mechanism == "PLAIN") {
                // PLAIN is three fields with NUL between them: the identity to act as, the user
                // and the password. NUL "user" NUL "pass" splits into "", "user" and "pass" and
                // fits the default credentials. The first field may be empty or repeat the user.
                const std::vector<std::string> P = Split(*Data, '\0');
                Good = P.size() == 3 && (P[0].empty() || P[0] == P[1]) && P[1] == Server.User
                    && P[2] == Server.Password;
            } else {
                Good = TokenMatches(Mechanism, *Data);
                // Set whether or not the token is right, and used only on failure. PLAIN leaves it
                // empty and so goes straight to the NO, without a challenge.
                Error = Mechanism == "XOAUTH2"
                    ? "{\"status\":\"400\",\"schemes\":\"Bearer\",\"scope\":\"https://mail.google.com/\"}"
                    : "{\"status\":\"invalid_token\",\"scope\":\"mail\"}";
            }
        }
        if (Good) {
            LoggedIn = true;
            return Tagged("OK Logged in");
        }
        if (!Error.empty()) {
            // RFC 7628 (and Gmail's XOAUTH2 alike): the error comes as a challenge, and the server waits
            // for the client's dummy answer before it says NO.
            if (!C.Send("+ " + Base64(Error) + "\r\n"))
                return {{}, {}, TAfter::Close};
            std::optional<std::string> Line = ClientResponse();
            if (!Line)
                return {{}, {}, TAfter::Close};
            if (*Line == "*")
                return Bad("Authentication aborted");
        }
        return Tagged(std::string(WrongCredentials));
    }

    // Under Mutex. XOAUTH2: "user=U^Aauth=Bearer T^A^A"; OAUTHBEARER (RFC 7628): "n,a=U,^Aauth=Bearer T^A^A",
    // where the user may be left out.
    bool TokenMatches(const std::string& Mechanism, const std::string& Data) const
    {
        // "user=U^Aauth=Bearer T^A^A" splits into "user=U", "auth=Bearer T" and two empty pieces,
        // which fit no branch and are passed over.
        const std::vector<std::string> Pieces = Split(Data, '\x01');
        std::optional<std::string> User, Token;
        for (std::size_t I = 0; I < Pieces.size(); ++I) {
            const std::string& P = Pieces[I];
            if (I == 0 && Mechanism == "OAUTHBEARER") {
                // The first piece of OAUTHBEARER has parts of its own: "n,a=U," gives "n", "a=U"
                // and "", while "n,," names no user and leaves User unset.
                const std::vector<std::string> Gs2 = Split(P, ',');
                if (Gs2.size() < 2 || (Gs2[0] != "n" && Gs2[0] != "y"))
                    return false;
                if (Gs2[1].starts_with("a="))
                    User = Gs2[1].substr(2);
            } else if (P.starts_with("user=") && Mechanism == "XOAUTH2") {
                User = P.substr(5);
            } else if (P.starts_with("auth=") && StartsWith(P.substr(5), "Bearer ")) {
                // Skips "auth=" with its 5 characters and "Bearer " with its 7. The word Bearer is
                // taken in any case, the token exactly.
                Token = P.substr(12);
            }
        }
        if (!Token || (!User && Mechanism == "XOAUTH2"))
            return false;
        // With a user given, name and token must belong together; without one, it is enough that
        // some user has this token.
        return std::any_of(Server.Tokens.begin(), Server.Tokens.end(), [&](const auto& Entry) {
            return Entry.second == *Token && (!User || Entry.first == *User);
        });
    }

    TAnswer Select(const std::vector<TToken>& Args, bool Examine)
    {
        if (Args.size() != 1)
            throw TSyntaxError{"one mailbox name expected"};
        const std::string Name = AString(Args[0]);
        // The old mailbox is left even if the new one turns out not to exist, as IMAP has it:
        // after a failed SELECT no mailbox is selected.
        Selected.reset();
        std::lock_guard Lock(Server.Mutex);
        const TMailbox* B = Server.Find(Name);
        if (!B)
            return Tagged("NO [NONEXISTENT] Mailbox doesn't exist: " + Name);
        Selected = B->Name;
        ReadOnly = Examine;
        // Set under the same lock as the EXISTS line below it, so mail that arrives after this
        // moment counts as news and Update tells it.
        Known = B->Messages.size();
        std::string U = "* FLAGS " + std::string(SystemFlags) + "\r\n"
            + "* OK [PERMANENTFLAGS " + (Examine ? "()" : "(\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)")
            + "] Flags permitted.\r\n"
            + "* " + std::to_string(Known) + " EXISTS\r\n"
            + "* 0 RECENT\r\n";
        // This UNSEEN is the number of the first unread message, not a count; if all are read, the
        // line is left out.
        for (std::size_t I = 0; I < B->Messages.size(); ++I) {
            if (!HasFlag(B->Messages[I], "\\Seen")) {
                U += "* OK [UNSEEN " + std::to_string(I + 1) + "] First unseen.\r\n";
                break;
            }
        }
        U += "* OK [UIDVALIDITY " + std::to_string(B->UidValidity) + "] UIDs valid\r\n"
             "* OK [UIDNEXT " + std::to_string(B->UidNext) + "] Predicted next UID\r\n";
        return {U, Examine ? "OK [READ-ONLY] Examine completed." : "OK [READ-WRITE] Select completed."};
    }

    // LIST reference pattern, with RFC 5258's selection options before and RETURN options after, of
    // which RFC 6154's SPECIAL-USE is the one that matters; the others are taken and ignored.
    TAnswer List(std::vector<TToken> Args)
    {
        // Asked once, before Mutex is taken further down.
        const bool SpecialUse = Offers("SPECIAL-USE");
        bool OnlySpecialUse = false;
        if (!Args.empty() && Args[0].Kind == TToken::TKind::List) {
            for (const TToken& O : Args[0].Items) {
                if (SameText(O.Text, "SPECIAL-USE")) {
                    if (!SpecialUse)
                        return Bad("SPECIAL-USE is not supported");
                    OnlySpecialUse = true;
                }
            }
            Args.erase(Args.begin());
        }
        // The return options are checked and then dropped, since the attributes are shown whenever
        // the capability is offered. What is left must be the reference and the pattern.
        if (Args.size() == 4 && SameText(Args[2].Text, "RETURN") && Args[3].Kind == TToken::TKind::List) {
            for (const TToken& O : Args[3].Items) {
                if (SameText(O.Text, "SPECIAL-USE") && !SpecialUse)
                    return Bad("SPECIAL-USE is not supported");
            }
            Args.resize(2);
        }
        if (Args.size() != 2)
            throw TSyntaxError{"LIST takes a reference and a pattern"};
        // The reference is simply put before each pattern, so reference "Mail/" and pattern "%"
        // are matched as "Mail/%".
        const std::string Reference = AString(Args[0]);
        std::vector<std::string> Patterns;
        if (Args[1].Kind == TToken::TKind::List) {
            for (const TToken& P : Args[1].Items)
                Patterns.push_back(Reference + AString(P));
        } else {
            Patterns.push_back(Reference + AString(Args[1]));
        }

        std::string U;
        // An empty pattern asks only for the delimiter. The loop below adds nothing then, as no
        // mailbox has an empty name.
        if (Patterns.size() == 1 && Patterns[0].empty())
            U = "* LIST (\\Noselect) \"/\" \"\"\r\n";
        std::lock_guard Lock(Server.Mutex);
        for (const TMailbox& B : Server.Boxes) {
            const bool Inbox = &B == &Server.Boxes.front();
            // Names are matched with their case, except INBOX, which a pattern in lower case finds
            // too: "inb*" is tried again as "INB*".
            const bool Match = std::any_of(Patterns.begin(), Patterns.end(), [&](const std::string& P) {
                return Matches(P, B.Name) || (Inbox && Matches(Upper(P), "INBOX"));
            });
            std::vector<std::string> Shown;
            bool Special = false;
            // If SPECIAL-USE is not offered, the special-use marks are left out of the reply, so a
            // client cannot find the junk folder by its mark. Other attributes are shown either
            // way.
            for (const std::string& A : B.Attributes) {
                const bool IsSpecial = std::find(std::begin(SpecialUseAttributes), std::end(SpecialUseAttributes),
                                                 Upper(A)) != std::end(SpecialUseAttributes);
                Special = Special || IsSpecial;
                if (!IsSpecial || SpecialUse)
                    Shown.push_back(A);
            }
            if (Match && (!OnlySpecialUse || Special))
                U += "* LIST (" + Joined(Shown) + ") \"/\" " + Quoted(B.Name) + "\r\n";
        }
        return {U, "OK List completed."};
    }

    TAnswer Status(const std::vector<TToken>& Args)
    {
        if (Args.size() != 2 || Args[1].Kind != TToken::TKind::List || Args[1].Items.empty())
            throw TSyntaxError{"STATUS takes a mailbox and a list of items"};
        const std::string Name = AString(Args[0]);
        std::lock_guard Lock(Server.Mutex);
        const TMailbox* B = Server.Find(Name);
        if (!B)
            return Tagged("NO [NONEXISTENT] Mailbox doesn't exist: " + Name);
        std::string Items;
        for (const TToken& I : Args[1].Items) {
            const std::string U = Upper(I.Text);
            // RECENT passes through the chain with this 0; an unknown item throws. UNSEEN is the
            // number of unread messages here, unlike the one in a SELECT reply.
            std::size_t Value = 0;
            if (U == "MESSAGES")
                Value = B->Messages.size();
            else if (U == "UIDNEXT")
                Value = B->UidNext;
            else if (U == "UIDVALIDITY")
                Value = B->UidValidity;
            else if (U == "UNSEEN")
                Value = static_cast<std::size_t>(std::count_if(B->Messages.begin(), B->Messages.end(),
                    [](const TScriptedImapMessage& M) { return !HasFlag(M, "\\Seen"); }));
            else if (U != "RECENT")
                throw TSyntaxError{"unknown status item " + I.Text};
            Items += (Items.empty() ? "" : " ") + U + " " + std::to_string(Value);
        }
        return {"* STATUS " + Quoted(B->Name) + " (" + Items + ")\r\n", "OK Status completed."};
    }

    TAnswer Create(const std::vector<TToken>& Args)
    {
        if (Args.size() != 1)
            throw TSyntaxError{"one mailbox name expected"};
        std::string Name = AString(Args[0]);
        // A trailing delimiter only announces that folders will be made below: "Work/" creates
        // "Work". Parents of a nested name are not created along with it.
        if (!Name.empty() && Name.back() == '/')
            Name.pop_back();
        if (Name.empty())
            throw TSyntaxError{"empty mailbox name"};
        std::lock_guard Lock(Server.Mutex);
        if (Server.Find(Name))
            return Tagged("NO [ALREADYEXISTS] Mailbox already exists");
        Server.Boxes.push_back({Name, {}, {}, Server.NextUidValidity++, 1});
        return Tagged("OK Create completed.");
    }

    TAnswer Idle()
    {
        // Announcing right after the "+" covers mail that arrived between the last answer and the
        // IDLE; otherwise the client would not hear of it until something else came.
        if (!C.Send("+ idling\r\n") || Announce() == TAfter::Close)
            return {{}, {}, TAfter::Close};
        for (;;) {
            std::string L;
            switch (C.ReadLine(L, true)) {
            case TConnection::TRead::NewMail:
                if (Announce() == TAfter::Close)
                    return {{}, {}, TAfter::Close};
                continue;
            case TConnection::TRead::Line:
                Server.Record(L);
                // Any line ends the IDLE, and only DONE, in any case, ends it well. Another line
                // is used up by the BAD and is not run as a command.
                return SameText(L, "DONE") ? Tagged("OK Idle completed.") : Bad("Expected DONE");
            case TConnection::TRead::Overlong: Server.Record("<overlong line>"); return {{}, {}, TAfter::Close};
            case TConnection::TRead::TlsRecord:
            case TConnection::TRead::Closed: return {{}, {}, TAfter::Close};
            }
        }
    }

    // Under Mutex.
    TMailbox& Box()
    {
        // Looked up by name on each call. The reference may be used only as long as the caller
        // holds Mutex.
        TMailbox* B = Server.Find(*Selected);
        if (!B)
            throw TSyntaxError{"the selected mailbox is gone"};
        return *B;
    }

    // Turns a set into indexes of B and a bad set into a syntax error, which Run answers with BAD.
    // An empty result is not an error; callers decide what it means.
    std::vector<std::size_t> Messages(const TMailbox& B, const TToken& Set, bool Uid, bool Lenient = false) const
    {
        if (Set.Kind != TToken::TKind::Atom)
            throw TSyntaxError{"sequence set expected"};
        std::optional<std::vector<std::size_t>> Indexes = Resolve(Set.Text, B.Messages, Uid, Lenient);
        if (!Indexes)
            throw TSyntaxError{"invalid sequence set " + Set.Text};
        return *Indexes;
    }

    // Under Mutex. Which messages of the selected mailbox the keys from Args[At] on match, all of them.
    std::vector<bool> SearchKeys(const std::vector<TToken>& Args, std::size_t& At, std::size_t Depth, bool One)
    {
        const TMailbox& B = Box();
        // Starts with all messages, and each key takes away those it does not fit, so keys in a
        // row are joined by "and". With One set, a single key is read and returned, which is how
        // NOT and OR fetch their operands.
        std::vector<bool> Result(B.Messages.size(), true);
        while (At < Args.size()) {
            if (Depth > MaxNesting)
                throw TSyntaxError{"nested too deep"};
            // At is shared with the nested calls, so an operand uses up its own arguments. In "NOT
            // SEEN DELETED" the NOT takes SEEN, and DELETED then narrows the result to messages
            // that are unread and deleted.
            const TToken& T = Args[At++];
            std::vector<bool> Hit(B.Messages.size(), false);
            const std::string U = Upper(T.Text);
            const auto Flagged = [&](std::string_view Flag, bool Want) {
                for (std::size_t I = 0; I < B.Messages.size(); ++I)
                    Hit[I] = HasFlag(B.Messages[I], Flag) == Want;
            };
            if (T.Kind == TToken::TKind::List) {
                // A list has arguments of its own, so it gets its own position and is read to its
                // end.
                std::size_t Inner = 0;
                Hit = SearchKeys(T.Items, Inner, Depth + 1, false);
            } else if (U == "ALL") {
                Hit.assign(Hit.size(), true);
            } else if (U == "NOT" || U == "OR") {
                std::vector<bool> First = SearchKeys(Args, At, Depth + 1, true);
                std::vector<bool> Second = U == "OR" ? SearchKeys(Args, At, Depth + 1, true) : First;
                for (std::size_t I = 0; I < Hit.size(); ++I)
                    Hit[I] = U == "OR" ? First[I] || Second[I] : !First[I];
            } else if (U == "UID") {
                if (At == Args.size())
                    throw TSyntaxError{"UID takes a set"};
                for (std::size_t I : Messages(B, Args[At++], true, true))
                    Hit[I] = true;
            } else if (!U.empty() && (std::isdigit(static_cast<unsigned char>(U[0])) || U[0] == '*')) {
                for (std::size_t I : Messages(B, T, false, true))
                    Hit[I] = true;
            } else if (U == "SEEN" || U == "UNSEEN") {
                Flagged("\\Seen", U == "SEEN");
            } else if (U == "DELETED" || U == "UNDELETED") {
                Flagged("\\Deleted", U == "DELETED");
            } else if (U == "FLAGGED" || U == "UNFLAGGED") {
                Flagged("\\Flagged", U == "FLAGGED");
            } else if (U == "ANSWERED" || U == "UNANSWERED") {
                Flagged("\\Answered", U == "ANSWERED");
            } else if (U == "DRAFT" || U == "UNDRAFT") {
                Flagged("\\Draft", U == "DRAFT");
            } else {
                throw TSyntaxError{"unsupported search key " + T.Text};
            }
            for (std::size_t I = 0; I < Result.size(); ++I)
                Result[I] = Result[I] && Hit[I];
            if (One)
                return Result;
        }
        // Reached when an operand was wanted but the arguments had run out, as in a lone "NOT".
        if (One)
            throw TSyntaxError{"search key expected"};
        return Result;
    }

    TAnswer Search(const std::vector<TToken>& Args, bool Uid)
    {
        std::size_t At = 0;
        if (Args.size() >= 2 && SameText(Args[0].Text, "CHARSET")) {
            const std::string Charset = Upper(AString(Args[1]));
            if (Charset != "US-ASCII" && Charset != "UTF-8")
                return Tagged("NO [BADCHARSET (US-ASCII UTF-8)] Unsupported charset");
            At = 2;
        }
        // Has to be checked here: without keys SearchKeys would take nothing away and all messages
        // would match.
        if (At == Args.size())
            throw TSyntaxError{"search key expected"};
        std::lock_guard Lock(Server.Mutex);
        const std::vector<bool> Hit = SearchKeys(Args, At, 0, false);
        std::string U = "* SEARCH";
        // Without a hit the reply is still sent, as "* SEARCH" with no numbers, so the client can
        // tell an empty result from a missing one.
        for (std::size_t I = 0; I < Hit.size(); ++I) {
            if (Hit[I])
                U += " " + std::to_string(Uid ? Box().Messages[I].Uid : I + 1);
        }
        return {U + "\r\n", "OK Search completed."};
    }

    // Under Mutex. One FETCH response; fetching a body without PEEK sets \Seen first, and the response
    // then tells the new flags even when they were not asked for, as RFC 3501 wants.
    std::string FetchResponse(TMailbox& B, std::size_t Index, const std::vector<TFetchItem>& Items, bool Uid)
    {
        TScriptedImapMessage& M = B.Messages[Index];
        // True only if this response is what marks the message as read. In a mailbox opened with
        // EXAMINE the flags stay as they are.
        const bool Seen = !ReadOnly && !HasFlag(M, "\\Seen")
            && std::any_of(Items.begin(), Items.end(), [](const TFetchItem& I) { return I.SetsSeen; });
        if (Seen)
            M.Flags.push_back("\\Seen");
        bool FlagsShown = false, UidShown = false;
        std::string Out;
        const auto Add = [&](const std::string& Item) { Out += (Out.empty() ? "" : " ") + Item; };
        const auto IsUid = [](const TFetchItem& I) { return I.Kind == TFetchItem::TKind::Uid; };
        // A UID command's response must name the UID even if the client did not ask for it.
        // UidShown keeps it from coming twice.
        if (Uid && std::none_of(Items.begin(), Items.end(), IsUid)) {
            Add("UID " + std::to_string(M.Uid));
            UidShown = true;
        }
        for (const TFetchItem& I : Items) {
            switch (I.Kind) {
            case TFetchItem::TKind::Uid:
                if (!UidShown)
                    Add("UID " + std::to_string(M.Uid));
                UidShown = true;
                break;
            case TFetchItem::TKind::Flags:
                if (!FlagsShown)
                    Add("FLAGS " + FlagList(M));
                FlagsShown = true;
                break;
            case TFetchItem::TKind::Size: Add("RFC822.SIZE " + std::to_string(FullMessage(M).size())); break;
            case TFetchItem::TKind::InternalDate: Add("INTERNALDATE \"01-Jan-2024 00:00:00 +0000\""); break;
            case TFetchItem::TKind::Section: {
                const std::string Text = SectionText(M, I);
                // The size is that of the bytes sent, after any range was cut, and it must match
                // them exactly: the client counts them to find where the response goes on.
                Add(I.Name + " {" + std::to_string(Text.size()) + "}\r\n" + Text);
                break;
            }
            }
        }
        if (Seen && !FlagsShown)
            Add("FLAGS " + FlagList(M));
        return "* " + std::to_string(Index + 1) + " FETCH (" + Out + ")\r\n";
    }

    TAnswer Fetch(const std::vector<TToken>& Args, bool Uid, std::optional<TImapFault> Fault)
    {
        if (Args.size() != 2)
            throw TSyntaxError{"FETCH takes a set and items"};
        // Parsed before the lock and before the fault is played, so a wrong item gets a plain BAD
        // and changes no mailbox.
        const std::vector<TFetchItem> Items = FetchItems(Args[1]);
        std::lock_guard Lock(Server.Mutex);
        TMailbox& B = Box();
        std::vector<std::size_t> Indexes = Messages(B, Args[0], Uid);
        std::string U;
        if (Fault == TImapFault::ExpungeFirst && !Indexes.empty()) {
            // Another client's EXPUNGE, told in the middle of a UID command as RFC 3501 allows.
            B.Messages.erase(B.Messages.begin() + static_cast<long>(Indexes.front()));
            Forget(1);
            U = "* " + std::to_string(Indexes.front() + 1) + " EXPUNGE\r\n";
            // The set is resolved again because the indexes have moved. With UIDs 10, 11 and 12
            // and "UID FETCH 10:12", the client hears "* 1 EXPUNGE", then gets UID 11 as message 1
            // and UID 12 as message 2.
            Indexes = Messages(B, Args[0], Uid);
        }
        // Announces a giant literal, sends its first bytes and goes silent. There is no tagged
        // line, and Hold keeps the connection open, so the client must give up by itself. If no
        // message matches, the FETCH is answered as usual.
        if (Fault == TImapFault::HugeLiteral && !Indexes.empty()) {
            const TScriptedImapMessage& M = B.Messages[Indexes.front()];
            const auto Body = std::find_if(Items.begin(), Items.end(),
                                           [](const TFetchItem& I) { return I.Kind == TFetchItem::TKind::Section; });
            std::string Filler;
            // Each line is 10 + 68 + 2 = 80 bytes, so 52 lines make 4160 and the resize cuts them
            // to 4096.
            while (Filler.size() < HugeLiteralSent)
                Filler += "X-Filler: " + std::string(68, 'x') + "\r\n";
            Filler.resize(HugeLiteralSent);
            U += "* " + std::to_string(Indexes.front() + 1) + " FETCH (UID " + std::to_string(M.Uid) + " "
                + (Body == Items.end() ? "BODY[]" : Body->Name) + " {" + std::string(HugeLiteralSize) + "}\r\n"
                + Filler;
            return {U, {}, TAfter::Hold};
        }
        for (std::size_t I : Indexes) {
            U += FetchResponse(B, I, Items, Uid);
            if (Fault == TImapFault::Bye)
                break;
        }
        // The client gets one complete message, the BYE and the end of the connection, but no
        // tagged line, so it must not take the fetch for finished.
        if (Fault == TImapFault::Bye)
            return {U + "* BYE going away\r\n", {}, TAfter::Close};
        return {U, "OK Fetch completed."};
    }

    TAnswer Store(const std::vector<TToken>& Args, bool Uid)
    {
        if (Args.size() < 3)
            throw TSyntaxError{"STORE takes a set, an item and flags"};
        std::string Item = Upper(Args[1].Text);
        const bool Silent = Item.ends_with(".SILENT");
        // Takes off the 7 characters of ".SILENT", so the three items are compared in one form.
        if (Silent)
            Item.resize(Item.size() - 7);
        if (Item != "FLAGS" && Item != "+FLAGS" && Item != "-FLAGS")
            throw TSyntaxError{"unknown store item " + Args[1].Text};
        std::vector<std::string> Flags;
        // The flags may come as one list or as bare words in a row, so all remaining arguments are
        // gathered.
        for (std::size_t A = 2; A < Args.size(); ++A) {
            if (Args[A].Kind == TToken::TKind::List) {
                for (const TToken& F : Args[A].Items)
                    Flags.push_back(F.Text);
            } else {
                Flags.push_back(Args[A].Text);
            }
        }
        if (ReadOnly)
            return Tagged("NO [READ-ONLY] Mailbox is read-only");
        std::lock_guard Lock(Server.Mutex);
        TMailbox& B = Box();
        std::string U;
        for (std::size_t I : Messages(B, Args[0], Uid)) {
            std::vector<std::string>& Now = B.Messages[I].Flags;
            // Replacing is done as clearing and then adding, which lets "FLAGS" and "+FLAGS" share
            // the loop. "FLAGS ()" thus removes all flags.
            if (Item == "FLAGS")
                Now.clear();
            for (const std::string& F : Flags) {
                if (Item == "-FLAGS")
                    std::erase_if(Now, [&](const std::string& X) { return SameText(X, F); });
                else if (!Has(Now, F) && !SameText(F, "\\Recent"))
                    Now.push_back(F);
            }
            if (!Silent)
                U += "* " + std::to_string(I + 1) + " FETCH ("
                    + (Uid ? "UID " + std::to_string(B.Messages[I].Uid) + " " : "") + "FLAGS "
                    + FlagList(B.Messages[I]) + ")\r\n";
        }
        return {U, "OK Store completed."};
    }

    TAnswer CopyOrMove(const std::vector<TToken>& Args, bool Uid, bool Move)
    {
        if (Args.size() != 2)
            throw TSyntaxError{"a set and a mailbox expected"};
        const std::string Target = AString(Args[1]);
        if (Move && ReadOnly)
            return Tagged("NO [READ-ONLY] Mailbox is read-only");
        // Asked before the lock, as Offers takes Mutex too.
        const bool UidPlus = Offers("UIDPLUS");
        std::lock_guard Lock(Server.Mutex);
        TMailbox& From = Box();
        const std::vector<std::size_t> Indexes = Messages(From, Args[0], Uid);
        // Looked up after the set was resolved, so a bad set gets its BAD first. TRYCREATE in the
        // answer tells the client that creating the mailbox may help.
        TMailbox* To = Server.Find(Target);
        if (!To)
            return Tagged("NO [TRYCREATE] Mailbox doesn't exist: " + Target);
        if (Indexes.empty())
            return Tagged(Move ? "OK No messages moved." : "OK No messages copied.");
        // The messages are copied out before anything is erased or added, because the target may
        // be the selected mailbox itself, and changing its list would spoil indexes and references
        // into it.
        std::vector<TScriptedImapMessage> Copies;
        std::vector<std::uint32_t> Old, New;
        for (std::size_t I : Indexes) {
            Copies.push_back(From.Messages[I]);
            std::erase_if(Copies.back().Flags, [](const std::string& F) { return SameText(F, "\\Recent"); });
            Old.push_back(From.Messages[I].Uid);
            // The copy gets the target's next UID while the original keeps its own, and both are
            // noted in the same order for COPYUID.
            New.push_back(Copies.back().Uid = To->UidNext++);
        }
        const std::string CopyUid =
            "COPYUID " + std::to_string(To->UidValidity) + " " + UidSet(Old) + " " + UidSet(New);
        std::string U;
        if (Move) {
            // A MOVE tells the new UIDs in an untagged line ahead of the EXPUNGEs, a COPY in its
            // tagged line. Without UIDPLUS neither does.
            if (UidPlus)
                U = "* OK [" + CopyUid + "] Moved UIDs.\r\n";
            // Ascending, each number as it is after the EXPUNGE before it (as Dovecot does).
            for (std::size_t N = 0; N < Indexes.size(); ++N) {
                // N messages before this one are gone already. Moving indexes 1 and 3 reports "* 2
                // EXPUNGE" and then "* 3 EXPUNGE", as the fourth message has become the third.
                const std::size_t Now = Indexes[N] - N;
                From.Messages.erase(From.Messages.begin() + static_cast<long>(Now));
                U += "* " + std::to_string(Now + 1) + " EXPUNGE\r\n";
            }
            // Lowers Known by what was just reported. If the target is the selected mailbox, the
            // appended copies then count as growth and Update tells them as EXISTS.
            Forget(Indexes.size());
        }
        To->Messages.insert(To->Messages.end(), Copies.begin(), Copies.end());
        if (Move)
            return {U, "OK Move completed."};
        return Tagged(UidPlus ? "OK [" + CopyUid + "] Copy completed." : "OK Copy completed.");
    }

    // EXPUNGE, UID EXPUNGE (RFC 4315: only the flagged ones in the set) and CLOSE (silent, and it leaves
    // the mailbox).
    TAnswer Expunge(const std::vector<TToken>& Args, bool Uid, bool Close)
    {
        if (Args.size() != (Uid ? 1u : 0u))
            throw TSyntaxError{Uid ? "UID EXPUNGE takes a set" : "no arguments expected"};
        if (ReadOnly && !Close)
            return Tagged("NO [READ-ONLY] Mailbox is read-only");
        std::lock_guard Lock(Server.Mutex);
        TMailbox& B = Box();
        // By original index: all messages for EXPUNGE and CLOSE, none at first for UID EXPUNGE,
        // whose set fills it in.
        std::vector<bool> InSet(B.Messages.size(), !Uid);
        if (Uid) {
            for (std::size_t I : Messages(B, Args[0], true))
                InSet[I] = true;
        }
        std::string U;
        std::size_t Gone = 0;
        for (std::size_t I = 0; I < InSet.size(); ++I) {
            // Where the message stands after the removals so far. If the first two of three are
            // deleted, the client hears "* 1 EXPUNGE" twice.
            const std::size_t Now = I - Gone;
            if (!InSet[I] || !HasFlag(B.Messages[Now], "\\Deleted") || (ReadOnly && Close))
                continue;
            B.Messages.erase(B.Messages.begin() + static_cast<long>(Now));
            U += "* " + std::to_string(Now + 1) + " EXPUNGE\r\n";
            ++Gone;
        }
        Forget(Gone);
        // The lines in U are dropped, as CLOSE does not report what it removes. A mailbox opened
        // read-only loses nothing in the loop above but is left all the same.
        if (Close) {
            Selected.reset();
            return Tagged("OK Close completed.");
        }
        return {U, "OK Expunge completed."};
    }
};

// A line that arrives where no command is read, recorded as a command would be: a client that sends
// its password in the clear after a failed STARTTLS must be on record without it.
std::string Unread(const std::string& Line)
{
    // The tag is cut off as for a normal command: "a1 LOGIN user pass" is recorded as "LOGIN user
    // ***". Words are split at blanks only and not parsed, which is enough to keep the name and
    // hide the rest.
    const std::size_t Space = Line.find(' ');
    if (Space == std::string::npos)
        return Line;
    const std::string Rest = Line.substr(Space + 1);
    const std::vector<std::string> Words = Split(Rest, ' ');
    const std::string Name = Upper(Words[0]);
    if ((Name == "LOGIN" || Name == "AUTHENTICATE") && Words.size() > 2)
        return Words[0] + " " + Words[1] + " ***";
    return Rest;
}

// Keeps the connection open without answering: reads (and records) whatever the client still sends
// until it closes or the server stops. After STARTTLS, a run of TLS records counts as one entry.
void Hold(TConnection& C, TState& Server, bool AfterStartTls = false)
{
    // Remembers that the last entry was already "<tls bytes>", so a ClientHello of several records
    // is recorded once. A line of text in between starts a new run.
    bool InTls = false;
    std::string L;
    for (;;) {
        switch (AfterStartTls ? C.ReadLineOrTlsRecord(L) : C.ReadLine(L)) {
        case TConnection::TRead::TlsRecord:
            if (!InTls)
                Server.Record("<tls bytes>");
            InTls = true;
            break;
        case TConnection::TRead::Line:
            Server.Record(Unread(L));
            InTls = false;
            break;
        case TConnection::TRead::Overlong: Server.Record("<overlong line>"); break;
        case TConnection::TRead::NewMail: break;
        case TConnection::TRead::Closed: return;
        }
    }
}

// The server's side of a TLS handshake that cannot succeed. It then only listens, so that whatever the
// client does after its failure, a command in the clear above all, is on record.
void PretendTls(TConnection& C, TState& Server, TStartTlsHandshake Mode)
{
    // Sends readable text where the client expects the server's part of the handshake. In the
    // other modes it sees only the end of the stream.
    if (Mode == TStartTlsHandshake::Garbage
        && !C.Send("* OK not really TLS\r\n* OK not really TLS\r\n* OK not really TLS\r\n"))
        return;
    // Only the sending side: a full close with the client's ClientHello unread would answer with a
    // reset, and a reset can cost the client the bytes above before it reads them.
    C.ShutdownSending();
    // With the last argument set, TLS records are told apart from lines, so a command sent in the
    // clear after the failure stands out in the record.
    Hold(C, Server, true);
}

// "{n}" or "{n+}" at the end of a line: the announcement of a literal that follows the line end.
struct TLiteral {
    std::uint64_t Size = 0;
    bool Synchronizing = true;
};

// "a1 LOGIN {4}" announces 4 bytes after the server's go-ahead, "{4+}" the same without waiting. A
// line end that is no valid announcement gives nullopt, and the line then counts as complete.
std::optional<TLiteral> TrailingLiteral(const std::string& Line)
{
    if (Line.empty() || Line.back() != '}')
        return std::nullopt;
    const std::size_t Open = Line.rfind('{');
    if (Open == std::string::npos)
        return std::nullopt;
    std::string_view Count = std::string_view(Line).substr(Open + 1, Line.size() - Open - 2);
    TLiteral L;
    if (!Count.empty() && Count.back() == '+') {
        L.Synchronizing = false;
        Count.remove_suffix(1);
    }
    // The limit is 2^63 - 1, so ReadCommand can add the size to the length of what it has read
    // without wrapping round, however large a number the client sends.
    if (!ParseNumber(Count, ~std::uint64_t{0} >> 1, L.Size))
        return std::nullopt;
    return L;
}

// Printable ASCII without the characters IMAP keeps for itself. "*" and "+" must be refused,
// because an answer that repeated such a tag would look like an untagged or a continuation line.
bool IsTag(const std::string& Tag)
{
    return !Tag.empty() && std::all_of(Tag.begin(), Tag.end(), [](char C) {
        return C > ' ' && C < 0x7f && std::string_view("(){%*\"\\+]").find(C) == std::string_view::npos;
    });
}

// LiteralTooBig is the only failure after which the connection goes on; ReadCommand then fills in
// Tag and Shown for the refusal.
enum class TGot { Command, Closed, Overlong, LiteralTooBig };

// A whole command, its literals read as RFC 3501 has it: a synchronizing one only after the server's
// "+", a non-synchronizing one ("{n+}", RFC 7888) right away.
TGot ReadCommand(TConnection& C, TSession& Session, TCommand& Command)
{
    std::string Line;
    for (;;) {
        const TConnection::TRead Got = C.ReadLine(Line, true);
        // New mail is announced only while no command has begun. Later in the command an EXISTS
        // could come between a literal's announcement and its "+".
        if (Got == TConnection::TRead::NewMail) {
            if (Session.Announce() == TAfter::Close)
                return TGot::Closed;
            continue;
        }
        if (Got == TConnection::TRead::Overlong)
            return TGot::Overlong;
        if (Got != TConnection::TRead::Line)
            return TGot::Closed;
        break;
    }
    std::string Raw = Line, Shown = Line;
    // Line is the latest piece read, and it may announce another literal. LOGIN with two literals
    // of 4 bytes leaves "a1 LOGIN {4} {4}" in Shown, while Raw also has the bytes, each set after
    // its CR LF.
    while (std::optional<TLiteral> L = TrailingLiteral(Line)) {
        if (Raw.size() + L->Size > MaxCommand) {
            // A client that does not wait has its bytes already on the way, and they would be read
            // as commands, so the connection has to end. One that waits for the "+" can be refused
            // with a BAD and sends nothing of it.
            if (!L->Synchronizing)
                return TGot::Overlong;
            Command.Tag = Raw.substr(0, Raw.find(' '));
            Command.Shown = Shown;
            return TGot::LiteralTooBig;
        }
        if (L->Synchronizing && !C.Send("+ Ready for literal data\r\n"))
            return TGot::Closed;
        std::string Bytes;
        if (!C.ReadBytes(static_cast<std::size_t>(L->Size), Bytes))
            return TGot::Closed;
        const TConnection::TRead Got = C.ReadLine(Line);
        if (Got == TConnection::TRead::Overlong)
            return TGot::Overlong;
        if (Got != TConnection::TRead::Line)
            return TGot::Closed;
        Raw += "\r\n" + Bytes + Line;
        Shown += Line;
        if (Raw.size() > MaxCommand)
            return TGot::Overlong;
    }
    // The tag ends at the first blank. Without a blank Raw stays empty, which Serve answers with
    // "Missing command" if the tag is valid.
    const std::size_t Space = Raw.find(' ');
    Command.Tag = Raw.substr(0, Space);
    Command.Raw = Space == std::string::npos ? std::string() : Raw.substr(Space + 1);
    Command.Shown = Space == std::string::npos ? std::string() : Shown.substr(Space + 1);
    return TGot::Command;
}

// Returns when the connection is to be closed.
void Serve(TConnection& C, TState& State)
{
    TSession Session(State, C);
    TAfter After = Session.Greet(State.TakeFault("GREETING"));
    // Runs as long as answers say to go on. Lines refused before Run do not change After, so the
    // client may try again.
    while (After == TAfter::Continue) {
        TCommand Command;
        const TGot Got = ReadCommand(C, Session, Command);
        if (Got == TGot::Overlong)
            State.Record("<overlong line>");
        if (Got == TGot::Overlong || Got == TGot::Closed)
            return;
        if (Got == TGot::LiteralTooBig) {
            // Here Shown still has the tag in front, so it is cut off with its blank. The min is
            // for a line without any blank, where the tag is the whole line and the start would
            // lie past its end.
            State.Record(Command.Shown.substr(std::min(Command.Shown.size(), Command.Tag.size() + 1)));
            if (!C.Send(Command.Tag + " BAD Literal too big\r\n"))
                return;
            continue;
        }
        if (!IsTag(Command.Tag) || Command.Raw.empty()) {
            State.Record(Command.Shown);
            // An invalid tag cannot be repeated in the answer, so the BAD goes out untagged.
            if (!C.Send(IsTag(Command.Tag) ? Command.Tag + " BAD Missing command\r\n" : "* BAD Invalid tag\r\n"))
                return;
            continue;
        }
        After = Session.Run(Command);
    }
    // Both ways of staying on the line record what the client still sends. After Close there is
    // nothing more to do, and Run closes the socket.
    if (After == TAfter::Hold)
        Hold(C, State);
    else if (After == TAfter::Tls)
        PretendTls(C, State, Session.StartTls());
}

// The body of the serving thread. Connections are served one at a time, so a second client is not
// greeted until the first one's connection has ended. The loop ends when Accept returns -1 after
// Stop.
void Run(TState& State, const TLoopbackListener& Listener)
{
    for (int Fd; (Fd = Listener.Accept(SOCK_CLOEXEC)) >= 0;) {
        {
            std::lock_guard Lock(State.Mutex);
            // Counted before the greeting, so a connection that is dropped at once by a fault
            // counts too.
            ++State.Connections;
        }
        TConnection C(Fd, Listener.WakeFd(), MaxCommand, State.MailRead);
        try {
            Serve(C, State);
        } catch (const std::exception&) {
            // Only allocation can throw in here; the connection ends and the server carries on.
        }
        ::close(Fd);
    }
}

}  // namespace

// Owns what the serving thread uses. The thread is not started here but by TScriptedImapServer's
// constructor, when the pipe is in place.
struct TScriptedImapServer::TImpl {
    TState State;
    TLoopbackListener Listener{"the scripted IMAP server", 16};
    std::thread Thread;

    TImpl()
    {
        int Pipe[2];
        // Nonblocking, so that NewMail returns at once even if no session empties the pipe and it
        // has filled up.
        if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe2 failed");
        State.MailRead = Pipe[0];
        State.MailWrite = Pipe[1];
    }
    // By now the server's destructor has joined the thread, so nobody reads from the pipe any
    // more.
    ~TImpl()
    {
        ::close(State.MailRead);
        ::close(State.MailWrite);
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
};

TScriptedImapServer::TScriptedImapServer() : Impl(std::make_unique<TImpl>())
{
    // The thread keeps a bare pointer to the TImpl, which stays at its place on the heap and is
    // released only after the join in the destructor.
    Impl->Thread = std::thread([I = Impl.get()] { Run(I->State, I->Listener); });
}

TScriptedImapServer::~TScriptedImapServer()
{
    // Stop has to come first: it wakes the thread from whatever wait it is in, and without it the
    // join would last as long as a client stays connected.
    Impl->Listener.Stop();
    Impl->Thread.join();
}

int TScriptedImapServer::Port() const
{
    return Impl->Listener.Port();
}

// Line goes without a line end and applies from the next connection on. An empty one brings back
// the default greeting with the capabilities in it.
void TScriptedImapServer::SetGreeting(std::string Line)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Greeting = std::move(Line);
}

// The lists are read anew for each command, so the change also reaches a session that is already
// open.
void TScriptedImapServer::SetCapabilities(std::vector<std::string> BeforeLogin, std::vector<std::string> AfterLogin)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Before = std::move(BeforeLogin);
    Impl->State.After = std::move(AfterLogin);
}

void TScriptedImapServer::SetCredentials(std::string User, std::string Password)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.User = std::move(User);
    Impl->State.Password = std::move(Password);
}

// One token for each user: a second call for the same name replaces the first, after which the old
// token no longer logs in.
void TScriptedImapServer::SetAccessToken(std::string User, std::string Token)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Tokens[std::move(User)] = std::move(Token);
}

// Any mode but None also makes the server announce STARTTLS and accept the command.
void TScriptedImapServer::SetStartTlsHandshake(TStartTlsHandshake Mode)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.StartTls = Mode;
}

// Changes INBOX only. A session that has it open is not told; the client sees the new value at its
// next SELECT, EXAMINE or STATUS.
void TScriptedImapServer::SetUidValidity(std::uint32_t V)
{
    std::lock_guard Lock(Impl->State.Mutex);
    Impl->State.Boxes.front().UidValidity = V;
}

void TScriptedImapServer::AddMailbox(std::string Name, std::vector<std::string> Attributes)
{
    if (Name.empty())
        throw std::invalid_argument("empty mailbox name");
    std::lock_guard Lock(Impl->State.Mutex);
    // For a mailbox that exists only the attributes are replaced; its messages, UIDVALIDITY and
    // next UID stay. This is also how INBOX gets attributes.
    if (TMailbox* B = Impl->State.Find(Name)) {
        B->Attributes = std::move(Attributes);
        return;
    }
    Impl->State.Boxes.push_back({std::move(Name), std::move(Attributes), {}, Impl->State.NextUidValidity++, 1});
}

void TScriptedImapServer::SetMessages(const std::string& Mailbox, std::vector<TScriptedImapMessage> Messages)
{
    // Checked before anything is changed, so a call that throws leaves the mailbox as it was.
    // Resolve needs the order, since it takes the last message for the one with the highest UID.
    for (std::size_t I = 0; I < Messages.size(); ++I) {
        if (Messages[I].Uid == 0 || (I > 0 && Messages[I].Uid <= Messages[I - 1].Uid))
            throw std::invalid_argument("UIDs must be above 0 and ascending");
    }
    std::lock_guard Lock(Impl->State.Mutex);
    TMailbox* B = Impl->State.Find(Mailbox);
    if (!B)
        throw std::invalid_argument("no mailbox '" + Mailbox + "'");
    // The next UID only goes up: after messages up to UID 9 it is 10, and a later set that ends at
    // 5 leaves it at 10, so UIDs are not given out again.
    if (!Messages.empty())
        B->UidNext = std::max(B->UidNext, Messages.back().Uid + 1);
    B->Messages = std::move(Messages);
}

std::vector<TScriptedImapMessage> TScriptedImapServer::Messages(const std::string& Mailbox) const
{
    std::lock_guard Lock(Impl->State.Mutex);
    const TMailbox* B = Impl->State.Find(Mailbox);
    if (!B)
        throw std::invalid_argument("no mailbox '" + Mailbox + "'");
    return B->Messages;
}

void TScriptedImapServer::NewMail(TScriptedImapMessage Message)
{
    {
        // The lock ends with this block, before the byte is written, so the woken session finds
        // the message there and Mutex free.
        std::lock_guard Lock(Impl->State.Mutex);
        TMailbox& Inbox = Impl->State.Boxes.front();
        // A UID of 0 asks for the next free one. A higher one may be given and leaves a gap: with
        // the next at 5, a message with UID 8 makes it 9.
        if (Message.Uid == 0)
            Message.Uid = Inbox.UidNext;
        if (Message.Uid < Inbox.UidNext)
            throw std::invalid_argument("a new message's UID must be at least UIDNEXT");
        Inbox.UidNext = Message.Uid + 1;
        Inbox.Messages.push_back(std::move(Message));
    }
    // A full pipe already wakes the session.
    [[maybe_unused]] const ssize_t Ignored = ::write(Impl->State.MailWrite, "m", 1);
}

void TScriptedImapServer::SetFault(const std::string& Command, TImapFault Fault, int Times, int After)
{
    const std::string Name = FaultCommand(Command);
    if (Times < -1)
        throw std::invalid_argument("fault count below -1");
    if (After < 0)
        throw std::invalid_argument("negative count of commands before a fault");
    // These two are carried out only in Fetch, so for other commands they would be counted as
    // served without any effect. ExpungeFirst is for the UID form alone: after an expunge, plain
    // message numbers would mean other messages.
    if ((Fault == TImapFault::HugeLiteral && Name != "FETCH" && Name != "UID FETCH")
        || (Fault == TImapFault::ExpungeFirst && Name != "UID FETCH"))
        throw std::invalid_argument("no such fault for " + Name);
    std::lock_guard Lock(Impl->State.Mutex);
    // A count of 0 disarms the command; otherwise the new fault replaces one armed earlier, along
    // with its counts.
    if (Times == 0)
        Impl->State.Faults.erase(Name);
    else
        Impl->State.Faults[Name] = {Fault, Times, After};
}

// Sets only the text of a NO fault; SetFault still has to arm it. The text stays until it is
// replaced, also after the fault has run out, and an empty one brings back the default.
void TScriptedImapServer::SetFaultLine(const std::string& Command, std::string Line)
{
    const std::string Name = FaultCommand(Command);
    std::lock_guard Lock(Impl->State.Mutex);
    if (Line.empty())
        Impl->State.FaultLines.erase(Name);
    else
        Impl->State.FaultLines[Name] = std::move(Line);
}

// A copy, in the order of arrival over all connections so far, with the tags left out and the
// secrets masked. The test may go through it while the server keeps recording.
std::vector<std::string> TScriptedImapServer::Commands() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Received;
}

int TScriptedImapServer::Connections() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.Connections;
}

// Counts faults when they are taken, not when their effect has reached the client. Commands let
// through by After do not count.
int TScriptedImapServer::FaultsServed() const
{
    std::lock_guard Lock(Impl->State.Mutex);
    return Impl->State.FaultsServed;
}

}  // namespace ostrel::test

#include "Unit_Imap.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

#include "Unit_Sasl.h"
#include "Unit_Text.h"

namespace ostrel {
namespace {

constexpr int ImapsPort = 993;
// Folders LIST may name before the rest is ignored: far more than any real mailbox has.
constexpr std::size_t MaxFolders = 10000;
// UIDs in one UID FETCH of headers, and such commands in flight at once: a command line stays far below
// the servers' limits (Dovecot takes 64 KiB) however scattered the UIDs are, the first messages show
// while later ones come, and a line of some tens of milliseconds never idles between batches (a batch
// of headers crosses a fast line in a few milliseconds; sixteen outlast the round trip).
constexpr std::size_t HeaderBatch = 500;
constexpr std::size_t HeaderWindow = 16;

// The announcement at the end of a line that TrailingLiteral found: from its '{' on.
std::size_t AnnouncementLength(std::string_view Line)
{
    const std::size_t Open = Line.rfind('{');
    return Open == std::string_view::npos ? 0 : Line.size() - Open;
}

// What the COPYUID code ("<uidvalidity> <source set> <destination set>", RFC 4315) pairs up.
void TakeCopyUid(std::string_view CodeText, std::map<std::uint32_t, std::uint32_t>& Map, std::uint32_t& Validity)
{
    const std::size_t A = CodeText.find(' ');
    const std::size_t B = A == std::string_view::npos ? A : CodeText.find(' ', A + 1);
    if (B == std::string_view::npos)
        return;
    const auto V = ImapNumber(CodeText.substr(0, A));
    const auto From = ParseImapSequenceSet(CodeText.substr(A + 1, B - A - 1));
    const auto To = ParseImapSequenceSet(CodeText.substr(B + 1));
    if (!V || !From || !To || From->size() != To->size())
        return;
    Validity = *V;
    for (std::size_t i = 0; i < From->size(); ++i)
        Map[(*From)[i]] = (*To)[i];
}

std::uint32_t Fnv1a(std::string_view Text)
{
    std::uint32_t H = 2166136261u;
    for (unsigned char c : Text)
        H = (H ^ c) * 16777619u;
    return H;
}

std::string AccountKey(std::string_view User, std::string_view Server)
{
    static const char Hex[] = "0123456789abcdef";
    const std::uint32_t H = Fnv1a(LowerCase(std::string(User) + "@" + std::string(Server)));
    std::string Key(8, '0');
    for (int i = 7, Shift = 0; i >= 0; --i, Shift += 4)
        Key[static_cast<std::size_t>(i)] = Hex[(H >> Shift) & 0xF];
    return Key;
}

}  // namespace

bool TImapClient::Has(std::string_view Capability) const
{
    const std::string Wanted = UpperCase(Capability);
    return std::find(Caps.begin(), Caps.end(), Wanted) != Caps.end();
}

void TImapClient::TakeCapabilities(const std::vector<TImapValue>& Atoms)
{
    Caps.clear();
    for (const TImapValue& V : Atoms)
        if (V.Kind == TImapValue::TKind::Atom && Caps.size() < 1000)
            Caps.push_back(UpperCase(V.Text));
}

void TImapClient::TakeCapabilities(std::string_view CodeText)
{
    Caps.clear();
    while (!CodeText.empty() && Caps.size() < 1000) {
        const std::size_t End = std::min(CodeText.find(' '), CodeText.size());
        if (End > 0)
            Caps.push_back(UpperCase(CodeText.substr(0, End)));
        CodeText.remove_prefix(std::min(End + 1, CodeText.size()));
    }
}

TPop3Error TImapClient::ReadResponse(TImapResponse& R)
{
    std::string Raw, Line;
    std::uint64_t Announced = 0;
    Cut = false;
    for (;;) {
        if (const TPop3Error E = T.ReadLine(Line); E != TPop3Error::None)
            return E;
        // The transport keeps only the first MaxLineBytes of a line: a longer one would be read wrong.
        if (Line.size() >= O.Limits.MaxLineBytes) {
            T.Close();
            return TPop3Error::TooLarge;
        }
        Raw += Line;
        const auto Size = TrailingLiteral(Line);
        if (!Size)
            break;
        Announced += *Size;
        if (*Size > O.Limits.MaxReplyBytes || Announced > O.Limits.MaxReplyBytes) {
            T.Close();
            return TPop3Error::TooLarge;
        }
        const std::size_t Keep = LiteralKeep > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(*Size, LiteralKeep))
                                                 : static_cast<std::size_t>(*Size);
        if (Keep < *Size) {
            // Only the first bytes are kept: the response then reads as if the literal were that long.
            Raw.resize(Raw.size() - AnnouncementLength(Line));
            Raw += '{';
            Raw += std::to_string(Keep);
            Raw += '}';
            Cut = true;
        }
        Raw += "\r\n";
        if (const TPop3Error E = T.ReadBytes(*Size, Raw, Keep); E != TPop3Error::None)
            return E;
    }
    if (!ParseImapResponse(Raw, R)) {
        T.Close();
        return TPop3Error::BadReply;
    }
    return TPop3Error::None;
}

TPop3Error TImapClient::SendTagged(const std::string& Line)
{
    Tag = "A" + std::to_string(++NextTag);
    return T.Send(Tag + " " + Line + "\r\n");
}

TPop3Error TImapClient::Completed(TImapResponse& R)
{
    // A reply to a command that was not sent: the session is out of step.
    if (R.Tag != Tag) {
        T.Close();
        return TPop3Error::BadReply;
    }
    if (R.Code == "CAPABILITY")
        TakeCapabilities(R.CodeText);
    Last = std::move(R);
    return Last.Name == "OK" ? TPop3Error::None : TPop3Error::ServerErr;
}

TPop3Error TImapClient::ReadUntilTagged(const TUntagged& OnUntagged)
{
    for (;;) {
        TImapResponse R;
        if (const TPop3Error E = ReadResponse(R); E != TPop3Error::None)
            return E;
        if (R.Kind == TImapResponse::TKind::Tagged)
            return Completed(R);
        if (R.Kind == TImapResponse::TKind::Continuation) {
            T.Close();
            return TPop3Error::BadReply;
        }
        // The server is going away, in the middle of whatever was asked.
        if (R.Name == "BYE" && !ExpectingBye) {
            T.Close();
            return TPop3Error::Closed;
        }
        if (OnUntagged)
            OnUntagged(R);
    }
}

TPop3Error TImapClient::Command(const std::string& Line, const TUntagged& OnUntagged)
{
    if (const TPop3Error E = SendTagged(Line); E != TPop3Error::None)
        return E;
    return ReadUntilTagged(OnUntagged);
}

TPop3Error TImapClient::Capability()
{
    return Command("CAPABILITY", [this](const TImapResponse& R) {
        if (R.Name == "CAPABILITY")
            TakeCapabilities(R.Data);
    });
}

TPop3Error TImapClient::Open(const std::string& Host, int Port)
{
    Code.clear();
    Caps.clear();
    PreAuth = ExpectingBye = false;
    NextTag = 0;
    LiteralKeep = 0;
    bool Tls = Port == ImapsPort;
    for (int P : O.TlsPorts)
        Tls = Tls || P == Port;
    if (const TPop3Error E = T.Connect(Host, Port, Tls); E != TPop3Error::None)
        return E;
    TImapResponse Greeting;
    TPop3Error E = ReadResponse(Greeting);
    if (E == TPop3Error::None && (Greeting.Kind != TImapResponse::TKind::Untagged ||
                                  (Greeting.Name != "OK" && Greeting.Name != "PREAUTH" && Greeting.Name != "BYE")))
        E = TPop3Error::BadReply;
    if (E == TPop3Error::None && Greeting.Name == "BYE")
        E = TPop3Error::ServerErr;
    if (E == TPop3Error::None) {
        PreAuth = Greeting.Name == "PREAUTH";
        // Logged in before anything was encrypted: a peer on the path may have cut the upgrade out.
        if (PreAuth && !T.Encrypted())
            E = TPop3Error::TlsRefused;
    }
    // A greeting that names the capabilities (RFC 3501, 7.1) spares a round trip; it is as much to be
    // believed as an answer to CAPABILITY on the same connection would be.
    if (E == TPop3Error::None && Greeting.Code == "CAPABILITY")
        TakeCapabilities(Greeting.CodeText);
    else if (E == TPop3Error::None)
        E = Capability();
    if (E == TPop3Error::None && !Tls && Has("STARTTLS")) {
        // Once the server offers encryption, nothing secret goes without it: a refusal or a failed
        // handshake ends the attempt.
        E = Command("STARTTLS");
        if (E == TPop3Error::ServerErr)
            E = TPop3Error::TlsRefused;
        if (E == TPop3Error::None)
            E = T.StartTls(Host);
        // What the server said before the upgrade may have been forged on the way.
        if (E == TPop3Error::None) {
            Caps.clear();
            E = Capability();
        }
    }
    if (E != TPop3Error::None)
        T.Close();
    return E;
}

TPop3Error TImapClient::Authenticate(const std::string& Mechanism, const std::string& Response,
                                     const std::string& Acknowledgement, bool& Refused)
{
    Refused = false;
    const bool Initial = Has("SASL-IR");
    TPop3Error E = SendTagged("AUTHENTICATE " + Mechanism + (Initial ? " " + Response : std::string()));
    bool Answered = Initial;
    while (E == TPop3Error::None) {
        TImapResponse R;
        E = ReadResponse(R);
        if (E != TPop3Error::None)
            break;
        if (R.Kind == TImapResponse::TKind::Continuation) {
            // The first challenge asks for the response; any later one is an error the server explains
            // (XOAUTH2 sends it so) and wants acknowledged before it says NO.
            E = T.Send((Answered ? Acknowledgement : Response) + "\r\n");
            Answered = true;
            continue;
        }
        if (R.Kind == TImapResponse::TKind::Untagged) {
            if (R.Name == "BYE") {
                T.Close();
                return TPop3Error::Closed;
            }
            if (R.Name == "CAPABILITY")
                TakeCapabilities(R.Data);
            continue;
        }
        E = Completed(R);
        Refused = E == TPop3Error::ServerErr && Last.Name == "NO";
        return E;
    }
    return E;
}

TPop3Error TImapClient::Argument(std::string_view Text, std::string& Out, std::vector<std::string>& Literals) const
{
    if (Text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return TPop3Error::BadArgument;
    if (const auto Q = ImapQuoted(Text)) {
        Out += *Q;
        return TPop3Error::None;
    }
    // Bytes a quoted string cannot carry go as a literal: "{n+}" inline where the server takes that,
    // else "{n}" and the bytes only after the server's "+".
    if (Has("LITERAL+")) {
        Out += "{" + std::to_string(Text.size()) + "+}\r\n";
        Out += Text;
        return TPop3Error::None;
    }
    Out += "{" + std::to_string(Text.size()) + "}";
    Literals.push_back(std::move(Out));
    Out.assign(Text);
    return TPop3Error::None;
}

TPop3Error TImapClient::LoginUser(const std::string& User, const std::string& Password)
{
    Code.clear();
    if (PreAuth)
        return TPop3Error::None;
    TPop3Error E = TPop3Error::None;
    bool Refused = false;
    if (Has("AUTH=PLAIN")) {
        if ((User + Password).find('\0') != std::string::npos)
            E = TPop3Error::BadArgument;
        else
            E = Authenticate("PLAIN", Base64(std::string(1, '\0') + User + std::string(1, '\0') + Password), "*", Refused);
    } else if (LoginDisabled()) {
        // No way in that the server takes: without encryption it wants the upgrade it did not offer.
        E = T.Encrypted() ? TPop3Error::NoMechanism : TPop3Error::TlsRefused;
    } else {
        std::vector<std::string> Segments;
        std::string Line = "LOGIN ";
        E = Argument(User, Line, Segments);
        Line += " ";
        if (E == TPop3Error::None)
            E = Argument(Password, Line, Segments);
        Segments.push_back(std::move(Line));
        for (std::size_t i = 0; E == TPop3Error::None && i < Segments.size(); ++i) {
            if (i == 0) {
                E = SendTagged(Segments[0]);
            } else {
                // A synchronising literal: its bytes go only once the server asked for them.
                TImapResponse R;
                E = ReadResponse(R);
                if (E == TPop3Error::None && R.Kind != TImapResponse::TKind::Continuation) {
                    if (R.Kind == TImapResponse::TKind::Tagged && R.Tag == Tag) {
                        Last = std::move(R);
                        Refused = Last.Name == "NO";
                        E = TPop3Error::ServerErr;
                        break;
                    }
                    E = TPop3Error::BadReply;
                }
                if (E == TPop3Error::None)
                    E = T.Send(Segments[i] + "\r\n");
            }
        }
        if (E == TPop3Error::None)
            E = ReadUntilTagged({});
        if (E == TPop3Error::ServerErr)
            Refused = Last.Name == "NO";
    }
    if (E == TPop3Error::ServerErr && Refused) {
        // RFC 5530: what the NO's code says decides whether trying again may pass.
        if (Last.Code == "AUTHENTICATIONFAILED" || Last.Code == "AUTHORIZATIONFAILED" || Last.Code == "EXPIRED")
            Code = "AUTH";
        else if (Last.Code == "UNAVAILABLE" || Last.Code == "INUSE")
            Code = "SYS/TEMP";
        E = TPop3Error::LoginRefused;
    }
    // What the server can do may change with the login (RFC 3501 7.2.1); most say it in the OK.
    if (E == TPop3Error::None && Last.Code != "CAPABILITY")
        E = Capability();
    if (E != TPop3Error::None)
        T.Close();
    return E;
}

TPop3Error TImapClient::LoginBearer(const std::string& User, const std::string& Token)
{
    Code.clear();
    const bool Bearer = !Has("AUTH=XOAUTH2");
    if (Bearer && !Has("AUTH=OAUTHBEARER"))
        return TPop3Error::NoMechanism;
    const auto Response = Bearer ? OAuthBearerResponse(User, Token) : XOAuth2Response(User, Token);
    if (!Response) {
        T.Close();
        return TPop3Error::BadArgument;
    }
    bool Refused = false;
    TPop3Error E = Authenticate(Bearer ? "OAUTHBEARER" : "XOAUTH2", *Response,
                                SaslErrorAcknowledgement(Bearer), Refused);
    if (E == TPop3Error::ServerErr && Refused) {
        Code = Last.Code == "UNAVAILABLE" ? "SYS/TEMP" : std::string();
        return TPop3Error::LoginRefused;  // the session stays open for a fresh token
    }
    if (E == TPop3Error::None && Last.Code != "CAPABILITY")
        E = Capability();
    if (E != TPop3Error::None)
        T.Close();
    return E;
}

namespace {

constexpr std::string_view IdCommand = "ID (\"name\" \"Ostrel\")";
// Not the messages flagged \Deleted: they are on their way out, and where the server has no UID
// EXPUNGE those Ostrel moved stay so until another client expunges them.
constexpr std::string_view SearchCommand = "UID SEARCH UNDELETED";

}  // namespace

TPop3Error TImapClient::Id()
{
    if (!Has("ID"))
        return TPop3Error::None;
    const TPop3Error E = Command(std::string(IdCommand));
    return E == TPop3Error::ServerErr ? TPop3Error::None : E;
}

TPop3Error TImapClient::SelectInbox(std::uint32_t& UidValidity) { return Select("INBOX", UidValidity); }

TImapClient::TUntagged TImapClient::SelectReplies(std::uint32_t& UidValidity)
{
    UidValidity = 0;
    Exists = 0;
    return [this, &UidValidity](const TImapResponse& R) {
        if (R.Name == "EXISTS" && R.Number)
            Exists = *R.Number;
        if (R.Name == "OK" && R.Code == "UIDVALIDITY")
            UidValidity = ImapNumber(R.CodeText).value_or(0);
    };
}

TPop3Error TImapClient::Select(const std::string& Folder, std::uint32_t& UidValidity)
{
    UidValidity = 0;
    const auto Name = ImapQuoted(Folder);
    if (!Name)
        return TPop3Error::BadArgument;
    return Command("SELECT " + *Name, SelectReplies(UidValidity));
}

TPop3Error TImapClient::ReadSearchReply(std::vector<std::uint32_t>& Uids)
{
    Uids.clear();
    bool TooMany = false;
    TPop3Error E = ReadUntilTagged([&](const TImapResponse& R) {
        if (R.Name != "SEARCH")
            return;
        for (const TImapValue& V : R.Data) {
            if (Uids.size() >= O.Limits.MaxUidlEntries) {
                TooMany = true;
                return;
            }
            if (const auto N = ImapNumber(V.Text); N && V.Kind == TImapValue::TKind::Atom)
                Uids.push_back(*N);
        }
    });
    if (E == TPop3Error::None && TooMany)
        E = TPop3Error::TooLarge;
    std::sort(Uids.begin(), Uids.end());
    Uids.erase(std::unique(Uids.begin(), Uids.end()), Uids.end());
    return E;
}

TPop3Error TImapClient::OpenInbox(bool WithId, std::uint32_t& UidValidity, std::vector<std::uint32_t>& Uids)
{
    UidValidity = 0;
    Uids.clear();
    // One flight: a slow line pays one round trip for all three. The search is answered in the
    // selected INBOX, or refused when the SELECT was.
    std::vector<std::string> Tags;
    std::string Lines;
    const auto Add = [&](std::string_view Line) {
        Tags.push_back("A" + std::to_string(++NextTag));
        Lines += Tags.back() + " " + std::string(Line) + "\r\n";
    };
    const bool Id = WithId && Has("ID");
    if (Id)
        Add(IdCommand);
    Add("SELECT \"INBOX\"");
    Add(SearchCommand);
    TPop3Error E = T.Send(Lines);
    std::size_t Next = 0;
    if (E == TPop3Error::None && Id) {
        Tag = Tags[Next++];
        E = ReadUntilTagged({});
        if (E == TPop3Error::ServerErr)
            E = TPop3Error::None;  // its answer is not looked at
    }
    if (E != TPop3Error::None)
        return E;
    Tag = Tags[Next++];
    E = ReadUntilTagged(SelectReplies(UidValidity));
    if (E == TPop3Error::ServerErr) {
        // The search's refusal is read, so that the session stays in step for its logout.
        Tag = Tags[Next];
        std::vector<std::uint32_t> None;
        const TPop3Error After = ReadSearchReply(None);
        return After == TPop3Error::None || After == TPop3Error::ServerErr ? TPop3Error::ServerErr : After;
    }
    if (E != TPop3Error::None)
        return E;
    Tag = Tags[Next];
    return ReadSearchReply(Uids);
}

TPop3Error TImapClient::ListFolders(std::vector<TImapFolder>& Folders)
{
    Folders.clear();
    const std::string Line = Has("SPECIAL-USE") ? "LIST \"\" \"*\" RETURN (SPECIAL-USE)" : "LIST \"\" \"*\"";
    return Command(Line, [&](const TImapResponse& R) {
        if (R.Name != "LIST" || R.Data.size() < 3 || R.Data[0].Kind != TImapValue::TKind::List ||
            Folders.size() >= MaxFolders)
            return;
        const TImapValue& Name = R.Data[2];
        if (Name.Kind != TImapValue::TKind::String && Name.Kind != TImapValue::TKind::Atom)
            return;
        TImapFolder F;
        F.Name = Name.Text;
        F.Shown = DecodeMailboxName(Name.Text).value_or(Name.Text);
        for (const TImapValue& A : R.Data[0].Items)
            if (A.Kind == TImapValue::TKind::Atom)
                F.Attributes.push_back(A.Text);
        Folders.push_back(std::move(F));
    });
}

TPop3Error TImapClient::FetchHeaders(const std::vector<std::uint32_t>& Uids,
                                     const std::function<void(TImapHeader&)>& OnHeader, const std::function<bool()>& Stop)
{
    std::vector<std::uint32_t> Sorted = Uids;
    std::sort(Sorted.begin(), Sorted.end());
    const auto OnUntagged = [&](const TImapResponse& R) {
        if (R.Name != "FETCH")
            return;
        const TImapValue* Uid = FetchItem(R, "UID");
        const TImapValue* Header = FetchItem(R, "BODY[HEADER]");
        if (!Uid || !Header)
            return;  // a flag change another client made, say
        TImapHeader H;
        H.Uid = ImapNumber(Uid->Text).value_or(0);
        // Only what was asked for: a server may not slip other messages in.
        if (!std::binary_search(Sorted.begin(), Sorted.end(), H.Uid))
            return;
        if (const TImapValue* Size = FetchItem(R, "RFC822.SIZE"))
            if (const auto N = ImapNumber(Size->Text); N && *N <= 0x7FFFFFFFu)
                H.Size = static_cast<std::int32_t>(*N);
        H.Header = Header->Kind == TImapValue::TKind::String ? Header->Text : std::string();
        OnHeader(H);
    };
    // Batches go out ahead of their replies, a few at a time, so that a slow line costs about one
    // round trip in all instead of one per batch; each batch's messages are sorted as they come.
    LiteralKeep = O.Limits.MaxHeaderBytes;
    std::deque<std::string> InFlight;
    std::size_t Next = 0;
    bool Refused = false;
    TPop3Error E = TPop3Error::None;
    while (E == TPop3Error::None) {
        while (E == TPop3Error::None && Next < Uids.size() && InFlight.size() < HeaderWindow && !(Stop && Stop())) {
            const std::size_t End = std::min(Uids.size(), Next + HeaderBatch);
            const std::vector<std::uint32_t> Batch(Uids.begin() + static_cast<std::ptrdiff_t>(Next),
                                                   Uids.begin() + static_cast<std::ptrdiff_t>(End));
            E = SendTagged("UID FETCH " + ImapSequenceSet(Batch) + " (UID RFC822.SIZE BODY.PEEK[HEADER])");
            InFlight.push_back(Tag);
            Next = End;
        }
        if (E != TPop3Error::None || InFlight.empty())
            break;
        // Servers answer pipelined fetches in order; one that does not is out of step.
        Tag = InFlight.front();
        InFlight.pop_front();
        E = ReadUntilTagged(OnUntagged);
        if (E == TPop3Error::ServerErr) {
            Refused = true;
            E = TPop3Error::None;
        }
    }
    LiteralKeep = 0;
    return E == TPop3Error::None && Refused ? TPop3Error::ServerErr : E;
}

TPop3Error TImapClient::FetchMessages(const std::vector<std::uint32_t>& Uids, std::size_t MaxBytes,
                                      const std::function<void(std::uint32_t, std::string&, bool)>& OnMessage)
{
    if (Uids.empty())
        return TPop3Error::None;
    LiteralKeep = MaxBytes + 1;
    std::vector<std::uint32_t> Sorted = Uids;
    std::sort(Sorted.begin(), Sorted.end());
    const TPop3Error E = Command("UID FETCH " + ImapSequenceSet(Uids) + " (UID BODY.PEEK[])", [&](const TImapResponse& R) {
        if (R.Name != "FETCH")
            return;
        const TImapValue* Uid = FetchItem(R, "UID");
        const TImapValue* Body = FetchItem(R, "BODY[]");
        if (!Uid || !Body || Body->Kind != TImapValue::TKind::String)
            return;
        const std::uint32_t U = ImapNumber(Uid->Text).value_or(0);
        if (!std::binary_search(Sorted.begin(), Sorted.end(), U))
            return;
        const bool Whole = !Cut && Body->Text.size() <= MaxBytes;
        std::string Message = Whole ? Body->Text : std::string();
        OnMessage(U, Message, Whole);
    });
    LiteralKeep = 0;
    return E;
}

TPop3Error TImapClient::Move(const std::vector<std::uint32_t>& Uids, const std::string& Folder,
                             std::vector<std::uint32_t>& Moved, std::uint32_t& MovedValidity)
{
    Moved.assign(Uids.size(), 0);
    MovedValidity = 0;
    if (Uids.empty())
        return TPop3Error::None;
    const auto Name = ImapQuoted(Folder);
    if (!Name)
        return TPop3Error::BadArgument;
    const std::string Set = ImapSequenceSet(Uids);
    std::map<std::uint32_t, std::uint32_t> Copies;
    const auto OnUntagged = [&](const TImapResponse& R) {
        if (R.Name == "OK" && R.Code == "COPYUID")
            TakeCopyUid(R.CodeText, Copies, MovedValidity);
    };
    TPop3Error E = TPop3Error::None;
    if (Has("MOVE")) {
        E = Command("UID MOVE " + Set + " " + *Name, OnUntagged);
    } else {
        E = Command("UID COPY " + Set + " " + *Name, OnUntagged);
        if (E == TPop3Error::None && Last.Code == "COPYUID")
            TakeCopyUid(Last.CodeText, Copies, MovedValidity);
        if (E == TPop3Error::None)
            E = Command("UID STORE " + Set + " +FLAGS.SILENT (\\Deleted)");
        // Only with UID EXPUNGE: a plain EXPUNGE would also remove what other clients flagged.
        if (E == TPop3Error::None && Has("UIDPLUS"))
            E = Command("UID EXPUNGE " + Set);
    }
    if (Last.Code == "COPYUID")
        TakeCopyUid(Last.CodeText, Copies, MovedValidity);
    for (std::size_t i = 0; i < Uids.size(); ++i)
        if (const auto It = Copies.find(Uids[i]); It != Copies.end())
            Moved[i] = It->second;
    return E;
}

TPop3Error TImapClient::Idle(int WaitMs, const std::function<bool()>& Stop, bool& Grew)
{
    Grew = false;
    if (!Has("IDLE"))
        return TPop3Error::NoMechanism;
    const auto Count = [&](const TImapResponse& R) {
        if (R.Name == "EXISTS" && R.Number) {
            Grew = Grew || *R.Number > Exists;
            Exists = *R.Number;
        } else if (R.Name == "EXPUNGE" && Exists > 0) {
            --Exists;
        }
    };
    if (const TPop3Error E = SendTagged("IDLE"); E != TPop3Error::None)
        return E;
    // Up to the server's "+": it may also refuse, or tell of changes first.
    for (;;) {
        TImapResponse R;
        if (const TPop3Error E = ReadResponse(R); E != TPop3Error::None)
            return E;
        if (R.Kind == TImapResponse::TKind::Continuation)
            break;
        if (R.Kind == TImapResponse::TKind::Tagged)
            return Completed(R) == TPop3Error::None ? TPop3Error::BadReply : TPop3Error::ServerErr;
        if (R.Name == "BYE") {
            T.Close();
            return TPop3Error::Closed;
        }
        Count(R);
    }
    // Waits in short slices, so that Stop is looked at often, and reads whatever the server says.
    const auto Start = std::chrono::steady_clock::now();
    while (!Grew && !(Stop && Stop()) &&
           std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(WaitMs)) {
        if (!T.WaitReadable(200))
            continue;
        TImapResponse R;
        if (const TPop3Error E = ReadResponse(R); E != TPop3Error::None)
            return E;
        if (R.Kind != TImapResponse::TKind::Untagged) {
            T.Close();
            return TPop3Error::BadReply;  // nothing but untagged responses belongs here
        }
        if (R.Name == "BYE") {
            T.Close();
            return TPop3Error::Closed;
        }
        Count(R);
    }
    if (const TPop3Error E = T.Send("DONE\r\n"); E != TPop3Error::None)
        return E;
    return ReadUntilTagged(Count);
}

TPop3Error TImapClient::Logout()
{
    if (!T.IsOpen())
        return TPop3Error::Closed;
    ExpectingBye = true;
    TPop3Error E = Command("LOGOUT", [](const TImapResponse&) {});
    ExpectingBye = false;
    T.Close();
    return E;
}

std::string ImapUidText(std::uint32_t UidValidity, std::uint32_t Uid, std::string_view User, std::string_view Server)
{
    return std::to_string(UidValidity) + "." + std::to_string(Uid) + "." + AccountKey(User, Server);
}

std::uint32_t ImapUidOf(std::string_view Text, std::uint32_t UidValidity, std::string_view User, std::string_view Server)
{
    const std::string Prefix = std::to_string(UidValidity) + ".";
    const std::string Suffix = "." + AccountKey(User, Server);
    if (Text.size() <= Prefix.size() + Suffix.size() || Text.substr(0, Prefix.size()) != Prefix ||
        Text.substr(Text.size() - Suffix.size()) != Suffix)
        return 0;
    return ImapNumber(Text.substr(Prefix.size(), Text.size() - Prefix.size() - Suffix.size())).value_or(0);
}

std::string JunkFolder(const std::vector<TImapFolder>& Folders, const std::string& Chosen)
{
    const auto Selectable = [](const TImapFolder& F) {
        return std::none_of(F.Attributes.begin(), F.Attributes.end(), [](const std::string& A) {
            return SameText(A, "\\Noselect") || SameText(A, "\\NonExistent");
        });
    };
    if (!Chosen.empty()) {
        for (const TImapFolder& F : Folders)
            if (Selectable(F) && (F.Name == Chosen || F.Shown == Chosen))
                return F.Name;
        return {};
    }
    for (const TImapFolder& F : Folders)
        if (Selectable(F) && std::any_of(F.Attributes.begin(), F.Attributes.end(),
                                         [](const std::string& A) { return SameText(A, "\\Junk"); }))
            return F.Name;
    static const char* const Known[] = {"Junk",  "Junk Email", "Junk E-mail", "Junk Mail", "Spam", "Bulk Mail", "Bulk",
                                        "Junk-E-Mail", "Courrier ind\xc3\xa9sirable", "Correo no deseado",
                                        "\xd0\xa1\xd0\xbf\xd0\xb0\xd0\xbc"};
    for (const char* K : Known)
        for (const TImapFolder& F : Folders) {
            if (!Selectable(F))
                continue;
            const std::size_t Cut = F.Shown.find_last_of("/.");
            const std::string_view Last = Cut == std::string::npos ? std::string_view(F.Shown)
                                                                   : std::string_view(F.Shown).substr(Cut + 1);
            if (SameText(F.Shown, K) || SameText(Last, K))
                return F.Name;
        }
    return {};
}

}  // namespace ostrel

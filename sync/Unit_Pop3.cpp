#include "Unit_Pop3.h"

#include <algorithm>

#include "Unit_Pop3Reply.h"
#include "Unit_Sasl.h"

namespace ostrel {

TPop3Error TPop3Client::Command(std::string_view Verb, std::string_view Argument)
{
    const TPop3Error E = Queue(Verb, Argument);
    return E != TPop3Error::None ? E : Flush();
}

TPop3Error TPop3Client::Queue(std::string_view Verb, std::string_view Argument)
{
    std::string Line;
    if (!MakeCommand(Verb, Argument, Line))
        return TPop3Error::BadArgument;
    Outgoing += Line;
    return TPop3Error::None;
}

TPop3Error TPop3Client::Flush()
{
    if (Outgoing.empty())
        return TPop3Error::None;
    const TPop3Error E = T.Send(Outgoing);
    Outgoing.clear();
    return E;
}

TPop3Error TPop3Client::ReadStatus(std::string* Text)
{
    if (const TPop3Error E = T.ReadLine(Status); E != TPop3Error::None)
        return E;
    if (Text)
        *Text = std::string(ReplyText(Status));
    switch (ReplyKind(Status)) {
    case TReplyKind::Ok:
        return TPop3Error::None;
    case TReplyKind::Err:
        return TPop3Error::ServerErr;
    case TReplyKind::Other:
        break;
    }
    return TPop3Error::BadReply;
}

// Reads the lines of a multi-line reply up to its "." line. OnLine returns false to refuse more.
template <class TFn>
TPop3Error TPop3Client::ReadBlock(TFn OnLine)
{
    std::size_t Total = 0;
    std::string Line;
    bool Refused = false;
    for (;;) {
        if (const TPop3Error E = T.ReadLine(Line); E != TPop3Error::None)
            return E;
        if (UnstuffLine(Line))
            return Refused ? TPop3Error::TooLarge : TPop3Error::None;
        Total += Line.size() + 2;
        if (Total > O.Limits.MaxReplyBytes)
            return TPop3Error::TooLarge;
        // Past a refusal the rest is still read, so that the session stays in step.
        if (!Refused && !OnLine(Line))
            Refused = true;
    }
}

TPop3Error TPop3Client::Capa()
{
    const TCapabilities Before = Caps;
    Caps = {};
    TPop3Error E = Command("CAPA", "");
    if (E == TPop3Error::None)
        E = ReadStatus();
    // A server without CAPA answers "-ERR", or something that is no answer at all: it can do nothing
    // beyond RFC 1939, and the session goes on as with any such server. After the login a server that
    // will not say again keeps what it said before.
    if (E == TPop3Error::ServerErr || E == TPop3Error::BadReply) {
        if (LoggedIn)
            Caps = Before;
        return TPop3Error::None;
    }
    if (E != TPop3Error::None)
        return E;
    std::size_t Lines = 0;
    return ReadBlock([&](const std::string& Line) {
        if (++Lines > 1000)
            return false;
        AddCapability(Caps, Line);
        return true;
    });
}

TPop3Error TPop3Client::Login(const std::string& Host, int Port, const std::string& User, const std::string& Password)
{
    const TPop3Error E = Open(Host, Port);
    return E != TPop3Error::None ? E : LoginUser(User, Password);
}

TPop3Error TPop3Client::AfterLogin(TPop3Error E)
{
    // Capabilities may change with the login (RFC 2449, 6): some servers name PIPELINING only now.
    LoggedIn = E == TPop3Error::None;
    if (LoggedIn)
        E = Capa();
    if (E != TPop3Error::None)
        T.Close();
    return E;
}

TPop3Error TPop3Client::Open(const std::string& Host, int Port)
{
    Code.clear();
    Caps = {};
    LoggedIn = false;
    bool Tls = false;
    for (int P : O.TlsPorts)
        Tls = Tls || P == Port;
    if (const TPop3Error E = T.Connect(Host, Port, Tls); E != TPop3Error::None)
        return E;
    TPop3Error E = ReadStatus();
    if (E == TPop3Error::None)
        E = Capa();
    if (E == TPop3Error::None && !Tls && Caps.Stls) {
        // Once the server offers encryption, the password goes only over an encrypted connection: a
        // refusal or a failed handshake ends the attempt, never a login in the clear.
        E = Command("STLS", "");
        if (E == TPop3Error::None)
            E = ReadStatus();
        if (E == TPop3Error::ServerErr || E == TPop3Error::BadReply)
            E = TPop3Error::TlsRefused;
        if (E == TPop3Error::None)
            E = T.StartTls(Host);
        // What the server said before the upgrade may have been forged on the way (RFC 2595).
        if (E == TPop3Error::None)
            E = Capa();
    }
    if (E != TPop3Error::None)
        T.Close();
    return E;
}

TPop3Error TPop3Client::LoginUser(const std::string& User, const std::string& Password)
{
    Code.clear();
    TPop3Error E = TPop3Error::None;
    const auto LoginStep = [&](std::string_view Verb, const std::string& Argument) {
        if (E != TPop3Error::None)
            return;
        E = Command(Verb, Argument);
        if (E == TPop3Error::None)
            E = ReadStatus();
        if (E == TPop3Error::ServerErr) {
            Code = ResponseCode(Status);
            E = TPop3Error::LoginRefused;
        }
    };
    LoginStep("USER", User);
    LoginStep("PASS", Password);
    return AfterLogin(E);
}

TPop3Error TPop3Client::LoginBearer(const std::string& User, const std::string& Token)
{
    Code.clear();
    const auto Offered = [&](std::string_view Mechanism) {
        return std::find(Caps.Sasl.begin(), Caps.Sasl.end(), Mechanism) != Caps.Sasl.end();
    };
    // XOAUTH2 first: it is the one Microsoft's POP servers take, and the others take it too.
    const bool Bearer = !Offered("XOAUTH2");
    if (Bearer && !Offered("OAUTHBEARER")) {
        T.Close();
        return TPop3Error::NoMechanism;
    }
    const std::optional<std::string> Response = Bearer ? OAuthBearerResponse(User, Token) : XOAuth2Response(User, Token);
    if (!Response) {
        T.Close();
        return TPop3Error::BadArgument;
    }
    // The two-step form (the data after the server's "+"), since some servers take no initial response.
    TPop3Error E = Command("AUTH", Bearer ? "OAUTHBEARER" : "XOAUTH2");
    if (E == TPop3Error::None)
        E = T.ReadLine(Status);
    if (E == TPop3Error::None && !IsContinuation(Status)) {
        if (ReplyKind(Status) == TReplyKind::Err) {
            Code = ResponseCode(Status);
            return TPop3Error::LoginRefused;
        }
        E = TPop3Error::BadReply;
    }
    if (E == TPop3Error::None)
        E = Command(*Response, "");
    if (E == TPop3Error::None)
        E = T.ReadLine(Status);
    if (E == TPop3Error::None && IsContinuation(Status)) {
        // The token was refused, and the challenge says why (base64 JSON, never shown): the client
        // acknowledges and the server ends the attempt with "-ERR".
        E = Command(SaslErrorAcknowledgement(Bearer), "");
        if (E == TPop3Error::None)
            E = T.ReadLine(Status);
        if (E == TPop3Error::None && ReplyKind(Status) != TReplyKind::Err)
            E = TPop3Error::BadReply;
    }
    if (E == TPop3Error::None) {
        switch (ReplyKind(Status)) {
        case TReplyKind::Ok:
            return AfterLogin(TPop3Error::None);
        case TReplyKind::Err:
            Code = ResponseCode(Status);
            return TPop3Error::LoginRefused;
        case TReplyKind::Other:
            E = TPop3Error::BadReply;
            break;
        }
    }
    T.Close();
    return E;
}

TPop3Error TPop3Client::Stat()
{
    const TPop3Error E = Command("STAT", "");
    return E != TPop3Error::None ? E : ReadStatus();
}

TPop3Error TPop3Client::Uidl(std::vector<std::string>& Uids)
{
    Uids.clear();
    TPop3Error E = Command("UIDL", "");
    if (E == TPop3Error::None)
        E = ReadStatus();
    if (E != TPop3Error::None)
        return E;
    E = ReadBlock([&](const std::string& Line) {
        if (Uids.size() >= O.Limits.MaxUidlEntries)
            return false;
        Uids.push_back(UidFromUidlLine(Line));
        return true;
    });
    if (E != TPop3Error::None)
        Uids.clear();
    return E;
}

TPop3Error TPop3Client::List(int Number, std::int32_t& Size)
{
    Size = -1;
    const TPop3Error E = Command("LIST", std::to_string(Number));
    return E != TPop3Error::None ? E : ReadListReply(Size);
}

TPop3Error TPop3Client::ReadListReply(std::int32_t& Size)
{
    Size = -1;
    std::string Text;
    const TPop3Error E = ReadStatus(&Text);
    if (E == TPop3Error::None)
        Size = SizeFromListText(Text);
    return E;
}

TPop3Error TPop3Client::Top(int Number, std::string& Header)
{
    Header.clear();
    const TPop3Error E = Command("TOP", std::to_string(Number) + " 0");
    return E != TPop3Error::None ? E : ReadTopReply(Header);
}

TPop3Error TPop3Client::ReadTopReply(std::string& Header)
{
    Header.clear();
    TPop3Error E = ReadStatus();
    if (E != TPop3Error::None)
        return E;
    bool Full = false;
    E = ReadBlock([&](const std::string& Line) {
        if (!Full && Header.size() + Line.size() + 2 <= O.Limits.MaxHeaderBytes) {
            Header += Line;
            Header += "\r\n";
        } else {
            Full = true;  // the rest of an oversized header is dropped, the session goes on
        }
        return true;
    });
    return E;
}

TPop3Error TPop3Client::Retr(int Number, std::string& Message, std::size_t MaxBytes, bool& Whole)
{
    Message.clear();
    Whole = true;
    const TPop3Error E = Command("RETR", std::to_string(Number));
    return E != TPop3Error::None ? E : ReadRetrReply(Message, MaxBytes, Whole);
}

TPop3Error TPop3Client::ReadRetrReply(std::string& Message, std::size_t MaxBytes, bool& Whole)
{
    Message.clear();
    Whole = true;
    TPop3Error E = ReadStatus();
    if (E != TPop3Error::None)
        return E;
    E = ReadBlock([&](const std::string& Line) {
        if (Whole && (Line.size() >= O.Limits.MaxLineBytes || Message.size() + Line.size() + 2 > MaxBytes))
            Whole = false;
        if (Whole) {
            Message += Line;
            Message += "\r\n";
        }
        return true;
    });
    if (!Whole || E != TPop3Error::None)
        Message.clear();
    return E;
}

TPop3Error TPop3Client::SkipReply(bool Block)
{
    const TPop3Error E = ReadStatus();
    if (E != TPop3Error::None || !Block)
        return E;
    return ReadBlock([](const std::string&) { return true; });
}

TPop3Error TPop3Client::Dele(int Number)
{
    const TPop3Error E = Command("DELE", std::to_string(Number));
    return E != TPop3Error::None ? E : ReadStatus();
}

TPop3Error TPop3Client::Quit()
{
    TPop3Error E = T.IsOpen() ? Command("QUIT", "") : TPop3Error::Closed;
    if (E == TPop3Error::None)
        E = ReadStatus();
    T.Close();
    return E;
}

}  // namespace ostrel

#include "Unit_ThreadMail.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "Unit_Coder.h"
#include "Unit_EncryptionRule.h"
#include "Unit_Filters.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_Text.h"
#include "Unit_ThreadSync.h"

namespace ostrel {
namespace {

using TUidIndex = std::unordered_map<std::string_view, std::size_t>;

constexpr const char* StatusStopped = QT_TRANSLATE_NOOP("ThreadMail", "Failed: the server stopped answering");
constexpr const char* StatusConnectionLost = QT_TRANSLATE_NOOP("ThreadMail", "Failed: connection lost");
constexpr const char* StatusTlsBroken = QT_TRANSLATE_NOOP("ThreadMail", "Failed: secure connection broken");
constexpr const char* StatusTlsRefused =
    QT_TRANSLATE_NOOP("ThreadMail", "Failed: the server would not encrypt the connection");
constexpr const char* StatusCommandRefused = QT_TRANSLATE_NOOP("ThreadMail", "Failed: the server refused a command");
constexpr const char* StatusBadReply = QT_TRANSLATE_NOOP("ThreadMail", "Failed: unexpected reply from the server");
constexpr const char* StatusNotTrustedWhy = QT_TRANSLATE_NOOP("ThreadMail", "Failed: certificate not trusted (%1)");
constexpr const char* StatusOnlyUnconfirmed = QT_TRANSLATE_NOOP("ThreadMail", "Failed: deletions not confirmed");
constexpr const char* StatusAndUnconfirmed = QT_TRANSLATE_NOOP("ThreadMail", "%1; deletions not confirmed");
constexpr const char* StatusAndPutOff[2] = {
    QT_TRANSLATE_NOOP("ThreadMail", "%1; %2 deletion put off (no copy could be kept)"),
    QT_TRANSLATE_NOOP("ThreadMail", "%1; %2 deletions put off (no copy could be kept)"),
};
constexpr const char* StatusTokenRefusedWhy = QT_TRANSLATE_NOOP("ThreadMail", "Failed: the sign-in server refused (%1)");

// Every status a worker ends or goes through with, for reading one back: 'N' a number, 'T' a server's
// word kept as it stands, 'R' a refused certificate's reasons (RetellCertificateReason), 'S'
// another status. Those that add to another status come first: the end of a text tells them apart,
// while a status with a word of the server's in it could take the addition for part of that word.
std::vector<TSentence> MakeStatusSentences()
{
    std::vector<TSentence> All;
    All.push_back({"ThreadMail", StatusAndUnconfirmed, "S"});
    for (const char* S : StatusAndPutOff)
        All.push_back({"ThreadMail", S, "SN"});
    for (const std::string_view S : {StatusConnecting, StatusChecking, StatusDisconnecting, StatusCanceled, StatusOk,
                                     StatusNotReached, StatusLoginRefused, StatusNotTrusted, StatusPasswordNeeded,
                                     StatusSecretMismatch, StatusNoJunkFolder, StatusSignInAgain, StatusSignInRefused,
                                     StatusNoOAuth, StatusTokenAnswerBad, StatusTokenRefused, StatusTokenNotHttps})
        All.push_back({"ThreadSync", S.data(), ""});
    for (const std::string_view S : {StatusEncryptionGone, StatusNotEncrypted, StatusBearerNeedsEncryption})
        All.push_back({"EncryptionRule", S.data(), ""});
    for (const char* S : {StatusStopped, StatusConnectionLost, StatusTlsBroken, StatusTlsRefused, StatusCommandRefused,
                          StatusBadReply, StatusOnlyUnconfirmed})
        All.push_back({"ThreadMail", S, ""});
    All.push_back({"ThreadSync", ProgressTemplate, "NN"});
    All.push_back({"ThreadMail", StatusNotTrustedWhy, "R"});
    All.push_back({"ThreadMail", StatusTokenRefusedWhy, "T"});
    return All;
}

// UID -> position of its first message in L (only those passing Keep).
template <class TKeep>
TUidIndex FirstPositions(const TMessageList& L, TKeep Keep)
{
    // The keys are views into the messages' own UID strings, so a message must outlive the index;
    // moving its unique_ptr is harmless, since the message stays where it is. On a duplicate UID
    // emplace keeps the first position.
    TUidIndex Index;
    Index.reserve(L.size());
    for (std::size_t i = 0; i < L.size(); ++i)
        if (Keep(*L[i]))
            Index.emplace(L[i]->UID, i);
    return Index;
}

}  // namespace

std::span<const TSentence> StatusSentences()
{
    static const std::vector<TSentence> All = MakeStatusSentences();
    return All;
}

// Gives one action per listed UID. A UID found in a Prev list is confirmed and moves to the
// matching current list (Keep); one found nowhere is new (Fetch); one marked in a current list is
// taken out of it (Delete); one there unmarked stays (Keep). Removed tells whether a marked
// message left its list. The lists must hold no null pointers on entry, as they are dereferenced
// unchecked.
std::vector<TEntryAction> ReconcileListing(TSharedState& S, const std::vector<std::string>& Uids, bool& Removed,
                                           std::vector<TTakenMessage>* Taken, bool ProgramMarks)
{
    std::vector<TEntryAction> Actions(Uids.size(), TEntryAction::Keep);
    Removed = false;
    // Released only after the indexes, whose keys point into these messages, are gone.
    TMessageList Released;

    std::lock_guard Lock(S.MessagesLock);
    {
        const auto All = [](const TMyMessage&) { return true; };
        // With ProgramMarks off, a message marked without UserMarked is not found here and so
        // stays on the server.
        const auto Marked = [ProgramMarks](const TMyMessage& M) { return M.DelIt && (ProgramMarks || M.UserMarked); };
        struct TStored { TMessageList& Prev; TMessageList& Current; TUidIndex Index; };
        TStored Stored[] = {
            {S.PrevUnsorted, S.MesListUnsorted, FirstPositions(S.PrevUnsorted, All)},
            {S.PrevSpam, S.MesListSpam, FirstPositions(S.PrevSpam, All)},
            {S.PrevFriends, S.MesListFriends, FirstPositions(S.PrevFriends, All)},
        };
        std::unordered_set<std::string_view> Current;
        for (const TMessageList* L : {&S.MesListUnsorted, &S.MesListSpam, &S.MesListFriends})
            for (const auto& M : *L)
                Current.insert(M->UID);
        // Marked messages are looked for in spam first, then unsorted, then friends.
        struct TMarked { TListKind Kind; TMessageList& List; TUidIndex Index; };
        TMarked MarkedIn[] = {
            {TListKind::Spam, S.MesListSpam, FirstPositions(S.MesListSpam, Marked)},
            {TListKind::Unsorted, S.MesListUnsorted, FirstPositions(S.MesListUnsorted, Marked)},
            {TListKind::Friends, S.MesListFriends, FirstPositions(S.MesListFriends, Marked)},
        };

        std::unordered_set<std::string_view> Seen;
        for (std::size_t i = 0; i < Uids.size(); ++i) {
            const std::string_view Uid = Uids[i];
            // A repeated UID keeps the default action: for an unknown "7" listed twice the actions
            // are Fetch, Keep, so it is not downloaded twice.
            if (!Seen.insert(Uid).second)
                continue;
            bool Confirmed = false;
            for (TStored& St : Stored) {
                const auto It = St.Index.find(Uid);
                if (It == St.Index.end())
                    continue;
                // Leaves a null slot in Prev instead of erasing, which would shift the positions
                // the index holds. Appending to the current list likewise leaves the positions in
                // MarkedIn true.
                St.Current.push_back(std::move(St.Prev[It->second]));
                Confirmed = true;
                break;
            }
            if (Confirmed)
                continue;
            if (!Current.count(Uid)) {
                Actions[i] = TEntryAction::Fetch;
                continue;
            }
            for (TMarked& Mk : MarkedIn) {
                const auto It = Mk.Index.find(Uid);
                if (It == Mk.Index.end())
                    continue;
                // With Taken the caller becomes the owner and can still put the message back if
                // the session fails; otherwise it is freed on return.
                if (Taken)
                    Taken->push_back({Mk.Kind, std::move(Mk.List[It->second])});
                else
                    Released.push_back(std::move(Mk.List[It->second]));
                Actions[i] = TEntryAction::Delete;
                Removed = true;
                break;
            }
        }
    }
    // The null slots are closed up only now, when no index of positions is in use any more.
    for (TMessageList* L : {&S.PrevUnsorted, &S.PrevSpam, &S.PrevFriends, &S.MesListUnsorted, &S.MesListSpam,
                            &S.MesListFriends})
        CompactMessageList(*L);
    return Actions;
}

bool HoldsMessagesOf(TSharedState& S, std::string_view Account)
{
    std::lock_guard Lock(S.MessagesLock);
    for (const TMessageList* L : {&S.MesListSpam, &S.MesListUnsorted, &S.MesListFriends})
        for (const auto& M : *L)
            if (M && M->Account == Account)
                return true;
    return false;
}

// Uids must be a complete listing of Account: an empty one removes every message of that account.
// Messages of other accounts are left alone.
bool RemoveVanished(TSharedState& S, std::string_view Account, const std::vector<std::string>& Uids)
{
    const std::unordered_set<std::string_view> Listed(Uids.begin(), Uids.end());
    bool Any = false;
    for (TMessageList* L : {&S.MesListSpam, &S.MesListUnsorted, &S.MesListFriends}) {
        std::lock_guard Lock(S.MessagesLock);
        // The erase stands left of the ||, so it runs even when an earlier list already set Any.
        Any = std::erase_if(*L, [&](const std::unique_ptr<TMyMessage>& M) {
                  return M->Account == Account && !Listed.count(M->UID);
              }) > 0 || Any;
    }
    return Any;
}

std::string_view FailureText(TPop3Error Error)
{
    switch (Error) {
    case TPop3Error::Timeout:
        return StatusStopped;
    case TPop3Error::Closed:
    case TPop3Error::Connect:
        return StatusConnectionLost;
    case TPop3Error::Tls:
        return StatusTlsBroken;
    case TPop3Error::TlsRefused:
        return StatusTlsRefused;
    case TPop3Error::LoginRefused:
        return StatusLoginRefused;
    case TPop3Error::ServerErr:
        return StatusCommandRefused;
    case TPop3Error::BadReply:
    case TPop3Error::TooLarge:
    case TPop3Error::BadArgument:
        return StatusBadReply;
    case TPop3Error::NoMechanism:
        return StatusNoOAuth;
    case TPop3Error::Canceled:
        return StatusCanceled;
    case TPop3Error::None:
        break;
    }
    return StatusOk;
}

std::string FinalStatusText(TPop3Error Failure, int PutOff, std::string_view CertificateReason, bool Unconfirmed)
{
    std::string Text(FailureText(Failure));
    if (Failure == TPop3Error::Tls && !CertificateReason.empty())
        Text = FilledIn(StatusNotTrustedWhy, {CertificateReason});
    if (Unconfirmed)
        Text = Failure == TPop3Error::None ? StatusOnlyUnconfirmed : FilledIn(StatusAndUnconfirmed, {Text});
    if (PutOff > 0)
        Text = FilledIn(StatusAndPutOff[PutOff != 1], {Text, std::to_string(PutOff)});
    return Text;
}

std::string TokenFailureText(const TTokenAnswer& Answer)
{
    switch (Answer.Result) {
    case TTokenResult::Refused:
        return std::string(StatusSignInAgain);
    case TTokenResult::Error:
        return Answer.ErrorCode.empty() ? std::string(StatusTokenRefused)
                                        : FilledIn(StatusTokenRefusedWhy, {Answer.ErrorCode});
    case TTokenResult::BadAnswer:
        return std::string(StatusTokenAnswerBad);
    case TTokenResult::NotAllowed:
        return std::string(StatusTokenNotHttps);
    case TTokenResult::Unreachable:
        return std::string(StatusNotReached);
    case TTokenResult::Canceled:
        return std::string(StatusCanceled);
    case TTokenResult::Ok:
        break;
    }
    return std::string(StatusOk);
}

TMailThread::TMailThread(TSyncRun& R, const TAccount& Account)
    : Run(R), S(R.S), Bin(R.Bin), Server(Account.Server), User(Account.User), Password(Account.Password), Name(Account.Name),
      Port(Account.Port), PasswordUnread(Account.PasswordUnread), SecretMismatch(Account.SecretMismatch), SignIn(Account.SignIn), Encryption(Account.Encryption),
      Protocol(Account.Protocol), DeleteTo(Account.DeleteTo)
{
    if (const auto It = R.TrustedCertificates.find(Name); It != R.TrustedCertificates.end())
        TrustedFingerprint = It->second;
}

bool TMailThread::Canceled() const { return S.SyncCanceled.load(); }

void TMailThread::Status(std::string_view Text, int Percent, bool Report) { Run.UpdateStatus(Name, Text, Percent, Report); }

// Sleeps in slices of 50 ms so that a cancel is noticed soon; 250 ms makes five slices.
void TMailThread::Pause(int Ms) const
{
    for (int Waited = 0; Waited < Ms && !Canceled(); Waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// True means logged in. On false the cause is in SignInFailure, in Failure or in GaveUp, or the
// user canceled; Failure may then still be None, so callers must not read None as success.
bool TMailThread::ConnectLoop(const std::function<TPop3Error()>& Attempt, const std::function<std::string()>& LoginCode,
                              TPop3Transport& Transport, TPop3Error& Failure)
{
    // Retried until it works or the user cancels, as a mail tool does while a network comes up; the
    // growing pause keeps a refusing server from being hammered and the processor from spinning. A
    // login the server refuses is not tried again and again: servers that count failures lock the
    // account or ban the address.
    int Delay = 250;
    int RefusedWithoutCode = 0;
    const auto Start = std::chrono::steady_clock::now();
    const auto Limit = std::chrono::milliseconds(Run.ConnectGiveUpMs);
    while (!Canceled()) {
        const TPop3Error E = Attempt();
        // Looked at before the error code: the login methods return Closed or Connect along with a
        // final SignInFailure, and by the code alone those would be retried.
        if (!SignInFailure.empty())
            return false;
        if (E == TPop3Error::None) {
            Run.ReportSecurity(Name, Transport.Encrypted() ? TConnectionSecurity::Encrypted : TConnectionSecurity::Unencrypted);
            return true;
        }
        if (E == TPop3Error::Tls || E == TPop3Error::TlsRefused) {
            // Trying again meets the same certificate, and a login in the clear is never the way out.
            Failure = E;
            Certificate = Transport.RefusedCertificate();
            if (!Certificate.Fingerprint.empty())
                Run.ReportCertificate(Name, Certificate);
            SignInFailure = EncryptionLostText(Encryption, E, !Certificate.Fingerprint.empty());
            return false;
        }
        if (E == TPop3Error::LoginRefused) {
            // RFC 3206: [IN-USE] and [SYS/TEMP] pass; [AUTH] is the credentials. Without a code, a
            // second refusal in a row is taken as the credentials too.
            const std::string Code = LoginCode();
            if (Code == "IN-USE" || Code == "SYS/TEMP") {
                RefusedWithoutCode = 0;
            } else if (Code == "AUTH" || ++RefusedWithoutCode >= 2) {
                Failure = E;
                return false;
            }
        }
        // Zero or less means no time limit. The test follows a failed attempt, so at least one is
        // made however short the limit.
        if (Run.ConnectGiveUpMs > 0 && std::chrono::steady_clock::now() - Start >= Limit) {
            GaveUp = true;
            return false;
        }
        Pause(Delay);
        // The pauses run 250, 500, 1000, 2000 and then 4000 ms.
        Delay = std::min(Delay * 2, 4000);
    }
    return false;
}

// For an OAuth account Password holds the refresh token, which is also the key of the cached
// access token. Fresh skips the cache and asks the provider.
TTokenResult TMailThread::AccessToken(bool Fresh, std::string& Token)
{
    if (!Fresh) {
        Token = Run.AccessTokens.Get(Password, SteadyNowMs());
        if (!Token.empty())
            return TTokenResult::Ok;
    }
    const TTokenAnswer A = RefreshAccessToken(SignIn, Password, &S.SyncCanceled);
    if (A.Result != TTokenResult::Ok) {
        // No answer at all is retried like a connection that does not stand; an answer is final.
        if (A.Result != TTokenResult::Unreachable && A.Result != TTokenResult::Canceled)
            SignInFailure = TokenFailureText(A);
        return A.Result;
    }
    // The provider may replace the refresh token. The report needs the old and the new one, and
    // the old cache key has to be dropped, so both happen before Password is overwritten; Put then
    // files the access token under the key the next Get will use.
    if (!A.RefreshToken.empty() && A.RefreshToken != Password) {
        Run.ReportRotatedToken(Name, Password, A.RefreshToken);
        Run.AccessTokens.Forget(Password);
        Password = A.RefreshToken;
    }
    Run.AccessTokens.Put(Password, A.AccessToken, SteadyNowMs(), A.ExpiresIn);
    Token = A.AccessToken;
    return TTokenResult::Ok;
}

bool TMailThread::MayLogIn(TPop3Transport& Transport, bool Bearer)
{
    // An empty text means the login may go ahead. A refusal stays in SignInFailure, where
    // ConnectLoop finds it and stops.
    SignInFailure = RefuseUnencrypted(Encryption, Transport.Encrypted(), IsLoopbackHost(Server), Bearer);
    if (SignInFailure.empty())
        return true;
    Transport.Close();
    return false;
}

template <class TClient>
TPop3Error TMailThread::LoginWithPassword(TClient& Client, TPop3Transport& Transport)
{
    // The connection is opened and judged by MayLogIn before the password is sent.
    if (const TPop3Error E = Client.Open(Server, Port); E != TPop3Error::None)
        return E;
    return MayLogIn(Transport, false) ? Client.LoginUser(User, Password) : TPop3Error::Closed;
}

template <class TClient>
TPop3Error TMailThread::LoginWithToken(TClient& Client, TPop3Transport& Transport)
{
    std::string Token;
    // An unreachable provider is reported as Connect, so ConnectLoop tries again; a final answer
    // has already set SignInFailure, which ends the loop.
    if (const TTokenResult R = AccessToken(false, Token); R != TTokenResult::Ok)
        return R == TTokenResult::Canceled ? TPop3Error::Canceled : TPop3Error::Connect;
    if (const TPop3Error E = Client.Open(Server, Port); E != TPop3Error::None)
        return E;
    if (!MayLogIn(Transport, true))
        return TPop3Error::Closed;
    TPop3Error E = Client.LoginBearer(User, Token);
    // Captures E by reference, so the second call below judges the second login. IN-USE and
    // SYS/TEMP do not speak against the token and are left to ConnectLoop to retry.
    const auto Refused = [&] {
        const std::string& Code = Client.LoginCode();
        return E == TPop3Error::LoginRefused && Code != "IN-USE" && Code != "SYS/TEMP";
    };
    // The flag is a member, so it also holds over later attempts of ConnectLoop: a token refused
    // again is final instead of being refreshed each time.
    if (Refused() && !RefreshedAfterRefusal) {
        // The token may have been revoked or have run out early: one fresh token, on the same session.
        RefreshedAfterRefusal = true;
        // Forgotten before the refresh, so that if the provider cannot be reached the next attempt
        // does not pick the refused token from the cache.
        Run.AccessTokens.Forget(Password);
        if (const TTokenResult R = AccessToken(true, Token); R != TTokenResult::Ok) {
            Client.Abort();
            return R == TTokenResult::Canceled ? TPop3Error::Canceled : TPop3Error::Connect;
        }
        E = Client.LoginBearer(User, Token);
    }
    if (Refused()) {
        Run.AccessTokens.Forget(Password);
        SignInFailure = StatusSignInRefused;
    } else if (E == TPop3Error::NoMechanism) {
        SignInFailure = StatusNoOAuth;
    }
    if (E != TPop3Error::None)
        Client.Abort();
    return E;
}

template <class TClient>
bool TMailThread::LogIn(TClient& Client, TPop3Transport& Transport, TPop3Error& Failure)
{
    const auto Attempt = [&] {
        return SignIn.OAuth() ? LoginWithToken(Client, Transport) : LoginWithPassword(Client, Transport);
    };
    return ConnectLoop(Attempt, [&] { return Client.LoginCode(); }, Transport, Failure);
}

// The template's body is visible only in this source file, so an IMAP login called from elsewhere
// needs this instantiation to link. Execute brings about the POP3 one by its own call.
template bool TMailThread::LogIn<TImapClient>(TImapClient&, TPop3Transport&, TPop3Error&);

TPop3Error TMailThread::ListMailbox(TPop3Client& Client, std::vector<std::string>& Uids)
{
    if (const TPop3Error E = Client.Stat(); E != TPop3Error::None)
        return E;
    int Delay = 250;
    for (;;) {
        const TPop3Error E = Client.Uidl(Uids);
        // Only a refused UIDL is repeated, with growing pauses and until the user cancels; success
        // and other errors go straight back.
        if (E != TPop3Error::ServerErr)
            return E;
        if (Canceled())
            return TPop3Error::Canceled;
        Pause(Delay);
        Delay = std::min(Delay * 2, 4000);
    }
}

std::unique_ptr<TMyMessage> TMailThread::SortNew(const std::string& Header, bool HeaderRead, std::int32_t Size,
                                                 const std::string& Uid)
{
    auto M = std::make_unique<TMyMessage>();
    if (HeaderRead)
        ParseHeaderBlock(Header, *M);
    M->Size = Size;
    M->Account = Name;
    M->DelIt = false;
    M->UID = Uid;
    DecodeHeaderFields(*M);
    M->SubjectText = MakeSubjectText(M->Subject);
    if (M->Recipients.empty())
        M->Recipients.push_back({});
    // Outside the lock: the classification drops them again while the evidence is off.
    M->Tokens = HeaderTokens(*M, Header);
    MarkBuiltInTests(*M);  // here, so that the pass after the run need not run every test again
    bool Placed = true;
    {
        std::lock_guard Lock(S.MessagesLock);
        Placed = ClassifyMessage(S, M);
    }
    // Fiery: shown nowhere, and deleted by the caller once the lock is released, so that a slow
    // server cannot hold up the views and the other workers.
    return Placed ? nullptr : std::move(M);
}

// File, DeletedAt and Size are left for TRecycleBin::Keep to fill in.
TBinEntry TMailThread::BinEntryOf(const TMyMessage& M, TBinReason Reason) const
{
    TBinEntry Meta;
    Meta.Account = Name;
    Meta.UID = M.UID;
    Meta.Server = Server;
    Meta.Reason = Reason;
    Meta.From = FromAsShown(M);
    Meta.Subject = M.Subject;
    Meta.Why = M.Reason;
    return Meta;
}

// DelIt is set again because ReconcileListing looks for it; UserMarked stays as it was. The event
// is sent after the lock is released, so a listener may take MessagesLock itself.
void TMailThread::PutBack(std::unique_ptr<TMyMessage> M, TListKind To)
{
    M->DelIt = true;
    {
        std::lock_guard Lock(S.MessagesLock);
        S.CurrentList(To).push_back(std::move(M));
    }
    Run.Events.ListsChanged();
}

void TMailThread::Execute()
{
    if (SecretMismatch) {
        Status(StatusSecretMismatch, 0);
        Run.DecrementThreads();
        return;
    }
    if (PasswordUnread) {
        // Never a login with an empty password: the server would count it as a failed attempt.
        Status(StatusPasswordNeeded, 0);
        Run.DecrementThreads();
        return;
    }
    if (Protocol == TProtocol::Imap) {
        ExecuteImap();
        return;
    }
    auto Transport = MakeSocketTransport(Run.Options, &S.SyncCanceled, TrustedFingerprint);
    TPop3Client Client(*Transport, Run.Options);
    Status(StatusConnecting, 0);
    TPop3Error Failure = TPop3Error::None;
    std::vector<std::string> Uids;
    bool Listed = false;
    if (LogIn(Client, *Transport, Failure) && !Canceled()) {
        Status(StatusChecking, 0);
        Failure = ListMailbox(Client, Uids);
        Listed = Failure == TPop3Error::None;
    }
    if (Listed && !Canceled())
        Failure = Synchronize(Client, Uids);
    WindDown(Listed, Uids);
    const bool Confirmed = Client.Quit() == TPop3Error::None;
    const bool Unconfirmed = DelesAccepted > 0 && !Confirmed;
    // The server keeps what it was not seen to delete: those messages wait in their lists, still
    // marked, and their copies in the bin spare a second download.
    if (!Confirmed && Bin)
        for (TTakenMessage& D : Deleted)
            PutBack(std::move(D.Message), D.From);
    Deleted.clear();
    Uids.clear();
    EndStatus(Failure, Unconfirmed);
    Run.DecrementThreads();
}

void TMailThread::WindDown(bool Listed, const std::vector<std::string>& Uids)
{
    // Marked messages the session ended before are not lost: with the bin they wait, still marked, in
    // their lists; without it they come back as new at the next run, as they always did.
    for (TTakenMessage& T : Taken)
        if (T.Message && Bin)
            PutBack(std::move(T.Message), T.From);
    Taken.clear();
    // The listing was complete, so vanished messages are known even when a later step failed.
    if (Listed && !Canceled() && MayHaveVanished && RemoveVanished(S, Name, Uids))
        Run.Events.ListsChanged();
    if (Bin)
        Bin->SaveIndex();
    Status(StatusDisconnecting, 0);
}

// The order matters: a cancel, a SignInFailure and giving up can each leave Failure at None, which
// FinalStatusText would report as StatusOk. A missing junk folder is mentioned only when nothing
// failed.
void TMailThread::EndStatus(TPop3Error Failure, bool Unconfirmed)
{
    if (Canceled())
        Status(StatusCanceled, 0);
    else if (!SignInFailure.empty())
        Status(SignInFailure, 0);
    else if (GaveUp)
        Status(StatusNotReached, 0);
    else if (NoJunkFolder && Failure == TPop3Error::None)
        Status(StatusNoJunkFolder, 0);
    else
        Status(FinalStatusText(Failure, PutOff, Certificate.Reason, Unconfirmed), 0);
}

}  // namespace ostrel

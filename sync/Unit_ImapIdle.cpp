/*
 * Runs one thread per watched mailbox, which connects, signs in, selects INBOX and waits in IDLE
 * rounds, calling back when the mailbox grows. Execute repeats Session as long as it returns
 * Watching, with a growing pause between attempts; another result is stored in Ended and finishes
 * the thread. The atomic Stop is shared by the thread, its transport and the owner, and Wake cuts
 * a pause short. TImapWatchers compares the running watches with the accounts wanted now, and
 * stops or starts those that differ.
 */
#include "Unit_ImapIdle.h"

#include <algorithm>
#include <chrono>

#include "Unit_EncryptionRule.h"
#include "Unit_Imap.h"

namespace ostrel {
namespace {

constexpr int FirstRetryMs = 30 * 1000;
constexpr int LastRetryMs = 15 * 60 * 1000;
// A session that idled this long was a good one: the failures before it are forgotten.
constexpr auto SteadySession = std::chrono::minutes(5);

}  // namespace

// One failure or fewer gives 30 s, five give 480 s, and six reach 960 s, which is cut to 900 s.
// The loop ends once the limit is passed, so a large count cannot overflow Ms.
int IdleRetryDelayMs(int Failures)
{
    std::int64_t Ms = FirstRetryMs;
    for (int i = 1; i < Failures && Ms < LastRetryMs; ++i)
        Ms *= 2;
    return static_cast<int>(std::min<std::int64_t>(Ms, LastRetryMs));
}

TImapWatch::TImapWatch(TWatchAccount Account, const TPop3Options& Options, TAccessTokens& AccessTokens,
                       std::function<void(const std::string&)> NewMail, int Reissue)
    : A(std::move(Account)), Options(Options), Tokens(AccessTokens), OnNewMail(std::move(NewMail)),
      ReissueMs(Reissue)
{
    // Started in the body, when the members Execute uses are already built.
    Thread = std::thread([this] { Execute(); });
}

TImapWatch::~TImapWatch()
{
    RequestStop();
    Thread.join();
}

void TImapWatch::RequestStop()
{
    {
        // Setting Stop under the lock keeps the notification from falling between Pause's test of
        // Stop and its sleep, where it would be lost and the full pause slept out.
        std::lock_guard L(Lock);
        Stop = true;
    }
    Wake.notify_all();
}

void TImapWatch::Pause(int Ms)
{
    std::unique_lock L(Lock);
    Wake.wait_for(L, std::chrono::milliseconds(Ms), [this] { return Stop.load(); });
}

void TImapWatch::Execute()
{
    int Failures = 0;
    while (!Stop) {
        const auto Start = std::chrono::steady_clock::now();
        bool Idled = false;
        const TWatchState S = Session(Idled);
        if (S != TWatchState::Watching) {
            Ended = S;
            return;
        }
        if (Stop)
            break;
        // A steady session counts as the first failure of a new row, so the next pause is 30 s
        // again.
        Failures = Idled && std::chrono::steady_clock::now() - Start >= SteadySession ? 1 : Failures + 1;
        Pause(IdleRetryDelayMs(Failures));
    }
    Ended = TWatchState::Stopped;
}

TWatchState TImapWatch::Session(bool& Idled)
{
    auto Transport = MakeSocketTransport(Options, &Stop, A.TrustedFingerprint);
    TImapClient C(*Transport, Options);
    std::string Token;
    if (A.OAuth) {
        // Only a token a run fetched: without one, the next check fetches it and the watch waits.
        Token = Tokens.Get(A.Secret, SteadyNowMs());
        if (Token.empty())
            return TWatchState::Watching;
    }
    TPop3Error E = C.Open(A.Server, A.Port);
    if (E == TPop3Error::Tls || E == TPop3Error::TlsRefused)
        return TWatchState::Refused;
    if (E != TPop3Error::None)
        return TWatchState::Watching;
    // Checked before the login, so that no password or token goes over a connection the account's
    // rule refuses.
    if (!RefuseUnencrypted(A.Encryption, Transport->Encrypted(), IsLoopbackHost(A.Server), A.OAuth).empty()) {
        C.Abort();
        return TWatchState::Refused;
    }
    if (!C.PreAuthenticated()) {
        E = A.OAuth ? C.LoginBearer(A.User, Token) : C.LoginUser(A.User, A.Secret);
        if (E == TPop3Error::LoginRefused) {
            const std::string& Code = C.LoginCode();
            C.Abort();
            // These codes do not condemn the password itself, so the login is tried again later.
            if (Code == "IN-USE" || Code == "SYS/TEMP")
                return TWatchState::Watching;
            if (A.OAuth)
                Tokens.Forget(A.Secret);  // the next run fetches a fresh one; the watch starts anew then
            return TWatchState::Refused;
        }
        if (E != TPop3Error::None) {
            C.Abort();
            return E == TPop3Error::NoMechanism ? TWatchState::Refused : TWatchState::Watching;
        }
    }
    std::uint32_t UidValidity = 0;
    E = C.SelectInbox(UidValidity);
    while (E == TPop3Error::None && !Stop) {
        bool Grew = false;
        E = C.Idle(ReissueMs, [this] { return Stop.load(); }, Grew);
        if (E == TPop3Error::NoMechanism) {
            C.Logout();
            return TWatchState::NoIdle;  // asked after the login: some servers name it only then
        }
        // Set when a round ends cleanly; Execute needs it to start its failure count afresh.
        Idled = Idled || E == TPop3Error::None;
        if (E == TPop3Error::None && Grew && OnNewMail)
            OnNewMail(A.Name);
    }
    if (C.Connected())
        C.Logout();
    return TWatchState::Watching;
}

void TImapWatchers::StopAll()
{
    // Asking all of them first lets the threads wind down together; clear() then joins them one by
    // one.
    for (const auto& W : Watches)
        W->RequestStop();
    Watches.clear();
}

void TImapWatchers::Update(const std::vector<TAccount>& Accounts, const std::map<std::string, std::string>& Fingerprints,
                           bool On)
{
    std::vector<TWatchAccount> Wanted;
    if (On)
        for (const TAccount& Acc : Accounts) {
            if (!Acc.Active || Acc.Protocol != TProtocol::Imap || Acc.PasswordUnread || Acc.SecretMismatch ||
                Acc.Server.empty())
                continue;
            TWatchAccount W{Acc.Name, Acc.Server, Acc.User, Acc.Password, Acc.Port, Acc.SignIn.OAuth(), Acc.Encryption, {}};
            if (const auto It = Fingerprints.find(Acc.Name); It != Fingerprints.end())
                W.TrustedFingerprint = It->second;
            Wanted.push_back(std::move(W));
        }
    // Watches whose account went or changed stop, all asked at once so that their ends overlap, then
    // joined; new ones start.
    const auto Gone = [&](const std::unique_ptr<TImapWatch>& W) {
        return std::find(Wanted.begin(), Wanted.end(), W->Account()) == Wanted.end();
    };
    for (const auto& W : Watches)
        if (Gone(W))
            W->RequestStop();
    // Must come before the loop below: Find goes by name alone, so a changed account's old watch
    // would keep its new one from starting.
    std::erase_if(Watches, Gone);
    // A watch that ended by itself is still listed, so an unchanged account without IDLE is not
    // tried again here.
    for (TWatchAccount& W : Wanted)
        if (!Find(W.Name))
            Watches.push_back(std::make_unique<TImapWatch>(std::move(W), Options, Tokens, OnNewMail));
}

const TImapWatch* TImapWatchers::Find(const std::string& Account) const
{
    // The pointer holds until Update or StopAll removes that watch.
    for (const auto& W : Watches)
        if (W->Account().Name == Account)
            return W.get();
    return nullptr;
}

}  // namespace ostrel

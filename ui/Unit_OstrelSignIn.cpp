// The main window's part in OAuth2 sign-ins: the first access token of a sign-in, the tokens runs
// replaced, the notice that an account must sign in again, and the sign-ins kept in Ostrel.ini (with
// what is known of each account's encryption and each IMAP account's protocol, kept the same way).
#include <QSystemTrayIcon>

#include "Unit_Ansi.h"
#include "Unit_Notifier.h"
#include "Unit_Ostrel.h"
#include "Unit_SignInAfterRun.h"
#include "Unit_Accounts.h"

namespace ostrel {

void TFormOstrel::SignedIn(const TSignInResult& Result)
{
    SyncRun->AccessTokens.Put(Result.RefreshToken, Result.AccessToken, SteadyNowMs(), Result.ExpiresIn);
}

void TFormOstrel::SaveAccountSettings()
{
    std::vector<TAccountSignIn> Now = SignInsOf(S.AccountList);
    std::vector<TAccountEncryption> Known = EncryptionsOf(S.AccountList);
    std::vector<TAccountProtocol> Protocols = ProtocolsOf(S.AccountList);
    // Accounts.dat has just been written with its tokens marked.
    if (Now == Settings.SignIns && Known == Settings.Encryption && Protocols == Settings.Protocols && Settings.TokensMarked)
        return;
    Settings.TokensMarked = true;
    Settings.SignIns = std::move(Now);
    Settings.Encryption = std::move(Known);
    Settings.Protocols = std::move(Protocols);
    SaveOstrelSettings(S.DataDir, Settings);
}

void TFormOstrel::KeepSignIns(const std::vector<TStatusRow>& Rows)
{
    // A replaced refresh token is kept at once: the old one may already be dead.
    if (ApplyRotatedTokens(S.AccountList, SyncRun->TakeRotatedTokens()))
        SaveAccounts(S);
    // A server seen to encrypt gets no secret unencrypted again, even when a later run is offered less.
    if (RememberEncryption(S.AccountList, Rows))
        SaveAccountSettings();
    const QString Body = TranslatedSignInAgain(AccountsToSignInAgain(Rows), FromAnsi);
    if (Body.isEmpty())
        return;
    // Told even when new-mail notifications are off: a lapsed sign-in would otherwise stop the checks
    // without a word, and mail would wait unscreened.
    if (!Notifier->Notify("Ostrel", Body) && Tray->isVisible())
        Tray->showMessage("Ostrel", Body, QSystemTrayIcon::Warning);
}

}  // namespace ostrel

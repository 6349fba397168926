// The account dialog: one mailbox account of AccountList, added or changed for the options dialog.
#pragma once

#include <functional>

#include "Unit_CertificateTrust.h"
#include "Unit_EditChecks.h"
#include "Unit_EditDialog.h"
#include "Unit_EncryptionRule.h"
#include "Unit_OAuthProviders.h"
#include "Unit_OAuthSignIn.h"
#include "Unit_SharedState.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class TFormAccount final : public TEditDialog {
    Q_OBJECT
public:
    TFormAccount(TSharedState& State, QWidget* Parent = nullptr);

    QLineEdit* EditName = nullptr;
    // "POP3" or "IMAP"; choosing fills the other protocol's usual port (and a provider's server).
    QComboBox* ComboProtocol = nullptr;
    QLineEdit* EditServer = nullptr;
    QLineEdit* EditPort = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    // IMAP only: the folder deleted mail moves to; empty for the server's junk folder.
    QLineEdit* EditJunkFolder = nullptr;
    // Shown below the boxes only when there is something to say of the server's certificate.
    QLabel* LabelCertificate = nullptr;
    QPushButton* ButtonTrustCertificate = nullptr;
    QPushButton* ButtonForgetCertificate = nullptr;
    // Shown when the account's password is in the keyring and the keyring did not give it.
    QLabel* LabelPasswordNeeded = nullptr;
    // Below the boxes: how the account signs in ("Password", "Microsoft", "Google", "Custom"); for
    // Custom the provider's addresses, scope and client ID; for OAuth2 the sign-in and what came of it.
    QComboBox* ComboSignIn = nullptr;
    QLineEdit* EditAuthorizationUrl = nullptr;
    QLineEdit* EditTokenUrl = nullptr;
    QLineEdit* EditScope = nullptr;
    QLineEdit* EditClientId = nullptr;
    QPushButton* ButtonSignIn = nullptr;
    QLabel* LabelSignIn = nullptr;

    // The client IDs of Ostrel.ini (the build's stand behind them).
    TOAuthClientIds ClientIds;
    // Opens the provider's sign-in page: the desktop's browser unless set (tests follow it themselves).
    std::function<bool(const QUrl&)> OpenBrowser;
    // A sign-in succeeded: its first access token is good for the next run.
    std::function<void(const TSignInResult&)> SignedIn;

    // Where the certificates are known; null: nothing is said of them. CertificatesChanged stores a
    // newly trusted one; ConfirmTrust asks the user with the fingerprint in view (tests answer it).
    TCertificateTrust* Certificates = nullptr;
    std::function<void()> CertificatesChanged;
    std::function<bool(const QString& Question)> ConfirmTrust;

    // Before a password account's first login to a server elsewhere, what the server offers
    // (ProbeServerWaiting; unset: not checked); a server without encryption is sent the password only
    // once the user agreed through ConfirmUnencrypted (tests answer both).
    std::function<TServerOffer(const std::string& Host, int Port, TProtocol Protocol)> ProbeServer;
    std::function<bool(const QString& Question)> ConfirmUnencrypted;

    // Set by the options dialog before it shows this one: "Add..." appends, "Modify..." changes the
    // account at SelectedIndex of AccountList.
    bool AccountAddMode = false;
    int SelectedIndex = -1;

    // The boxes as the lists hold text.
    TAccountFields Fields() const;
    // Whether the boxes may be saved; enables "OK" to match.
    bool CanAdd();
    void EditAllChange();
    // Saves the boxes; false, saving nothing, when they cannot be saved or the user would not send the
    // password unencrypted (the dialog then stays open).
    bool ButtonOKClick();
    void FormShow();
    // The certificate row for the account being changed: shown (and the dialog made taller) only when
    // a run refused its certificate or the user trusts one.
    void ShowCertificate();
    // The line asking for the password the keyring did not give, and the dialog's height for both rows.
    void ShowPasswordNeeded();
    // Trusts the refused certificate once the user confirmed it; the account's next run gets in.
    void ButtonTrustCertificateClick();
    // The trusted certificate is trusted no more: from the next run on it must pass verification.
    void ButtonForgetCertificateClick();

    // The account's way of signing in into the controls; its refresh token stays out of every box.
    void ShowSignIn(const TSignIn& SignIn, const std::string& RefreshToken);
    // The way of signing in the controls describe, resolved for the provider.
    TSignIn SignInChoice() const;
    // The user chose another way: a built-in provider fills Server and Port.
    void ComboSignInChange();
    TProtocol ProtocolChoice() const;
    // The account's protocol and junk folder into the controls.
    void ShowProtocol(TProtocol Protocol, const std::string& DeleteTo);
    void ComboProtocolChange();
    // Opens the provider's page in the browser and waits for its answer.
    void ButtonSignInClick();
    void SignInFinished(const TSignInResult& Result);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TAccount* Selected() const;
    // What the server's check adds to Known, which the account keeps; false when the user declined.
    bool CheckEncryption(const TAccountFields& F, TEncryption& Known);
    void FitSize();
    // Which sign-in rows show, what the sign-in line says and whether "Sign in..." can be pressed.
    void UpdateSignIn();
    // The refresh token when it was had for exactly the sign-in chosen now, else empty.
    std::string CurrentToken() const;
    std::string RefreshToken;
    TSignIn TokenSignIn;  // what RefreshToken was had with
    TOAuthSignIn* SignInRunning = nullptr;
    QString SignInMessage;
    bool FillingSignIn = false;
    bool FillingProtocol = false;
    TSharedState& S;
};

}  // namespace ostrel

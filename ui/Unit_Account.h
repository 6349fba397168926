// The account dialog: one mailbox account of AccountList, added or changed for the options dialog.
#pragma once

#include <functional>

#include "Unit_CertificateTrust.h"
#include "Unit_EditChecks.h"
#include "Unit_EditDialog.h"
#include "Unit_SharedState.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class TFormAccount final : public TEditDialog {
    Q_OBJECT
public:
    TFormAccount(TSharedState& State, QWidget* Parent = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditServer = nullptr;
    QLineEdit* EditPort = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    // Shown below the boxes only when there is something to say of the server's certificate.
    QLabel* LabelCertificate = nullptr;
    QPushButton* ButtonTrustCertificate = nullptr;
    // Shown when the account's password is in the keyring and the keyring did not give it.
    QLabel* LabelPasswordNeeded = nullptr;

    // Where the certificates are known; null: nothing is said of them. CertificatesChanged stores a
    // newly trusted one; ConfirmTrust asks the user with the fingerprint in view (tests answer it).
    TCertificateTrust* Certificates = nullptr;
    std::function<void()> CertificatesChanged;
    std::function<bool(const QString& Question)> ConfirmTrust;

    // Set by the options dialog before it shows this one: "Add..." appends, "Modify..." changes the
    // account at SelectedIndex of AccountList.
    bool AccountAddMode = false;
    int SelectedIndex = -1;

    // The boxes as the lists hold text.
    TAccountFields Fields() const;
    // Whether the boxes may be saved; enables "OK" to match.
    bool CanAdd();
    void EditAllChange();
    void ButtonOKClick();
    void FormShow();
    // The certificate row for the account being changed: shown (and the dialog made taller) only when
    // a run refused its certificate or the user trusts one.
    void ShowCertificate();
    // The line asking for the password the keyring did not give, and the dialog's height for both rows.
    void ShowPasswordNeeded();
    // Trusts the refused certificate once the user confirmed it; the account's next run gets in.
    void ButtonTrustCertificateClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TAccount* Selected() const;
    void FitSize();
    TSharedState& S;
};

}  // namespace ostrel

#include "Unit_Account.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Unit_Ansi.h"

namespace ostrel {
namespace {

const QSize PlainSize(353, 200);
// Room for the certificate's explanation and fingerprint, which wrap over several lines.
const QSize CertificateSize(353, 300);
// The extra height of the line asking for a password.
constexpr int PasswordNeededHeight = 44;

}  // namespace

TFormAccount::TFormAccount(TSharedState& State, QWidget* Parent)
    : TEditDialog("Account", "FormAccount", PlainSize, Parent), S(State)
{
    EditName = AddBox("Name", "EditName", 0, 0, 3);
    EditServer = AddBox("Server", "EditServer", 1);
    EditPort = AddBox("Port", "EditPort", 1, 2);
    EditPort->setFixedWidth(50);
    EditUser = AddBox("User", "EditUser", 2, 0, 3);
    EditPassword = AddBox("Password", "EditPassword", 3, 0, 3);
    EditPassword->setEchoMode(QLineEdit::Password);
    LabelCertificate = new QLabel(this);
    LabelCertificate->setObjectName("LabelCertificate");
    LabelCertificate->setWordWrap(true);
    // The fingerprint is there to be compared and copied, with the keyboard too.
    LabelCertificate->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LabelCertificate->setTextFormat(Qt::PlainText);
    LabelCertificate->setAccessibleName("Server certificate");
    ButtonTrustCertificate = DialogButton("Trust certificate...", "ButtonTrustCertificate", this);
    Form->addWidget(LabelCertificate, 4, 0, 1, 4);
    Form->addWidget(ButtonTrustCertificate, 5, 1, 1, 1, Qt::AlignLeft);
    LabelCertificate->hide();
    ButtonTrustCertificate->hide();
    LabelPasswordNeeded = new QLabel(
        "The desktop keyring did not give this account's password (it may be locked). Please enter it.", this);
    LabelPasswordNeeded->setObjectName("LabelPasswordNeeded");
    LabelPasswordNeeded->setWordWrap(true);
    LabelPasswordNeeded->setTextFormat(Qt::PlainText);
    LabelPasswordNeeded->setAccessibleName("Password needed");
    Form->addWidget(LabelPasswordNeeded, 6, 0, 1, 4);
    LabelPasswordNeeded->hide();

    setTabOrder(EditName, EditServer);
    setTabOrder(EditServer, EditPort);
    setTabOrder(EditPort, EditUser);
    setTabOrder(EditUser, EditPassword);
    setTabOrder(EditPassword, LabelCertificate);
    setTabOrder(LabelCertificate, ButtonTrustCertificate);
    setTabOrder(ButtonTrustCertificate, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);

    for (QLineEdit* Box : {EditName, EditServer, EditPort, EditUser, EditPassword})
        connect(Box, &QLineEdit::textChanged, this, &TFormAccount::EditAllChange);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonOKClick();
        accept();
    });
    connect(ButtonTrustCertificate, &QPushButton::clicked, this, &TFormAccount::ButtonTrustCertificateClick);
    ButtonOK->setEnabled(false);
}

TAccount* TFormAccount::Selected() const
{
    return AccountAddMode ? nullptr : ItemAt(S.AccountList, SelectedIndex);
}

TAccountFields TFormAccount::Fields() const
{
    return {ToAnsi(EditName->text()), ToAnsi(EditServer->text()), ToAnsi(EditPort->text()),
            ToAnsi(EditUser->text()), ToAnsi(EditPassword->text())};
}

bool TFormAccount::CanAdd()
{
    // Modify with no account to change has nothing it could save.
    const bool Target = AccountAddMode || Selected();
    const bool Storable = TextStorable({EditName, EditServer, EditPort, EditUser, EditPassword});
    const bool Ok = Target && Storable && CanAddAccount(S.AccountList, Selected(), Fields());
    ButtonOK->setEnabled(Ok);
    return Ok;
}

void TFormAccount::EditAllChange() { CanAdd(); }

void TFormAccount::ButtonOKClick()
{
    if (!CanAdd())
        return;
    SaveAccount(S.AccountList, Selected(), Fields());
}

void TFormAccount::FormShow()
{
    ShowCertificate();
    ShowPasswordNeeded();
    // Asked for its password only, the user types it straight away.
    if (LabelPasswordNeeded->isVisibleTo(this) && EditPassword->text().isEmpty())
        EditPassword->setFocus();
    else
        EditName->setFocus();
}

void TFormAccount::ShowPasswordNeeded()
{
    const TAccount* A = Selected();
    LabelPasswordNeeded->setVisible(A && A->PasswordUnread);
    FitSize();
}

void TFormAccount::FitSize()
{
    QSize Size = LabelCertificate->isVisibleTo(this) ? CertificateSize : PlainSize;
    if (LabelPasswordNeeded->isVisibleTo(this))
        Size.rheight() += PasswordNeededHeight;
    setFixedSize(Size);
}

void TFormAccount::ShowCertificate()
{
    const TAccount* A = Selected();
    const TCertificateState State = A && Certificates ? Certificates->StateOf(*A) : TCertificateState{};
    const QString Text = QString::fromStdString(CertificateText(State));
    LabelCertificate->setText(Text);
    LabelCertificate->setAccessibleDescription(Text);
    LabelCertificate->setVisible(!Text.isEmpty());
    ButtonTrustCertificate->setVisible(!State.Refused.Fingerprint.empty());
    FitSize();
}

void TFormAccount::ButtonTrustCertificateClick()
{
    const TAccount* A = Selected();
    if (!A || !Certificates)
        return;
    const TCertificateState State = Certificates->StateOf(*A);
    if (State.Refused.Fingerprint.empty())
        return;
    const QString Question =
        "Trust this certificate for " + FromAnsi(A->Server) + " from now on?\n\nSHA-256 fingerprint:\n" +
        QString::fromStdString(State.Refused.Fingerprint) +
        "\n\nOnly trust it if this is the fingerprint your provider or administrator gives. A different "
        "certificate will be refused again.";
    if (!ConfirmTrust || !ConfirmTrust(Question))
        return;
    if (Certificates->TrustRefused(*A) && CertificatesChanged)
        CertificatesChanged();
    ShowCertificate();
}

void TFormAccount::showEvent(QShowEvent* Event)
{
    TEditDialog::showEvent(Event);
    FormShow();
}

}  // namespace ostrel

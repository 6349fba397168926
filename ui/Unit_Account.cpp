/*
 * Builds the dialog that edits one account and keeps its controls consistent with each other. A
 * text change runs CanAdd, which refreshes the sign-in rows through UpdateSignIn and enables OK;
 * the two combo boxes fill in server and port first and then end there too. A browser sign-in runs
 * in the background and leaves a refresh token in the dialog, which Fields passes on in place of a
 * password. The account itself is written only in ButtonOKClick, after the boxes are checked and
 * the encryption question is settled, while the certificate buttons act at once.
 */
#include "Unit_Account.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>

#include "Unit_Ansi.h"

namespace ostrel {
namespace {

// Base sizes only: FitSize adds the height of the rows that show, even of those that are always
// there.
const QSize PlainSize(353, 200);
// Room for the certificate's explanation and fingerprint, which wrap over several lines.
const QSize CertificateSize(353, 300);
// The extra height of the line asking for a password.
constexpr int PasswordNeededHeight = 44;
// The sign-in method's row, always there; a row of Custom's boxes; "Sign in..." and its line.
constexpr int SignInRowHeight = 30;
constexpr int CustomRowsHeight = 4 * 30;
constexpr int SignInButtonHeight = 30 + 48;
// The protocol's row, always there, and an IMAP account's junk folder row.
constexpr int ProtocolRowHeight = 30;
constexpr int ImapTlsPort = 993;

// The order matters: entry 0 has to stay the password way, because ShowSignIn selects it by index
// and the constructor captions it by position.
const char* const SignInNames[] = {"Password", ProviderMicrosoft, ProviderGoogle, ProviderCustom};

}  // namespace

// The grid rows given here are used again later: UpdateSignIn looks for a box's caption in column
// 0 of the same row, and for the junk folder's by its row number. The signals are connected last,
// so filling the combo boxes runs no handler before all the controns exist.
TFormAccount::TFormAccount(TSharedState& State, QWidget* Parent)
    : TEditDialog(tr("Account"), "FormAccount", PlainSize, Parent), S(State)
{
    EditName = AddBox(tr("Name"), "EditName", 0, 0, 3);
    auto* CaptionProtocol = new QLabel(tr("Protocol"), this);
    CaptionProtocol->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ComboProtocol = new QComboBox(this);
    ComboProtocol->setObjectName("ComboProtocol");
    ComboProtocol->setAccessibleName(tr("Protocol"));
    ComboProtocol->addItem("POP3");
    ComboProtocol->addItem("IMAP");
    CaptionProtocol->setBuddy(ComboProtocol);
    Form->addWidget(CaptionProtocol, 1, 0);
    Form->addWidget(ComboProtocol, 1, 1, 1, 1, Qt::AlignLeft);
    EditServer = AddBox(tr("Server"), "EditServer", 2);
    EditPort = AddBox(tr("Port"), "EditPort", 2, 2);
    EditPort->setFixedWidth(50);
    EditUser = AddBox(tr("User"), "EditUser", 3, 0, 3);
    EditPassword = AddBox(tr("Password"), "EditPassword", 4, 0, 3);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditJunkFolder = AddBox(tr("Junk folder"), "EditJunkFolder", 5, 0, 3);
    EditJunkFolder->setPlaceholderText(tr("found on the server"));
    EditJunkFolder->setToolTip(tr("Where deleted mail is moved to. Empty: the server's junk folder."));
    LabelCertificate = new QLabel(this);
    LabelCertificate->setObjectName("LabelCertificate");
    LabelCertificate->setWordWrap(true);
    // The fingerprint is there to be compared and copied, with the keyboard too.
    LabelCertificate->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Any markup in the text is shown as it stands instead of being rendered.
    LabelCertificate->setTextFormat(Qt::PlainText);
    LabelCertificate->setAccessibleName(tr("Server certificate"));
    ButtonTrustCertificate = DialogButton(tr("Trust certificate..."), "ButtonTrustCertificate", this);
    ButtonForgetCertificate = DialogButton(tr("Forget certificate"), "ButtonForgetCertificate", this);
    ButtonForgetCertificate->setToolTip(tr("Trust this certificate no longer: it must pass the usual checks again"));
    auto* CaptionSignIn = new QLabel(tr("Sign in with"), this);
    CaptionSignIn->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ComboSignIn = new QComboBox(this);
    ComboSignIn->setObjectName("ComboSignIn");
    ComboSignIn->setAccessibleName(tr("Sign in with"));
    // The data is what the account keeps; only the words that are not a provider's name are translated.
    for (const char* Name : SignInNames) {
        // Comparing pointers is enough for the first entry, since Name is copied out of this same
        // array; ProviderCustom is compared by its characters.
        const QString Caption = Name == SignInNames[0]                     ? tr("Password")
                                : std::string_view(Name) == ProviderCustom ? tr("Custom")
                                                                           : QString(Name);
        ComboSignIn->addItem(Caption, QString(Name == SignInNames[0] ? "" : Name));
    }
    CaptionSignIn->setBuddy(ComboSignIn);
    Form->addWidget(CaptionSignIn, 6, 0);
    Form->addWidget(ComboSignIn, 6, 1, 1, 3);
    EditAuthorizationUrl = AddBox(tr("Sign-in URL"), "EditAuthorizationUrl", 7, 0, 3);
    EditTokenUrl = AddBox(tr("Token URL"), "EditTokenUrl", 8, 0, 3);
    EditScope = AddBox(tr("Scope"), "EditScope", 9, 0, 3);
    EditClientId = AddBox(tr("Client ID"), "EditClientId", 10, 0, 3);
    ButtonSignIn = DialogButton(tr("Sign in..."), "ButtonSignIn", this);
    Form->addWidget(ButtonSignIn, 11, 1, 1, 1, Qt::AlignLeft);
    LabelSignIn = new QLabel(this);
    LabelSignIn->setObjectName("LabelSignIn");
    LabelSignIn->setWordWrap(true);
    LabelSignIn->setTextFormat(Qt::PlainText);
    LabelSignIn->setAccessibleName(tr("Sign-in"));
    Form->addWidget(LabelSignIn, 12, 0, 1, 4);
    Form->addWidget(LabelCertificate, 13, 0, 1, 4);
    auto* CertificateButtons = new QHBoxLayout;
    CertificateButtons->addWidget(ButtonTrustCertificate);
    CertificateButtons->addWidget(ButtonForgetCertificate);
    CertificateButtons->addStretch(1);
    Form->addLayout(CertificateButtons, 14, 1, 1, 3);
    LabelCertificate->hide();
    ButtonTrustCertificate->hide();
    ButtonForgetCertificate->hide();
    LabelPasswordNeeded = new QLabel(
        tr("The desktop keyring did not give this account's password (it may be locked). Please enter it."), this);
    LabelPasswordNeeded->setObjectName("LabelPasswordNeeded");
    LabelPasswordNeeded->setWordWrap(true);
    LabelPasswordNeeded->setTextFormat(Qt::PlainText);
    LabelPasswordNeeded->setAccessibleName(tr("Password needed"));
    Form->addWidget(LabelPasswordNeeded, 15, 0, 1, 4);
    LabelPasswordNeeded->hide();

    // Without this chain Tab would follow the order of creation, in which the certificate controls
    // come before the sign-in rows that stand above them.
    setTabOrder(EditName, ComboProtocol);
    setTabOrder(ComboProtocol, EditServer);
    setTabOrder(EditServer, EditPort);
    setTabOrder(EditPort, EditUser);
    setTabOrder(EditUser, EditPassword);
    setTabOrder(EditPassword, EditJunkFolder);
    setTabOrder(EditJunkFolder, ComboSignIn);
    setTabOrder(ComboSignIn, EditAuthorizationUrl);
    setTabOrder(EditAuthorizationUrl, EditTokenUrl);
    setTabOrder(EditTokenUrl, EditScope);
    setTabOrder(EditScope, EditClientId);
    setTabOrder(EditClientId, ButtonSignIn);
    setTabOrder(ButtonSignIn, LabelCertificate);
    setTabOrder(LabelCertificate, ButtonTrustCertificate);
    setTabOrder(ButtonTrustCertificate, ButtonForgetCertificate);
    setTabOrder(ButtonForgetCertificate, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);

    for (QLineEdit* Box : {EditName, EditServer, EditPort, EditUser, EditPassword, EditJunkFolder, EditAuthorizationUrl,
                           EditTokenUrl, EditScope, EditClientId})
        connect(Box, &QLineEdit::textChanged, this, &TFormAccount::EditAllChange);
    connect(ComboSignIn, &QComboBox::currentIndexChanged, this, &TFormAccount::ComboSignInChange);
    connect(ComboProtocol, &QComboBox::currentIndexChanged, this, &TFormAccount::ComboProtocolChange);
    connect(ButtonSignIn, &QPushButton::clicked, this, &TFormAccount::ButtonSignInClick);
    // Closing the dialog ends a sign-in still waiting for the browser.
    connect(this, &QDialog::finished, this, [this] {
        if (SignInRunning)
            SignInRunning->Cancel();
    });
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (ButtonOKClick())
            accept();
    });
    connect(ButtonTrustCertificate, &QPushButton::clicked, this, &TFormAccount::ButtonTrustCertificateClick);
    connect(ButtonForgetCertificate, &QPushButton::clicked, this, &TFormAccount::ButtonForgetCertificateClick);
    // OK starts disabled because AccountAddMode and SelectedIndex are set only after construction,
    // so CanAdd could not judge yet.
    ButtonOK->setEnabled(false);
    UpdateSignIn();
}

TAccount* TFormAccount::Selected() const
{
    // Null stands for "no existing account", which is normal when adding, so callers have to allow
    // for it.
    return AccountAddMode ? nullptr : ItemAt(S.AccountList, SelectedIndex);
}

TAccountFields TFormAccount::Fields() const
{
    // An OAuth2 account's password field holds its refresh token, and only once it has signed in.
    const std::string Password = SignInChoice().OAuth() ? CurrentToken() : ToAnsi(EditPassword->text());
    // Filled by position: the order here must follow that of the struct's members.
    return {ToAnsi(EditName->text()), ToAnsi(EditServer->text()), ToAnsi(EditPort->text()),
            ToAnsi(EditUser->text()), Password};
}

bool TFormAccount::CanAdd()
{
    // Modify with no account to change has nothing it could save.
    const bool Target = AccountAddMode || Selected();
    // The junk folder and Custom's boxes are left out because they are not converted with ToAnsi:
    // they are taken over as UTF-8.
    const bool Storable = TextStorable({EditName, EditServer, EditPort, EditUser, EditPassword});
    // Runs even if OK will stay disabled, as the text in Custom's boxes also decides whether "Sign
    // in..." can be pressed.
    UpdateSignIn();
    // The order of the conditions keeps Fields from converting the boxes before TextStorable has
    // accepted them.
    const bool Ok = Target && Storable && CanAddAccount(S.AccountList, Selected(), Fields());
    ButtonOK->setEnabled(Ok);
    return Ok;
}

void TFormAccount::EditAllChange() { CanAdd(); }

bool TFormAccount::ButtonOKClick()
{
    if (!CanAdd())
        return false;
    TAccount* Target = Selected();
    const TAccountFields F = Fields();
    // EncryptionKeptFor is given the account as it was together with the new fields, so it has to
    // run before SaveAccount.
    TEncryption Known = EncryptionKeptFor(Target, F);
    // The encryption check comes first, so a user who declines leaves the list untouched.
    if (!CheckEncryption(F, Known) || !SaveAccount(S.AccountList, Target, F))
        return false;
    // A null Target made SaveAccount add an account, which is now the last in the list.
    if (!Target)
        Target = S.AccountList.back().get();
    // What follows is not part of TAccountFields, so SaveAccount did not get it and it is set on
    // the saved account here.
    Target->SignIn = SignInChoice();
    Target->Encryption = Known;
    Target->Protocol = ProtocolChoice();
    // The junk folder box keeps its text while hidden, so for POP3 that text is dropped here.
    Target->DeleteTo = Target->Protocol == TProtocol::Imap ? EditJunkFolder->text().trimmed().toStdString() : std::string();
    return true;
}

// Three outcomes: a server that encrypts makes Known Required, a plain one leads to the question,
// and any other answer leaves Known at Unknown yet lets the account be saved. In that last case
// the next OK can check again.
bool TFormAccount::CheckEncryption(const TAccountFields& F, TEncryption& Known)
{
    // Asked once: a server known either way, a sign-in whose token never goes unencrypted anyway, and a
    // server on this machine are not checked.
    if (Known != TEncryption::Unknown || !ProbeServer || SignInChoice().OAuth() || IsLoopbackHost(F.Server))
        return true;
    // Keeps the boxes and OK out of reach should the probe let events through while it waits. F
    // was read before, so the answer belongs to what is saved.
    setEnabled(false);
    // Port text that gives no number is probed as port 0.
    const TServerOffer Offer = ProbeServer(F.Server, PortFromText(F.Port).value_or(0), ProtocolChoice());
    setEnabled(true);
    if (Offer == TServerOffer::Encrypts)
        Known = TEncryption::Required;
    if (Offer != TServerOffer::Plain)
        return true;
    // The question is marked for translation where it is written (sync), with its unit's name.
    if (!ConfirmUnencrypted ||
        !ConfirmUnencrypted(QCoreApplication::translate("EncryptionRule", QuestionSendUnencrypted.data())))
        return false;
    // Reached only after a yes; with ConfirmUnencrypted unset the answer counts as no. The caller
    // stores this value with the account, so the question does not return as long as
    // EncryptionKeptFor hands it back.
    Known = TEncryption::ClearAllowed;
    return true;
}

std::string TFormAccount::CurrentToken() const
{
    // After signing in with Google, choosing Microsoft makes this empty, because the choice no
    // longer equals TokenSignIn. The token itself is not erased, so going back to Google with
    // nothing else changed makes it count again.
    return !RefreshToken.empty() && SignInChoice() == TokenSignIn ? RefreshToken : std::string();
}

TSignIn TFormAccount::SignInChoice() const
{
    const std::string Provider = ComboSignIn->currentData().toString().toStdString();
    if (Provider.empty())
        return {};
    // Read from the boxes whichever provider is chosen; ResolveSignIn gets them along with the
    // provider's name. Trimming keeps a pasted space from making the choice differ from
    // TokenSignIn.
    const TSignIn Custom{Provider, EditAuthorizationUrl->text().trimmed().toStdString(),
                         EditTokenUrl->text().trimmed().toStdString(), EditScope->text().trimmed().toStdString(),
                         EditClientId->text().trimmed().toStdString()};
    return ResolveSignIn(Provider, ClientIds, Custom, ProtocolChoice());
}

// ClientIds and the protocol should be in place before this is called. Both go into SignInChoice,
// so changing them afterwards may make the token loaded here stop matching.
void TFormAccount::ShowSignIn(const TSignIn& SignIn, const std::string& Token)
{
    // Holds back ComboSignInChange, which would put the provider's usual server and port over the
    // account's own.
    FillingSignIn = true;
    // findData gives -1 for a provider that is not listed; max turns that into 1, the first OAuth2
    // entry, so such an account does not appear as one with a password.
    const int Index = SignIn.OAuth() ? std::max(1, ComboSignIn->findData(QString::fromStdString(SignIn.Provider))) : 0;
    ComboSignIn->setCurrentIndex(Index);
    const bool Custom = ComboSignIn->currentData().toString() == ProviderCustom;
    EditAuthorizationUrl->setText(Custom ? QString::fromStdString(SignIn.AuthorizationUrl) : QString());
    EditTokenUrl->setText(Custom ? QString::fromStdString(SignIn.TokenUrl) : QString());
    EditScope->setText(Custom ? QString::fromStdString(SignIn.Scope) : QString());
    EditClientId->setText(Custom ? QString::fromStdString(SignIn.ClientId) : QString());
    FillingSignIn = false;
    // A sign-in still running belongs to what the dialog showed before. It is cancelled ahead of
    // the assignments below so that they have the last word even if it ends at once.
    if (SignInRunning)
        SignInRunning->Cancel();
    RefreshToken = SignIn.OAuth() ? Token : std::string();
    // Taken from the filled controls and not from SignIn, because CurrentToken compares with the
    // resolved choice and the two could differ.
    TokenSignIn = SignInChoice();
    SignInMessage.clear();
    if (SignIn.OAuth())
        EditPassword->clear();
    CanAdd();
}

void TFormAccount::ComboSignInChange()
{
    if (FillingSignIn)
        return;
    const TSignIn Choice = SignInChoice();
    // Where FindProvider knows no entry, server and port stay as the user left them.
    if (const TOAuthProvider* P = FindProvider(Choice.Provider)) {
        const bool Imap = ProtocolChoice() == TProtocol::Imap;
        EditServer->setText(Imap ? P->ImapServer : P->Server);
        // The table's Port serves POP3; for IMAP every provider gets ImapTlsPort, 993.
        EditPort->setText(QString::number(Imap ? ImapTlsPort : P->Port));
    }
    // The password box has nothing to do with a token; what was typed there is not kept.
    if (Choice.OAuth())
        EditPassword->clear();
    // The message told of a sign-in with the former choice.
    SignInMessage.clear();
    CanAdd();
}

TProtocol TFormAccount::ProtocolChoice() const
{
    // Index 1 is IMAP through the order in which the constructor adds the entries; ShowProtocol
    // relies on the same order.
    return ComboProtocol->currentIndex() == 1 ? TProtocol::Imap : TProtocol::Pop3;
}

void TFormAccount::ShowProtocol(TProtocol Protocol, const std::string& DeleteTo)
{
    // Holds back ComboProtocolChange, so that loading an account does not replace its port and
    // server.
    FillingProtocol = true;
    ComboProtocol->setCurrentIndex(Protocol == TProtocol::Imap ? 1 : 0);
    FillingProtocol = false;
    EditJunkFolder->setText(QString::fromStdString(DeleteTo));
    // Called explicitly, since the combo box's handler was held back and setText signals nothing
    // when the text stays the same.
    CanAdd();
}

void TFormAccount::ComboProtocolChange()
{
    if (FillingProtocol)
        return;
    // The usual ports of the other protocol; a port the user typed otherwise stays.
    EditPort->setText(QString::fromStdString(PortForProtocol(ToAnsi(EditPort->text()), ProtocolChoice())));
    // With a listed provider the server box is overwritten whatever it holds, as the table names a
    // server for each protocol; otherwise it stays.
    if (const TOAuthProvider* P = FindProvider(SignInChoice().Provider))
        EditServer->setText(ProtocolChoice() == TProtocol::Imap ? P->ImapServer : P->Server);
    CanAdd();
}

// Derives everything from the controls and the sign-in's state, so it can be called at any time
// and after any change. It has to follow each change of SignInRunning, SignInMessage or the token,
// either directly or through CanAdd.
void TFormAccount::UpdateSignIn()
{
    const TSignIn Choice = SignInChoice();
    const bool OAuth = Choice.OAuth();
    const bool Custom = Choice.Provider == ProviderCustom;
    // Custom's rows: each box and the caption before it.
    for (QLineEdit* Box : {EditAuthorizationUrl, EditTokenUrl, EditScope, EditClientId}) {
        Box->setVisible(Custom);
        int Row = 0, Column = 0, RowSpan = 0, ColumnSpan = 0;
        // Asks the layout for the box's row instead of repeating the number: EditTokenUrl is in
        // row 8, so its caption is the item at row 8, column 0.
        Form->getItemPosition(Form->indexOf(Box), &Row, &Column, &RowSpan, &ColumnSpan);
        if (QLayoutItem* Caption = Form->itemAtPosition(Row, 0); Caption && Caption->widget())
            Caption->widget()->setVisible(Custom);
    }
    EditPassword->setEnabled(!OAuth);
    ButtonSignIn->setVisible(OAuth);
    LabelSignIn->setVisible(OAuth);
    // Only IMAP moves deleted mail somewhere.
    const bool Imap = ProtocolChoice() == TProtocol::Imap;
    EditJunkFolder->setVisible(Imap);
    // Row 5 is where the constructor puts the junk folder; the two numbers have to change
    // together.
    if (QLayoutItem* Caption = Form->itemAtPosition(5, 0); Caption && Caption->widget())
        Caption->widget()->setVisible(Imap);
    const std::string Unavailable = UnavailableText(Choice.Provider, ClientIds);
    // An empty scope does not count as incomplete.
    const bool Incomplete = Custom && (Choice.AuthorizationUrl.empty() || Choice.TokenUrl.empty() || Choice.ClientId.empty());
    ButtonSignIn->setEnabled(OAuth && Unavailable.empty() && !Incomplete && !SignInRunning);
    // The first text that applies wins: what rules the provider out, missing entries, the wait for
    // the browser, the last result, and only then whether there is a token. A result stays through
    // edits of the boxes until another way is chosen, a new sign-in starts or ShowSignIn loads an
    // account.
    QString Text;
    if (!Unavailable.empty())
        Text = QString::fromStdString(Unavailable);
    else if (Incomplete)
        Text = tr("Enter the provider's sign-in and token URLs (https://...), the scope it asks for and the client ID "
                  "it gave you.");
    else if (SignInRunning)
        Text = tr("Waiting for your browser: sign in there, then come back here.");
    else if (!SignInMessage.isEmpty())
        Text = SignInMessage;
    else if (!CurrentToken().empty())
        Text = tr("Signed in.");
    else
        Text = Custom ? tr("Not signed in yet. \"Sign in...\" opens the provider's sign-in page in your browser.")
                      : tr("Not signed in yet. \"Sign in...\" opens %1's sign-in page in your browser.")
                            .arg(QString::fromStdString(Choice.Provider));
    LabelSignIn->setText(Text);
    // The label's accessible name is fixed to "Sign-in", so the changing text reaches a screen
    // reader as the description.
    LabelSignIn->setAccessibleDescription(Text);
    FitSize();
}

void TFormAccount::ButtonSignInClick()
{
    // This can be called without the button, so a running sign-in and an unavailable provider are
    // ruled out here again.
    const TSignIn Choice = SignInChoice();
    if (SignInRunning || !Choice.OAuth() || !UnavailableText(Choice.Provider, ClientIds).empty())
        return;
    // The pointer doubles as the "running" flag until SignInFinished clears it. As a child of the
    // dialog, the object goes with it at the latest.
    SignInRunning = new TOAuthSignIn(Choice, this);
    SignInRunning->OpenBrowser = OpenBrowser ? OpenBrowser : [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
    // Choice is captured by value because the controls can change while the browser is open. The
    // token is filed under the choice it was asked for, and CurrentToken hands it out only while
    // the controls match that.
    connect(SignInRunning, &TOAuthSignIn::Finished, this, [this, Choice](const TSignInResult& R) {
        if (R.Ok) {
            RefreshToken = R.RefreshToken;
            TokenSignIn = Choice;
        }
        SignInFinished(R);
    });
    SignInMessage.clear();
    // Started after the connection is made and the old message cleared: should it fail at once,
    // SignInFinished has already run when UpdateSignIn is reached, and the failure is what shows.
    SignInRunning->Start();
    UpdateSignIn();
}

void TFormAccount::SignInFinished(const TSignInResult& R)
{
    if (SignInRunning) {
        // This runs inside the object's own signal, so deleting it directly would destroy the
        // sender in the middle of its call. The pointer is cleared now, so a new sign-in can
        // start.
        SignInRunning->deleteLater();
        SignInRunning = nullptr;
    }
    SignInMessage = R.Ok ? tr("Signed in. Press OK to keep the account.") : R.Message;
    if (R.Ok && SignedIn)
        SignedIn(R);
    // The new token now counts as the password in Fields, which can enable OK.
    CanAdd();
}

void TFormAccount::FormShow()
{
    ShowCertificate();
    // Has to come before the choice of focus, which goes by whether this line shows. For an OAuth2
    // sign-in the focus goes to the button, as the password box is disabled then.
    ShowPasswordNeeded();
    // Asked for its password only, the user types it straight away.
    if (LabelPasswordNeeded->isVisibleTo(this) && ButtonSignIn->isVisibleTo(this))
        ButtonSignIn->setFocus();
    else if (LabelPasswordNeeded->isVisibleTo(this) && EditPassword->text().isEmpty())
        EditPassword->setFocus();
    else
        EditName->setFocus();
}

void TFormAccount::ShowPasswordNeeded()
{
    const TAccount* A = Selected();
    // Taken from the stored account and not from the combo box, because the line speaks of the
    // secret kept so far.
    const bool OAuth = A && A->SignIn.OAuth();
    if (A && A->SecretMismatch)
        LabelPasswordNeeded->setText(
            OAuth ? tr("The sign-in kept for this account was not saved whole. Please sign in again.")
                  : tr("The password kept for this account was not saved whole. Please enter it again."));
    else
        LabelPasswordNeeded->setText(
            OAuth ? tr("The desktop keyring did not give this account's sign-in (it may be locked). Please sign in again.")
                  : tr("The desktop keyring did not give this account's password (it may be locked). Please enter it."));
    // Either flag shows the line, and SecretMismatch decides the wording if both are set. When
    // adding, A is null and the line stays hidden.
    LabelPasswordNeeded->setVisible(A && (A->PasswordUnread || A->SecretMismatch));
    FitSize();
}

// The size is fixed, so each change of a row's visibility must be followed by this. A POP3
// password account needs 200 + 30 + 30 = 260; an IMAP account with Custom and a certificate needs
// 300 + 60 + 30 + 120 + 78 = 588. isVisibleTo answers for the rows even while the dialog itself is
// hidden.
void TFormAccount::FitSize()
{
    QSize Size = LabelCertificate->isVisibleTo(this) ? CertificateSize : PlainSize;
    if (LabelPasswordNeeded->isVisibleTo(this))
        Size.rheight() += PasswordNeededHeight;
    Size.rheight() += SignInRowHeight + ProtocolRowHeight;
    if (EditJunkFolder->isVisibleTo(this))
        Size.rheight() += ProtocolRowHeight;
    // One box stands for all four of Custom's, which UpdateSignIn shows and hides together.
    if (EditClientId->isVisibleTo(this))
        Size.rheight() += CustomRowsHeight;
    if (ButtonSignIn->isVisibleTo(this))
        Size.rheight() += SignInButtonHeight;
    setFixedSize(Size);
}

void TFormAccount::ShowCertificate()
{
    const TAccount* A = Selected();
    // With no account or no Certificates a default state is used, so the same lines below also
    // clear what an earlier account left.
    const TCertificateState State = A && Certificates ? Certificates->StateOf(*A) : TCertificateState{};
    const QString Text = QString::fromStdString(CertificateText(State));
    LabelCertificate->setText(Text);
    LabelCertificate->setAccessibleDescription(Text);
    LabelCertificate->setVisible(!Text.isEmpty());
    // The two buttons are independent: both show when one certificate is trusted and another was
    // refused.
    ButtonTrustCertificate->setVisible(!State.Refused.Fingerprint.empty());
    ButtonForgetCertificate->setVisible(!State.Trusted.empty());
    FitSize();
}

void TFormAccount::ButtonTrustCertificateClick()
{
    // Works on the account as stored, not on what the boxes say now.
    const TAccount* A = Selected();
    if (!A || !Certificates)
        return;
    const TCertificateState State = Certificates->StateOf(*A);
    if (State.Refused.Fingerprint.empty())
        return;
    // Both values go into one arg call, which replaces them in a single pass, so a "%2" within the
    // server name would not be filled in.
    const QString Question =
        tr("Trust this certificate for %1 from now on?\n\nSHA-256 fingerprint:\n%2\n\nOnly trust it if this is the "
           "fingerprint your provider or administrator gives. A different certificate will be refused again.")
            .arg(FromAnsi(A->Server), QString::fromStdString(State.Refused.Fingerprint));
    // With no ConfirmTrust set nothing can be trusted: it counts as a no.
    if (!ConfirmTrust || !ConfirmTrust(Question))
        return;
    if (Certificates->TrustRefused(*A) && CertificatesChanged)
        CertificatesChanged();
    ShowCertificate();
}

void TFormAccount::ButtonForgetCertificateClick()
{
    const TAccount* A = Selected();
    // CertificatesChanged is called only if Forget reports that it did something.
    if (A && Certificates && Certificates->Forget(*A) && CertificatesChanged)
        CertificatesChanged();
    ShowCertificate();
}

void TFormAccount::showEvent(QShowEvent* Event)
{
    // The rows are worked out at showing time because the account is picked after construction.
    TEditDialog::showEvent(Event);
    FormShow();
}

}  // namespace ostrel

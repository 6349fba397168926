#include "Unit_Account.h"

#include <QLineEdit>
#include <QPushButton>

#include "Unit_Ansi.h"

namespace ostrel {

TFormAccount::TFormAccount(TSharedState& State, QWidget* Parent)
    : TEditDialog("Account", "FormAccount", QSize(353, 200), Parent), S(State)
{
    EditName = AddBox("Name", "EditName", 0, 0, 3);
    EditServer = AddBox("Server", "EditServer", 1);
    EditPort = AddBox("Port", "EditPort", 1, 2);
    EditPort->setFixedWidth(50);
    EditUser = AddBox("User", "EditUser", 2, 0, 3);
    EditPassword = AddBox("Password", "EditPassword", 3, 0, 3);
    EditPassword->setEchoMode(QLineEdit::Password);

    setTabOrder(EditName, EditServer);
    setTabOrder(EditServer, EditPort);
    setTabOrder(EditPort, EditUser);
    setTabOrder(EditUser, EditPassword);
    setTabOrder(EditPassword, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);

    for (QLineEdit* Box : {EditName, EditServer, EditPort, EditUser, EditPassword})
        connect(Box, &QLineEdit::textChanged, this, &TFormAccount::EditAllChange);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonOKClick();
        accept();
    });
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

void TFormAccount::FormShow() { EditName->setFocus(); }

void TFormAccount::showEvent(QShowEvent* Event)
{
    TEditDialog::showEvent(Event);
    FormShow();
}

}  // namespace ostrel

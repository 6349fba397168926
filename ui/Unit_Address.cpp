/*
 * Edits the address and comment of one rule and writes them to Target only when OK is clicked.
 * Until then the text exists only in the two boxes, and each change to it decides whether OK is
 * enabled.
 */
#include "Unit_Address.h"

#include <QLineEdit>
#include <QPushButton>

#include "Unit_Ansi.h"
#include "Unit_EditChecks.h"

namespace ostrel {

TFormAddress::TFormAddress(TSharedState& State, QWidget* Parent)
    : TEditDialog(tr("Address"), "FormAddress", QSize(361, 129), Parent), S(State)
{
    EditAddress = AddBox(tr("Address"), "EditAddress", 0);
    EditComment = AddBox(tr("Comment"), "EditComment", 1);
    setTabOrder(EditAddress, EditComment);
    setTabOrder(EditComment, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    for (QLineEdit* Box : {EditAddress, EditComment})
        connect(Box, &QLineEdit::textChanged, this, &TFormAddress::EditAllChange);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonOKClick();
        accept();
    });
}

void TFormAddress::EditAllChange() { ButtonOK->setEnabled(TextStorable({EditAddress, EditComment})); }

void TFormAddress::ButtonOKClick()
{
    if (!Target || !TextStorable({EditAddress, EditComment}))
        return;
    // A null Selected stands for a new rule, so modify mode has to rule out a null before saving.
    TAddressItem* Selected = AddressAddMode ? nullptr : ItemAt(*Target, SelectedIndex);
    if (!AddressAddMode && !Selected)
        return;  // "Modify..." with no row to change
    SaveAddress(*Target, Selected, ToAnsi(EditAddress->text()), ToAnsi(EditComment->text()), S.Clock.Now());
}

void TFormAddress::showEvent(QShowEvent* Event)
{
    TEditDialog::showEvent(Event);
    // Setting a box to the text it already holds emits no textChanged, so the button is worked out
    // afresh at each showing.
    EditAllChange();
    EditAddress->setFocus();
}

}  // namespace ostrel

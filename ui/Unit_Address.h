// The address dialog: one address rule of the white, black or fiery list, added or changed for the
// options dialog. It accepts any text, an empty one or a repeated address too.
#pragma once

#include "Unit_EditDialog.h"
#include "Unit_SharedState.h"

class QLineEdit;

namespace ostrel {

class TFormAddress final : public TEditDialog {
    Q_OBJECT
public:
    TFormAddress(TSharedState& State, QWidget* Parent = nullptr);

    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditComment = nullptr;

    // Set by the options dialog before it shows this one: the list of its current page, and whether
    // "Add..." appends or "Modify..." changes the item at SelectedIndex.
    bool AddressAddMode = false;
    TAddressList* Target = nullptr;
    int SelectedIndex = -1;

    void ButtonOKClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // Only text the files can hold enables "OK".
    void EditAllChange();
    TSharedState& S;
};

}  // namespace ostrel

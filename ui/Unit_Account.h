// The account dialog: one mailbox account of AccountList, added or changed for the options dialog.
#pragma once

#include "Unit_EditChecks.h"
#include "Unit_EditDialog.h"
#include "Unit_SharedState.h"

class QLineEdit;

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

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TAccount* Selected() const;
    TSharedState& S;
};

}  // namespace ostrel

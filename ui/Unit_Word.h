// The word dialog: one subject-word rule of the white, black or fiery list, added or changed for the
// options dialog. Enter saves, when the word may be saved.
#pragma once

#include "Unit_EditDialog.h"
#include "Unit_SharedState.h"

class QLineEdit;

namespace ostrel {

class TFormWord final : public TEditDialog {
    Q_OBJECT
public:
    explicit TFormWord(QWidget* Parent = nullptr);

    QLineEdit* EditWord = nullptr;

    // Set by the options dialog before it shows this one: the list of its current page (FieryTarget for
    // the fiery list, whose words must be longer), and whether "Add..." appends or "Modify..." changes
    // the item at SelectedIndex.
    bool WordAddMode = false;
    TWordList* Target = nullptr;
    bool FieryTarget = false;
    int SelectedIndex = -1;

    // Whether the word may be saved; enables "OK" to match.
    bool CanOK();
    void EditWordChange();
    void ButtonOKClick();
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TWordItem* Selected() const;
};

}  // namespace ostrel

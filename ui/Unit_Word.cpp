/*
 * Edits a single word and writes it to the list that Target points to. Target and its companion
 * fields must be set before the dialog is shown, because showing it runs CanOK, as does each text
 * change, to enable or disable OK. A click on OK or the Enter key then goes through ButtonOKClick,
 * which saves, and accept().
 */
#include "Unit_Word.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "Unit_Ansi.h"
#include "Unit_EditChecks.h"

namespace ostrel {

TFormWord::TFormWord(QWidget* Parent) : TEditDialog(tr("Word"), "FormWord", QSize(361, 97), Parent)
{
    EditWord = AddBox(tr("Word"), "EditWord", 0);
    setTabOrder(EditWord, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
    connect(EditWord, &QLineEdit::textChanged, this, &TFormWord::EditWordChange);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonOKClick();
        accept();
    });
    // The dialog sees Enter before the box and the buttons do.
    for (QWidget* W : {static_cast<QWidget*>(EditWord), static_cast<QWidget*>(ButtonOK),
                       static_cast<QWidget*>(ButtonCancel), static_cast<QWidget*>(this)})
        W->installEventFilter(this);
}

// Null in add mode means that no item is being replaced; outside add mode CanOK takes null as
// nothing to change and disables OK.
TWordItem* TFormWord::Selected() const
{
    return WordAddMode || !Target ? nullptr : ItemAt(*Target, SelectedIndex);
}

bool TFormWord::CanOK()
{
    const bool HasTarget = Target && (WordAddMode || Selected());
    // The order matters: HasTarget guards the dereference of Target, and TextStorable passes the
    // text before ToAnsi converts it.
    const bool Ok = HasTarget && TextStorable({EditWord}) &&
                    CanSaveWord(*Target, Selected(), ToAnsi(EditWord->text()), MinWordLength(FieryTarget));
    ButtonOK->setEnabled(Ok);
    return Ok;
}

void TFormWord::EditWordChange() { CanOK(); }

void TFormWord::ButtonOKClick()
{
    if (!CanOK())
        return;
    SaveWord(*Target, Selected(), ToAnsi(EditWord->text()));
}

void TFormWord::FormShow()
{
    // The target may have changed since the last showing without any textChanged signal, so the
    // button is brought up to date here.
    CanOK();
    EditWord->setFocus();
}

void TFormWord::showEvent(QShowEvent* Event)
{
    TEditDialog::showEvent(Event);
    FormShow();
}

bool TFormWord::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            if (ButtonOK->isEnabled()) {
                ButtonOKClick();
                accept();
            }
            // Enter is consumed even while OK is disabled, and with the focus on Cancel it still
            // saves rather than cancels.
            return true;
        }
    }
    return TEditDialog::eventFilter(Watched, Event);
}

}  // namespace ostrel

/*
 * Base for small fixed-size dialogs: the constructor builds an empty form grid above a bottom row
 * with a hint and two buttons, and derived classes fill the grid through AddBox. TextStorable is
 * the check to run on the boxes before their text is accepted, and it reports through the hint
 * label. Cancel is wired to reject here, while OK is left unconnected for the derived dialog.
 */
#include "Unit_EditDialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Unit_Ansi.h"

namespace ostrel {
namespace {

// The hint for a character FirstNonAnsi found.
QString NonAnsiHint(const QString& Character)
{
    return QCoreApplication::translate("EditDialog", "Cannot store \u201C%1\u201D: use Latin or Cyrillic text.")
        .arg(Character);
}

}  // namespace

QPushButton* DialogButton(const QString& Caption, const QString& ObjectName, QWidget* Parent)
{
    auto* B = new QPushButton(Caption, Parent);
    B->setObjectName(ObjectName);
    // Qt makes push buttons inside a QDialog automatic defaults, so this has to be switched off
    // explicitly or Enter could click one.
    B->setAutoDefault(false);
    B->setDefault(false);
    B->setAccessibleName(Caption);
    return B;
}

TEditDialog::TEditDialog(const QString& Caption, const QString& ObjectName, QSize Size, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(ObjectName);
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    setFixedSize(Size);

    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(8, 8, 8, 8);
    Form = new QGridLayout;
    Form->setHorizontalSpacing(6);
    Outer->addLayout(Form);
    // Takes up the spare height so the form's rows stay together at the top.
    Outer->addStretch(1);

    auto* Bottom = new QHBoxLayout;
    LabelHint = new QLabel(this);
    LabelHint->setObjectName("LabelHint");
    LabelHint->setWordWrap(true);
    LabelHint->setStyleSheet("color: #a00000;");
    Bottom->addWidget(LabelHint, 1);
    ButtonOK = DialogButton(tr("OK"), "ButtonOK", this);
    ButtonCancel = DialogButton(tr("Cancel"), "ButtonCancel", this);
    // Aligned to the bottom because the hint beside them may wrap to several lines.
    for (QPushButton* B : {ButtonOK, ButtonCancel}) {
        B->setFixedWidth(75);
        Bottom->addWidget(B, 0, Qt::AlignBottom);
    }
    Outer->addLayout(Bottom);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The label takes Column and the box starts at Column + 1, so with Column 0 and Span 3 the box
// covers columns 1 to 3.
QLineEdit* TEditDialog::AddBox(const QString& Label, const QString& ObjectName, int Row, int Column, int Span)
{
    auto* Caption = new QLabel(Label, this);
    Caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* Box = new QLineEdit(this);
    Box->setObjectName(ObjectName);
    Box->setAccessibleName(Label);
    Caption->setBuddy(Box);
    Form->addWidget(Caption, Row, Column);
    Form->addWidget(Box, Row, Column + 1, 1, Span);
    return Box;
}

bool TEditDialog::TextStorable(std::initializer_list<const QLineEdit*> Boxes)
{
    for (const QLineEdit* Box : Boxes) {
        const QString Bad = FirstNonAnsi(Box->text());
        if (!Bad.isEmpty()) {
            LabelHint->setText(NonAnsiHint(Bad));
            return false;
        }
    }
    // Reached only when every box passed, so a hint from an earlier attempt does not linger.
    LabelHint->clear();
    return true;
}

}  // namespace ostrel

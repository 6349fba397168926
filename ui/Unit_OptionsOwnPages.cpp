// The options dialog's pages for Ostrel's own settings, beside the classic five: "Checks" (background
// checks and what they may delete) and "Protection" (the recycle bin, keeping likely wanted mail out
// of spam, the keyring). Their values live in Data/Ostrel.ini; LoadMisc and ButtonOKClick move them.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Unit_Options.h"
#include "Unit_OptionsLogic.h"

namespace ostrel {
namespace {

// Caption is what the user sees, Accessible what a screen reader announces; the two differ where
// the caption is only part of a sentence, as with "Check mail every". Body becomes the parent and
// deletes the box, so the caller keeps a plain pointer.
QCheckBox* Box(QWidget* Body, const QString& Caption, const char* Name, const QString& Accessible)
{
    auto* B = new QCheckBox(Caption, Body);
    B->setObjectName(Name);
    B->setAccessibleName(Accessible);
    return B;
}

// An explanation under a check box, indented by the left margin to show that it belongs to the box
// above. Plain text keeps Qt from reading markup into a translated string.
QLabel* Hint(QWidget* Body, const QString& Text)
{
    auto* L = new QLabel(Text, Body);
    L->setTextFormat(Qt::PlainText);
    L->setWordWrap(true);
    L->setContentsMargins(22, 0, 0, 6);
    return L;
}

}  // namespace

// PageFrame hands back the whole page and, through Body, the part to fill. The controls are
// children of Body and the member pointers only refer to them, so they die with the page. No
// stored value is set here: the page is only built and wired.
QWidget* TFormOptions::BuildChecksPage()
{
    QWidget* Body = nullptr;
    QWidget* Page = PageFrame(":/pages/misc.svg", tr("Checking mail while Ostrel sits in the tray"), Body);
    Page->setObjectName("TabSheetChecks");
    // The cast is unchecked: it relies on PageFrame giving Body a QVBoxLayout.
    auto* L = static_cast<QVBoxLayout*>(Body->layout());

    // One sentence across the row: "Check mail every [15] minutes".
    auto* CheckRow = new QHBoxLayout;
    CheckBoxCheckEvery = Box(Body, tr("Check mail every"), "CheckBoxCheckEvery", tr("Check mail in the background"));
    CheckBoxCheckEvery->setToolTip(tr("Check mail in the background"));
    SpinBoxCheckMinutes = new QSpinBox(Body);
    SpinBoxCheckMinutes->setObjectName("SpinBoxCheckMinutes");
    SpinBoxCheckMinutes->setAccessibleName(tr("Minutes between background checks"));
    // At least one minute, at most a day (24 * 60 = 1440). Zero cannot be entered, so background
    // checks are switched off by the check box alone; a value set from code is pulled into the
    // range as well.
    SpinBoxCheckMinutes->setRange(1, 1440);
    auto* Minutes = new QLabel(tr("minutes"), Body);
    Minutes->setTextFormat(Qt::PlainText);
    Minutes->setBuddy(SpinBoxCheckMinutes);
    CheckRow->addWidget(CheckBoxCheckEvery);
    CheckRow->addWidget(SpinBoxCheckMinutes);
    CheckRow->addWidget(Minutes);
    CheckRow->addStretch(1);
    L->addLayout(CheckRow);
    // toggled comes only when the state changes, so setting the box to the state it already has
    // leaves the spin box as it was.
    connect(CheckBoxCheckEvery, &QCheckBox::toggled, SpinBoxCheckMinutes, &QWidget::setEnabled);

    // One sentence across the row: "Notify of new mail [after every run]".
    auto* NotifyRow = new QHBoxLayout;
    auto* NotifyLabel = new QLabel(tr("Notify of new mail"), Body);
    NotifyLabel->setTextFormat(Qt::PlainText);
    ComboBoxNotify = new QComboBox(Body);
    ComboBoxNotify->setObjectName("ComboBoxNotify");
    ComboBoxNotify->setAccessibleName(tr("Notify of new mail"));
    ComboBoxNotify->setToolTip(tr("When to show a notification that new mail arrived"));
    // In the order of TNotifyWhen.
    ComboBoxNotify->addItems({tr("after every run"), tr("after background checks only"), tr("never")});
    NotifyLabel->setBuddy(ComboBoxNotify);
    NotifyRow->addWidget(NotifyLabel);
    NotifyRow->addWidget(ComboBoxNotify);
    NotifyRow->addStretch(1);
    L->addLayout(NotifyRow);
    CheckBoxStartAtLogin =
        Box(Body, tr("Start at login"), "CheckBoxStartAtLogin", tr("Start Ostrel in the tray when I log in"));
    CheckBoxStartAtLogin->setToolTip(tr("Start Ostrel in the tray when I log in"));
    L->addWidget(CheckBoxStartAtLogin);

    CheckBoxDeleteProgramMarks = Box(Body, tr("Background checks also delete what Ostrel marked"),
                                     "CheckBoxDeleteProgramMarks", tr("Background checks also delete what Ostrel marked"));
    L->addSpacing(8);
    L->addWidget(CheckBoxDeleteProgramMarks);
    L->addWidget(Hint(Body, tr("Off: a check you did not start with the window in view deletes only the messages "
                               "you marked yourself and fiery ones; what Ostrel marked waits for your look.")));
    // Takes up the spare height, so the controls stay together at the top when the dialog grows.
    L->addStretch(1);
    return Page;
}

QWidget* TFormOptions::BuildProtectionPage()
{
    QWidget* Body = nullptr;
    QWidget* Page = PageFrame(":/pages/misc.svg", tr("Keeping wanted mail and your passwords safe"), Body);
    Page->setObjectName("TabSheetProtection");
    auto* L = static_cast<QVBoxLayout*>(Body->layout());

    // One sentence across the row: "Keep deleted messages for [30] days, at most [500] MB".
    auto* BinRow = new QHBoxLayout;
    // The second argument of tr is a note for translators and also part of the key the translation
    // is looked up by: changing it loses the existing translations of this caption.
    CheckBoxRecycleBin = Box(Body, tr("Keep deleted messages", "the row's start: ... for [30] days, at most [500] MB"),
                             "CheckBoxRecycleBin", tr("Keep deleted messages"));
    BinRow->addWidget(CheckBoxRecycleBin);
    // Adds a label and its spin box to the end of BinRow, so the order of the calls is the order
    // of the words in the sentence. Body and BinRow are captured by reference, which is fine
    // because the lambda is used only within this function. The minimum is 1 for both boxes, so
    // neither limit can be entered as zero.
    const auto Spin = [&](const QString& Before, int Maximum, const char* Name, const QString& Accessible) {
        auto* Label = new QLabel(Before, Body);
        Label->setTextFormat(Qt::PlainText);
        auto* Spin = new QSpinBox(Body);
        Spin->setObjectName(Name);
        Spin->setAccessibleName(Accessible);
        Spin->setRange(1, Maximum);
        Label->setBuddy(Spin);
        BinRow->addWidget(Label);
        BinRow->addWidget(Spin);
        return Spin;
    };
    // Up to ten years of 365 days. The megabytes below go up to 1024 * 1024, which is one
    // terabyte.
    SpinBoxKeepDays = Spin(tr("for"), 3650, "SpinBoxKeepDays", tr("Days deleted messages are kept"));
    SpinBoxKeepMegabytes =
        Spin(tr("days, at most"), 1048576, "SpinBoxKeepMegabytes", tr("Megabytes deleted messages take at most"));
    auto* Unit = new QLabel(tr("MB"), Body);
    Unit->setTextFormat(Qt::PlainText);
    BinRow->addWidget(Unit);
    BinRow->addStretch(1);
    L->addLayout(BinRow);
    // Both limits follow the one check box, since neither means anything while deleted messages
    // are not kept.
    connect(CheckBoxRecycleBin, &QCheckBox::toggled, SpinBoxKeepDays, &QWidget::setEnabled);
    connect(CheckBoxRecycleBin, &QCheckBox::toggled, SpinBoxKeepMegabytes, &QWidget::setEnabled);

    CheckBoxKeepWanted = Box(Body, tr("Keep likely wanted mail out of spam"), "CheckBoxKeepWanted",
                             tr("Keep likely wanted mail out of spam"));
    L->addSpacing(8);
    L->addWidget(CheckBoxKeepWanted);
    L->addWidget(Hint(Body, tr("Replies to mail you have or sent, mail from the organisation of someone on your "
                               "white list, from lists you read, or like mail you keep, goes to unsorted instead of "
                               "spam unless a rule of yours says spam.")));
    // The same margins as Hint, so the row lines up with the explanation above it.
    auto* LearnedRow = new QHBoxLayout;
    LearnedRow->setContentsMargins(22, 0, 0, 6);
    // Stays empty until ShowLearned fills it.
    LabelLearned = new QLabel(Body);
    LabelLearned->setObjectName("LabelLearned");
    LabelLearned->setTextFormat(Qt::PlainText);
    LabelLearned->setWordWrap(true);
    ButtonForgetLearned = new QPushButton(tr("Forget..."), Body);
    ButtonForgetLearned->setObjectName("ButtonForgetLearned");
    ButtonForgetLearned->setAccessibleName(tr("Forget what Ostrel learned from my mail"));
    ButtonForgetLearned->setToolTip(tr("Forget what Ostrel learned from my mail"));
    // The label takes all the spare width and may wrap to several lines; the button keeps its own
    // size and stays level with the first line.
    LearnedRow->addWidget(LabelLearned, 1);
    LearnedRow->addWidget(ButtonForgetLearned, 0, Qt::AlignTop);
    L->addLayout(LearnedRow);
    connect(ButtonForgetLearned, &QPushButton::clicked, this, &TFormOptions::ButtonForgetLearnedClick);

    CheckBoxKeyring = Box(Body, tr("Keep passwords in the desktop keyring"), "CheckBoxKeyring",
                          tr("Keep account passwords in the desktop keyring"));
    CheckBoxKeyring->setToolTip(tr("Where no keyring answers, passwords stay sealed in Ostrel's own files"));
    L->addWidget(CheckBoxKeyring);
    L->addStretch(1);
    return Page;
}

// An unset ConfirmForget counts as a yes, so the callback has to be in place wherever the user is
// to be asked. Cancel does not bring the data back: the undo copies hold only accounts and rule
// lists, and ForgetWhatWasLearned writes its files at once. The label is refreshed afterwards, as
// it would otherwise go on showing the old counts.
void TFormOptions::ButtonForgetLearnedClick()
{
    if (ConfirmForget && !ConfirmForget())
        return;
    ForgetWhatWasLearned(S);
    ShowLearned();
}

// Builds the text from the current state at each call and does not follow later changes by itself,
// so it has to be called again after the counts change. LearnedText returns UTF-8, which is what
// fromStdString expects.
void TFormOptions::ShowLearned()
{
    LabelLearned->setText(QString::fromStdString(LearnedText(S.Wanted)));
}

}  // namespace ostrel

/*
 * Builds a fixed-size greeting window and hands the user's choice back to the shared settings. The
 * constructor places its children by absolute coordinates: picture, import link, check box and OK
 * on the left, and on the right a row of three labels for each entry of the Steps table. Accepting
 * or rejecting goes through done(), which stores the check box before the dialog ends. The import
 * link closes the window first and starts its callback later, from the event loop.
 */
#include "Unit_Welcome.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "Unit_Language.h"

namespace ostrel {

namespace {

// Its texts are shown translated with the context "Welcome".
struct TStep {
    // Untranslated source strings: QT_TRANSLATE_NOOP only marks them for the translation tools,
    // and the lookup happens when the constructor makes the labels.
    const char* Heading;
    const char* Text;
    int Top;     // of the step label and the heading
    // A row ends at Top + HeadingHeight + Height and must stay above the next row's Top: step 2
    // ends at 74 + 24 + 84 = 182, and step 3 starts at 186.
    int Height;  // of the text under the heading
};

// Step 2 is the long one: it gets room for five wrapped lines, the others for two.
constexpr TStep Steps[TFormWelcome::StepCount] = {
    {QT_TRANSLATE_NOOP("Welcome", "Create Account"),
     QT_TRANSLATE_NOOP("Welcome", "Create account, which should be checked for spam."), 14, 34},
    {QT_TRANSLATE_NOOP("Welcome", "Your Services and Products"),
     QT_TRANSLATE_NOOP("Welcome", "Add the names of the services and products you provide/sell (as well as other "
                                  "words, which are usually occur in the messages of your clients) to the "
                                  "\u201CKeywords\u201D section of the White List right after you begin using the "
                                  "program."),
     74, 84},
    {QT_TRANSLATE_NOOP("Welcome", "Synchronization"),
     QT_TRANSLATE_NOOP("Welcome", "The program will receive and sort messages\u2019 subjects."), 186, 34},
    {QT_TRANSLATE_NOOP("Welcome", "Re-sorting"),
     QT_TRANSLATE_NOOP("Welcome", "Revise and edit the results of this preliminary sorting."), 250, 34},
    {QT_TRANSLATE_NOOP("Welcome", "Synchronization"),
     QT_TRANSLATE_NOOP("Welcome", "Empty your mailbox, performing synchronization once again."), 314, 34},
};

// The step labels span x = 300 to 372 and the headings 382 to 744, which leaves a margin of 16 in
// the window's width of 760.
constexpr int StepLabelLeft = 300;
constexpr int StepLabelWidth = 72;
constexpr int HeadingLeft = 382;
constexpr int HeadingWidth = 362;
constexpr int HeadingHeight = 24;

QLabel* MakeLabel(QWidget* Parent, const QString& Text, int PixelSize, bool Bold, const QColor& Color)
{
    auto* L = new QLabel(Text, Parent);
    // Without this QLabel guesses the format, and a translation that looks like markup would be
    // rendered as rich text.
    L->setTextFormat(Qt::PlainText);
    L->setAccessibleName(Text);
    QFont F = L->font();
    F.setPixelSize(PixelSize);
    F.setBold(Bold);
    L->setFont(F);
    QPalette P = L->palette();
    // An explicit colour keeps the text readable on the window's forced white, whatever text
    // colour the system palette has.
    P.setColor(QPalette::WindowText, Color);
    L->setPalette(P);
    return L;
}

}  // namespace

TFormWelcome::TFormWelcome(TSharedState& State, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      S(State)
{
    setObjectName("FormWelcome");
    setWindowTitle(tr("Welcome to Ostrel"));
    setFixedSize(760, 386);
    QPalette P = palette();
    P.setColor(QPalette::Window, Qt::white);
    setPalette(P);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setAccessibleName(tr("Ostrel sorting mail into three lists"));
    Image1->setGeometry(16, 16, 256, 192);
    Image1->setPixmap(QIcon(LocalizedPage(":", "welcome.svg", QLocale::system())).pixmap(QSize(256, 192)));

    // A link under the picture: the one thing that makes the first run right, before step 1's account.
    ButtonImportAddressBook = new QPushButton(tr("Import your address book\u2026"), this);
    ButtonImportAddressBook->setObjectName("ButtonImportAddressBook");
    ButtonImportAddressBook->setAccessibleName(tr("Import your address book"));
    ButtonImportAddressBook->setAccessibleDescription(
        tr("Adds the people you know to the white list, so that their mail is not taken for spam"));
    ButtonImportAddressBook->setFlat(true);
    ButtonImportAddressBook->setCursor(Qt::PointingHandCursor);
    // The selectors match the object name set above, so renaming the button would lose the link
    // look.
    ButtonImportAddressBook->setStyleSheet(
        "#ButtonImportAddressBook { color: rgb(0, 0, 238); text-decoration: underline; text-align: left; border: none; }"
        "#ButtonImportAddressBook:focus { outline: 1px dotted black; }");
    ButtonImportAddressBook->setGeometry(16, 222, 256, 22);
    LabelImportAddressBook = MakeLabel(this, tr("Mail from the people you know then goes straight to Friends."), 12,
                                       false, QColor(96, 96, 96));
    LabelImportAddressBook->setObjectName("LabelImportAddressBook");
    LabelImportAddressBook->setWordWrap(true);
    LabelImportAddressBook->setGeometry(20, 246, 252, 36);
    // accept() runs done(), so the check box is stored before the import starts. The timer keeps
    // its own copy of the function and no longer needs this window; the test is there because
    // calling an empty std::function throws.
    connect(ButtonImportAddressBook, &QPushButton::clicked, this, [this] {
        accept();
        // After this window's own loop has ended, so that the options dialog is not opened inside it.
        if (ImportAddressBook)
            QTimer::singleShot(0, ImportAddressBook);
    });
    CheckBoxNoShow = new QCheckBox(tr("Don't show this window again"), this);
    CheckBoxNoShow->setObjectName("CheckBoxNoShow");
    CheckBoxNoShow->setAccessibleName(CheckBoxNoShow->text());
    CheckBoxNoShow->setGeometry(16, 300, 256, 20);

    ButtonOK = new QPushButton(tr("OK"), this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setAccessibleName(tr("OK"));
    ButtonOK->setGeometry(106, 338, 75, 25);
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    // Made before the step labels, so that it lies under them.
    Shape1 = new QFrame(this);
    Shape1->setObjectName("Shape1");
    // Starts 6 pixels above step 3 and ends 6 above the window's bottom: y = 180, height 386 - 186
    // = 200, so it reaches 380. It follows the Steps table if step 3 moves.
    Shape1->setGeometry(StepLabelLeft - 8, Steps[2].Top - 6, StepLabelWidth + 8, height() - Steps[2].Top);
    Shape1->setStyleSheet("#Shape1 { background-color: rgb(243, 252, 244); border: 1px solid rgb(234, 234, 234); }");

    const QColor Teal(0, 128, 128);
    const QColor HeadingColor(128, 128, 255);
    for (int i = 0; i < StepCount; ++i) {
        const TStep& T = Steps[i];
        const QString N = QString::number(i + 1);

        StepLabels[i] = MakeLabel(this, tr("Step %1").arg(N), 19, false, Teal);
        StepLabels[i]->setObjectName("LabelStep" + N);
        // Two pixels higher and taller than the heading's box, for the larger font; both boxes end
        // at T.Top + 24.
        StepLabels[i]->setGeometry(StepLabelLeft, T.Top - 2, StepLabelWidth, HeadingHeight + 2);

        StepHeadings[i] = MakeLabel(this, QCoreApplication::translate("Welcome", T.Heading), 16, true, HeadingColor);
        StepHeadings[i]->setObjectName("LabelHeading" + N);
        StepHeadings[i]->setGeometry(HeadingLeft, T.Top, HeadingWidth, HeadingHeight);

        StepTexts[i] = MakeLabel(this, QCoreApplication::translate("Welcome", T.Text), 13, false, Qt::black);
        StepTexts[i]->setObjectName("LabelText" + N);
        StepTexts[i]->setWordWrap(true);
        // A label centres its text vertically by default; top alignment keeps a short text right
        // under its heading.
        StepTexts[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        StepTexts[i]->setGeometry(HeadingLeft, T.Top + HeadingHeight, HeadingWidth, T.Height);
    }

    setTabOrder(ButtonImportAddressBook, CheckBoxNoShow);
    setTabOrder(CheckBoxNoShow, ButtonOK);
    // Focus starts on OK although it comes last in the tab order, so Enter closes the window
    // instead of opening the import.
    ButtonOK->setFocus();
}

// The box starts unticked and is not loaded from the settings, so closing without a tick writes
// true.
void TFormWelcome::FormClose() { S.OptionsRecord.ShowWelcome = !CheckBoxNoShow->isChecked(); }

// Stores first, because QDialog::done() ends the modal loop and emits finished(): whoever waits
// for either already finds the new setting. Result is not looked at, so a tick counts even when
// the window is left with Esc.
void TFormWelcome::done(int Result)
{
    FormClose();
    QDialog::done(Result);
}

}  // namespace ostrel

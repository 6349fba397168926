// The headers panel: what it shows for a message, and its controls.
#include "Unit_Details.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <utility>

#include "Unit_Ansi.h"
#include "Unit_Evidence.h"
#include "Unit_Reasons.h"
#include "Unit_RunSummary.h"
#include "Unit_Text.h"

namespace ostrel {

namespace {

// The lines that head the groups of the two boxes. The panel's content keeps them as they are; the boxes
// show them in the user's language.
constexpr const char* ReplyToHeading = QT_TRANSLATE_NOOP("Details", "*** REPLY TO ***");
constexpr const char* SenderHeading = QT_TRANSLATE_NOOP("Details", "*** SENDER ***");
constexpr const char* CopyHeading = QT_TRANSLATE_NOOP("Details", "*** COPY ***");
constexpr const char* BlindCopyHeading = QT_TRANSLATE_NOOP("Details", "*** BLIND COPY ***");

// A line of a box as it is shown: a group's heading translated, an address line as it came.
QString ShownLine(const std::string& Line)
{
    for (const char* Heading : {ReplyToHeading, SenderHeading, CopyHeading, BlindCopyHeading})
        if (Line == Heading)
            return QCoreApplication::translate("Details", Heading);
    return FromAnsi(Line);
}

// Adds one line for each entry, even an empty one when an item has neither name nor address.
void AddAddressLines(const TEmailAddressList& L, std::vector<std::string>& Lines)
{
    for (const EmailAddressItem& A : L)
        Lines.push_back(AddressLine(A));
}

// Unlike AddressLine, the From line keeps its quotes when the name is empty and there is no address
// either, so that the box never opens on a blank first line.
std::string FromLine(const TMyMessage& M)
{
    // With name N, address A and organization O the line is "N" <A> (O). Without a name the
    // address stands alone, unquoted.
    std::string Line = "\"" + M.From.Name + "\"";
    if (!M.From.Address.empty()) {
        if (M.From.Name.empty())
            Line = M.From.Address;
        else
            Line += " <" + M.From.Address + ">";
    }
    if (!M.Organization.empty())
        Line += " (" + M.Organization + ")";
    return Line;
}

QString LampDescription(bool On)
{
    return On ? QCoreApplication::translate("Details", "lit") : QCoreApplication::translate("Details", "not lit");
}

}  // namespace

// The result is empty only when both name and address are; DetailsOf relies on this to tell
// whether there is a sender to list.
std::string AddressLine(const EmailAddressItem& A)
{
    if (A.Name.empty())
        return A.Address;
    std::string Line = "\"" + A.Name + "\"";
    if (!A.Address.empty())
        Line += " <" + A.Address + ">";
    return Line;
}

TDetails DetailsOf(const TMyMessage& M)
{
    TDetails D;
    D.FromLines.push_back(FromLine(M));
    if (!M.ReplyTo.empty()) {
        for (const EmailAddressItem& A : M.ReplyTo)
            if (!A.Address.empty() && !SameText(A.Address, M.From.Address))
                D.ReplySenderLit = true;
        D.FromLines.push_back(ReplyToHeading);
        AddAddressLines(M.ReplyTo, D.FromLines);
    }
    const std::string SenderLine = AddressLine(M.Sender);
    if (!SenderLine.empty()) {
        if (!SameText(M.Sender.Address, M.From.Address))
            D.ReplySenderLit = true;
        D.FromLines.push_back(SenderHeading);
        D.FromLines.push_back(SenderLine);
    }

    AddAddressLines(M.Recipients, D.ToLines);
    D.SeveralRecipientsLit = M.Recipients.size() > 1;
    if (!M.CCList.empty()) {
        D.SeveralRecipientsLit = true;
        D.ToLines.push_back(CopyHeading);
        AddAddressLines(M.CCList, D.ToLines);
    }
    if (!M.BccList.empty()) {
        D.SeveralRecipientsLit = true;
        D.ToLines.push_back(BlindCopyHeading);
        AddAddressLines(M.BccList, D.ToLines);
    }
    D.Subject = M.Subject;
    D.Reason = std::string(ShownReason(M.Reason));
    // A reason that already tells the evidence (it kept the message out of spam) is not told it twice.
    if (!M.Evidence.KeptOut && M.Evidence.Kind != TEvidenceKind::None) {
        // Appended in two steps: GCC 12 warns falsely (-Wrestrict) on " " + std::string(...).
        D.Reason += ' ';
        D.EvidenceAt = D.Reason.size();
        D.Reason += EvidenceText(M.Evidence);
    }
    return D;
}

TLampShape::TLampShape(const QString& ToolTip, const QString& AccessibleName, QWidget* Parent) : QWidget(Parent)
{
    setFixedSize(13, 13);
    setToolTip(ToolTip);
    setAccessibleName(AccessibleName);
    // SetLit changes the description only when the state changes, so this first text has to match
    // a lamp that starts unlit.
    setAccessibleDescription(LampDescription(false));
}

void TLampShape::SetLit(bool Lit)
{
    // Show sets both lamps for every message; leaving early spares a repaint when nothing changed.
    if (Lit == On)
        return;
    On = Lit;
    setAccessibleDescription(LampDescription(On));
    update();
}

bool TLampShape::Lit() const { return On; }

QColor TLampShape::Colour() const { return On ? QColor(0, 255, 0) : QColor(0, 128, 0); }

void TLampShape::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::black);
    P.setBrush(Colour());
    // The pen is centred on the ellipse's edge, so the half-pixel inset keeps the outline inside
    // the widget: in a width of 13 the edge runs from 0.5 to 12.5 and the line covers 0 to 13.
    P.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

TDetailsPanel::TDetailsPanel(QWidget* Parent)
    : QWidget(Parent),
      ComboBoxFrom(new QComboBox(this)),
      ComboBoxTo(new QComboBox(this)),
      EditSubject(new QLineEdit(this)),
      EditReason(new QLineEdit(this)),
      ShapeReplySender(new TLampShape(tr("Reply to"), tr("Reply-to differs from sender"), this)),
      ShapeSeveralRecipients(new TLampShape(tr("Several recipients"), tr("Several recipients"), this))
{
    setObjectName(QStringLiteral("Panel1"));
    setFixedHeight(114);
    ComboBoxFrom->setObjectName(QStringLiteral("ComboBoxFrom"));
    ComboBoxTo->setObjectName(QStringLiteral("ComboBoxTo"));
    EditSubject->setObjectName(QStringLiteral("EditSubject"));
    EditReason->setObjectName(QStringLiteral("EditReason"));
    ShapeReplySender->setObjectName(QStringLiteral("ShapeReplySender"));
    ShapeSeveralRecipients->setObjectName(QStringLiteral("ShapeSeveralRecipients"));
    ComboBoxFrom->setAccessibleName(tr("From addresses"));
    ComboBoxTo->setAccessibleName(tr("To addresses"));
    EditSubject->setAccessibleName(tr("Subject"));
    EditReason->setAccessibleName(tr("Why it is in this list"));

    for (QComboBox* Box : {ComboBoxFrom, ComboBoxTo}) {
        Box->setEditable(false);
        Box->setFixedHeight(21);
        // A long address line must not widen the main window.
        Box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        Box->setMinimumContentsLength(8);
    }
    EditSubject->setReadOnly(true);
    EditReason->setReadOnly(true);

    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(6, 4, 6, 4);
    Grid->setVerticalSpacing(4);
    Grid->setColumnStretch(1, 1);
    const std::pair<const char*, QWidget*> Rows[] = {
        {QT_TR_NOOP("From"), ComboBoxFrom},
        {QT_TR_NOOP("To"), ComboBoxTo},
        {QT_TR_NOOP("Subject"), EditSubject},
        {QT_TR_NOOP("Why"), EditReason}};
    int Row = 0;
    for (const auto& [Caption, Control] : Rows) {
        auto* Label = new QLabel(tr(Caption), this);
        Label->setTextFormat(Qt::PlainText);
        QFont Bold = Label->font();
        Bold.setBold(true);
        Label->setFont(Bold);
        Label->setBuddy(Control);
        Grid->addWidget(Label, Row, 0);
        Grid->addWidget(Control, Row, 1);
        ++Row;
    }
    Grid->addWidget(ShapeReplySender, 0, 2, Qt::AlignCenter);
    Grid->addWidget(ShapeSeveralRecipients, 1, 2, Qt::AlignCenter);
}

void TDetailsPanel::ListViewAllSelect(const TMyMessage& M) { Show(DetailsOf(M)); }

// Showing an empty TDetails empties the boxes and fields and, as its lamp flags start unset,
// darkens both lamps.
void TDetailsPanel::ClearFields() { Show(TDetails{}); }

// Gives the texts as they were before conversion for the widgets. The reference stays, but its
// content changes with the next Show.
const TDetails& TDetailsPanel::Shown() const { return Current; }

void TDetailsPanel::Show(TDetails D)
{
    const auto Fill = [](QComboBox* Box, const std::vector<std::string>& Lines) {
        Box->clear();
        for (const std::string& Line : Lines)
            Box->addItem(ShownLine(Line));
        Box->setCurrentIndex(Lines.empty() ? -1 : 0);
    };
    Fill(ComboBoxFrom, D.FromLines);
    Fill(ComboBoxTo, D.ToLines);
    const auto Line = [](QLineEdit* Edit, const QString& Text) {
        Edit->setText(Text);
        // A long subject or reason is read from its start.
        Edit->setCursorPosition(0);
    };
    Line(EditSubject, FromAnsi(D.Subject));
    // Each sentence in the user's language: the reason and the evidence after it are read back one by one.
    Line(EditReason, D.EvidenceAt < D.Reason.size()
                         ? TranslatedReason(FromAnsi(D.Reason.substr(0, D.EvidenceAt - 1))) + ' ' +
                               TranslatedReason(FromAnsi(D.Reason.substr(D.EvidenceAt)))
                         : TranslatedReason(FromAnsi(D.Reason)));
    ShapeReplySender->SetLit(D.ReplySenderLit);
    ShapeSeveralRecipients->SetLit(D.SeveralRecipientsLit);
    Current = std::move(D);
}

}  // namespace ostrel

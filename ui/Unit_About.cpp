/*
 * Shows the about box with an icon, the version and two links, and opens a link's address when it
 * is used. TLinkLabel turns mouse and keyboard input into one clicked() signal, which the dialog
 * connects to a slot for each link. The slots pass the address to OpenUrl, which the constructor
 * sets to the desktop's own URL handling. The addresses come from two functions that also supply
 * the captions.
 */
#include "Unit_About.h"

#include <QDesktopServices>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace ostrel {

TLinkLabel::TLinkLabel(const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent)
{
    setTextFormat(Qt::PlainText);
    setAccessibleName(Caption);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    // A label takes no focus of its own; a link the keyboard cannot reach would shut out keyboard users.
    setFocusPolicy(Qt::StrongFocus);
    QFont F = font();
    F.setUnderline(true);
    setFont(F);
    QPalette P = palette();
    P.setColor(QPalette::WindowText, Qt::blue);
    setPalette(P);
}

void TLinkLabel::mousePressEvent(QMouseEvent* Event)
{
    // Pressing another button while the left one is held clears the flag, so that gesture no
    // longer counts as a click.
    Pressed = Event->button() == Qt::LeftButton;
    Event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    // Like a button: a press dragged off the link and released elsewhere opens nothing.
    const bool Click = Pressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
    // Cleared before clicked() goes out, so one press gives at most one click.
    Pressed = false;
    Event->accept();
    if (Click)
        emit clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Event->accept();
        emit clicked();
        return;
    default:
        // The base class leaves other keys unhandled, so they travel on to the dialog and Esc
        // still closes it.
        QLabel::keyPressEvent(Event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent* Event)
{
    QLabel::paintEvent(Event);
    if (!hasFocus())
        return;
    QStylePainter Painter(this);
    QStyleOptionFocusRect Option;
    Option.initFrom(this);
    Painter.drawPrimitive(QStyle::PE_FrameFocusRect, Option);
}

TFormAbout::TFormAbout(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      OpenUrl([](const QUrl& Url) { QDesktopServices::openUrl(Url); })
{
    setObjectName("FormAbout");
    setWindowTitle(tr("About Ostrel"));
    setFixedSize(377, 203);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setAccessibleName("Ostrel");
    Image1->setGeometry(16, 16, 48, 48);
    Image1->setPixmap(QIcon(":/ostrel.svg").pixmap(QSize(48, 48)));

    Label1 = new QLabel(tr("Ostrel version 1.1"), this);
    Label1->setObjectName("Label1");
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAccessibleName(Label1->text());
    Label1->setGeometry(80, 28, 281, 24);
    QFont F = Label1->font();
    F.setPixelSize(16);
    F.setBold(true);
    Label1->setFont(F);

    // The captions are the addresses themselves, so that a user without a browser can still copy them.
    Label4 = new TLinkLabel(WebPageUrl().toString(), this);
    Label4->setObjectName("Label4");
    connect(Label4, &TLinkLabel::clicked, this, &TFormAbout::Label4Click);

    // path() drops the scheme and the subject, which leaves the bare mail address as the caption.
    Label6 = new TLinkLabel(SupportMailUrl().path(), this);
    Label6->setObjectName("Label6");
    connect(Label6, &TLinkLabel::clicked, this, &TFormAbout::Label6Click);

    // Sized to their text and centred under each other.
    for (auto [Link, Top] : {std::pair{Label4, 104}, std::pair{Label6, 140}}) {
        // The 8 px leave room for the focus frame around the text. A text 200 px wide gives 208,
        // and (377 - 208) / 2 puts the link at x = 84.
        const int Width = Link->sizeHint().width() + 8;
        Link->setGeometry((width() - Width) / 2, Top, Width, 24);
    }
    setTabOrder(Label4, Label6);
}

QUrl TFormAbout::WebPageUrl() { return QUrl("https://ostrel.example.org/"); }

// The version in the subject is separate from the one in Label1, so both have to be changed for a
// new release. The space is already percent-encoded, as a URL needs it.
QUrl TFormAbout::SupportMailUrl() { return QUrl("mailto:support@ostrel.example.org?subject=Ostrel%201.1"); }

void TFormAbout::Label4Click() { OpenUrl(WebPageUrl()); }

void TFormAbout::Label6Click() { OpenUrl(SupportMailUrl()); }

}  // namespace ostrel

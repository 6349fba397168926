// The headers panel: the lines and lamps for the header shapes mail really has, and the panel's
// controls showing them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Unit_Ansi.h"
#include "Unit_Details.h"
#include "Unit_Reasons.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& S, std::ostream* Out) { *Out << '"' << S.toStdString() << '"'; }

using namespace ostrel;

namespace {


using Lines = std::vector<std::string>;

// A header in one readable line; names come before addresses, as mail writes them.
struct Header {
    // Public, because the tests hand it on directly as H.M or c.H.M once the chained calls have
    // filled it.
    TMyMessage M;
    // Assigns, so a second call replaces the sender, while ReplyTo, To, Cc and Bcc append one
    // entry per call. Each setter returns *this, which lets a row be written as a chain.
    Header& From(std::string Name, std::string Address)
    {
        M.From = {std::move(Name), std::move(Address)};
        return *this;
    }
    Header& Sender(std::string Name, std::string Address)
    {
        M.Sender = {std::move(Name), std::move(Address)};
        return *this;
    }
    // The strings arrive by value and go on as lvalues, so Add moves from these parameters and not
    // from anything the caller holds.
    Header& ReplyTo(std::string Name, std::string Address) { return Add(M.ReplyTo, Name, Address); }
    Header& To(std::string Name, std::string Address) { return Add(M.Recipients, Name, Address); }
    Header& Cc(std::string Name, std::string Address) { return Add(M.CCList, Name, Address); }
    Header& Bcc(std::string Name, std::string Address) { return Add(M.BccList, Name, Address); }
    Header& Organization(std::string O)
    {
        M.Organization = std::move(O);
        return *this;
    }
    Header& Subject(std::string S)
    {
        M.Subject = std::move(S);
        return *this;
    }

private:
    // L is one of the lists inside M, so the entry lands in the message itself. The order of calls
    // becomes the order of lines the tests expect.
    Header& Add(TEmailAddressList& L, std::string& Name, std::string& Address)
    {
        L.push_back({std::move(Name), std::move(Address)});
        return *this;
    }
};

// Names for the two lamp arguments of Shows. They are positional: "AtRest, Lit" means the reply
// lamp is dark and the several-recipients lamp is lit.
constexpr bool Lit = true, AtRest = false;

// Builds the expected content from literals and never calls DetailsOf, so an error there cannot
// reappear in the expectation. A row that names no lamp expects both dark, and one that expects a
// subject has to spell out both lamps first.
TDetails Shows(Lines From, Lines To, bool ReplySender = AtRest, bool Several = AtRest, std::string Subject = "")
{
    TDetails D;
    D.FromLines = std::move(From);
    D.ToLines = std::move(To);
    D.Subject = std::move(Subject);
    D.ReplySenderLit = ReplySender;
    D.SeveralRecipientsLit = Several;
    // The headers below were never sorted by a run.
    D.Reason = std::string(NoReasonRecorded);
    return D;
}

// One row of the table that drives both the DetailsOf test and the panel test. Name is a bare
// pointer, so it has to be a literal or something else that outlives the table.
struct Case {
    const char* Name;
    Header H;
    TDetails Expected;
};

// Each row is a header the panel has to make sense of.
std::vector<Case> Cases()
{
    // A blank name and address gives two quote characters in the From line, but an empty string as
    // a Reply-To or recipient line. The rows keep this difference on purpose, so the two cases
    // cannot share one expectation.
    const char* const JoeLine = "\"Joe\" <joe@x.org>";
    // Returns a Header by value, so each row extends its own copy and no recipient leaks into the
    // next row.
    const auto Joe = [] { return Header().From("Joe", "joe@x.org"); };
    return {
        {"name, address and organization", Joe().Organization("Acme Ltd").To("", "me@y.org").Subject("Hello"),
         Shows({"\"Joe\" <joe@x.org> (Acme Ltd)"}, {"me@y.org"}, AtRest, AtRest, "Hello")},
        {"no name: the bare address", Header().From("", "joe@x.org"), Shows({"joe@x.org"}, {})},
        {"a name without an address", Header().From("Joe", ""), Shows({"\"Joe\""}, {})},
        {"neither name nor address: two quote characters", Header(), Shows({"\"\""}, {})},
        {"neither name nor address, with an organization", Header().Organization("Acme"), Shows({"\"\" (Acme)"}, {})},
        {"Reply-To equal to From in another case", Joe().ReplyTo("", "JOE@X.ORG"),
         Shows({JoeLine, "*** REPLY TO ***", "JOE@X.ORG"}, {})},
        {"Reply-To elsewhere", Joe().ReplyTo("", "JOE@X.ORG").ReplyTo("Collector", "box@z.org"),
         Shows({JoeLine, "*** REPLY TO ***", "JOE@X.ORG", "\"Collector\" <box@z.org>"}, {}, Lit)},
        {"Reply-To items without an address light nothing but keep their lines", Joe().ReplyTo("Bob", "").ReplyTo("", ""),
         Shows({JoeLine, "*** REPLY TO ***", "\"Bob\"", ""}, {})},
        {"Sender with a name but no address, From with an address", Joe().Sender("Boss", ""),
         Shows({JoeLine, "*** SENDER ***", "\"Boss\""}, {}, Lit)},
        {"Sender with a name, no addresses anywhere", Header().From("Joe", "").Sender("Boss", ""),
         Shows({"\"Joe\"", "*** SENDER ***", "\"Boss\""}, {})},
        {"Sender the same as From", Joe().Sender("", "Joe@X.org"), Shows({JoeLine, "*** SENDER ***", "Joe@X.org"}, {})},
        {"Reply-To, then Sender", Header().From("", "joe@x.org").ReplyTo("", "joe@x.org").Sender("List", "list@l.org"),
         Shows({"joe@x.org", "*** REPLY TO ***", "joe@x.org", "*** SENDER ***", "\"List\" <list@l.org>"}, {}, Lit)},
        {"one To", Joe().To("Me", "me@y.org"), Shows({JoeLine}, {"\"Me\" <me@y.org>"})},
        {"two To", Joe().To("Me", "me@y.org").To("", "you@y.org"),
         Shows({JoeLine}, {"\"Me\" <me@y.org>", "you@y.org"}, AtRest, Lit)},
        {"one To and a Cc", Joe().To("", "me@y.org").Cc("Boss", "boss@y.org"),
         Shows({JoeLine}, {"me@y.org", "*** COPY ***", "\"Boss\" <boss@y.org>"}, AtRest, Lit)},
        {"one To and a Bcc", Joe().To("", "me@y.org").Bcc("", "hidden@y.org"),
         Shows({JoeLine}, {"me@y.org", "*** BLIND COPY ***", "hidden@y.org"}, AtRest, Lit)},
        {"To, Cc and Bcc in that order", Joe().To("", "a@y.org").Cc("", "c@y.org").Bcc("", "b@y.org"),
         Shows({JoeLine}, {"a@y.org", "*** COPY ***", "c@y.org", "*** BLIND COPY ***", "b@y.org"}, AtRest, Lit)},
        {"a recipient with neither name nor address: an empty first line", Joe().To("", ""), Shows({JoeLine}, {""})},
    };
}

// Copies the entries in order, so that a single comparison covers their number, order and text.
QStringList Items(const QComboBox* Box)
{
    QStringList R;
    for (int i = 0; i < Box->count(); ++i)
        R << Box->itemText(i);
    return R;
}

// TDetails holds 8-bit text and the widgets hold QString, so the expected lines go through
// FromAnsi before they are compared with Items.
QStringList Unicode(const Lines& L)
{
    QStringList R;
    for (const std::string& Line : L)
        R << FromAnsi(Line);
    return R;
}

// The lamp at rest and lit. ExpectShows compares them with the reported colour, and
// ControlsAndTheirNames with a painted pixel.
const QColor Green(0, 128, 0), Lime(0, 255, 0);

struct DetailsPanel : ::testing::Test {
    // The layout places the children only once the panel is shown, and isVisible is false before
    // that. The height stays the panel's own, because a test checks it.
    void SetUp() override
    {
        Panel.resize(800, Panel.height());
        Panel.show();
    }

    // Checks every control against D, and finally what the panel itself reports, so the two cannot
    // drift apart. A default TDetails stands for the empty panel.
    void ExpectShows(const TDetails& D)
    {
        EXPECT_EQ(Items(Panel.ComboBoxFrom), Unicode(D.FromLines));
        EXPECT_EQ(Items(Panel.ComboBoxTo), Unicode(D.ToLines));
        // Each box opens on its first line, or shows nothing.
        EXPECT_EQ(Panel.ComboBoxFrom->currentIndex(), D.FromLines.empty() ? -1 : 0);
        // Qt uses -1 for a combo box without a current item, which is what an empty list must
        // give.
        EXPECT_EQ(Panel.ComboBoxTo->currentIndex(), D.ToLines.empty() ? -1 : 0);
        EXPECT_EQ(Panel.EditSubject->text(), FromAnsi(D.Subject));
        EXPECT_EQ(Panel.EditReason->text(), FromAnsi(D.Reason));
        EXPECT_EQ(Panel.ShapeReplySender->Colour(), D.ReplySenderLit ? Lime : Green);
        EXPECT_EQ(Panel.ShapeSeveralRecipients->Colour(), D.SeveralRecipientsLit ? Lime : Green);
        // The state is also given in words, for users who cannot tell the two greens apart or who
        // use a screen reader.
        EXPECT_EQ(Panel.ShapeReplySender->accessibleDescription(), D.ReplySenderLit ? "lit" : "not lit");
        EXPECT_EQ(Panel.ShapeSeveralRecipients->accessibleDescription(), D.SeveralRecipientsLit ? "lit" : "not lit");
        EXPECT_EQ(Panel.Shown(), D);
    }

    // Test builds a new fixture for each TEST_F, so content carries over only between the steps of
    // one test.
    TDetailsPanel Panel;
};

}  // namespace

TEST(DetailsLines, AddressLine)
{
    // The four combinations of present and missing parts. With both missing the line is empty; the
    // two quote characters for a blank From are not expected of AddressLine.
    struct Row {
        EmailAddressItem A;
        std::string Expected;
    };
    const Row Rows[] = {
        {{"Joe", "joe@x.org"}, "\"Joe\" <joe@x.org>"},
        {{"Joe", ""}, "\"Joe\""},
        {{"", "joe@x.org"}, "joe@x.org"},
        {{"", ""}, ""},
    };
    for (const Row& r : Rows)
        EXPECT_EQ(AddressLine(r.A), r.Expected) << r.Expected;
}

TEST(DetailsLines, HeaderShapes)
{
    // Needs no widgets. The fields are compared one by one so that a failure names the field, and
    // the trace names the row.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TDetails D = DetailsOf(c.H.M);
        EXPECT_EQ(D.FromLines, c.Expected.FromLines);
        EXPECT_EQ(D.ToLines, c.Expected.ToLines);
        EXPECT_EQ(D.Subject, c.Expected.Subject);
        EXPECT_EQ(D.Reason, c.Expected.Reason);
        EXPECT_EQ(D.ReplySenderLit, c.Expected.ReplySenderLit);
        EXPECT_EQ(D.SeveralRecipientsLit, c.Expected.SeveralRecipientsLit);
    }
}

TEST_F(DetailsPanel, ShowsEachMessageInPlaceOfTheLast)
{
    ExpectShows(TDetails{});
    // One panel takes all rows in turn, so leftovers would show. The row "Reply-To, then Sender"
    // leaves five lines and a lit lamp, and the next, "one To", must come back to one line and a
    // dark lamp.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        Panel.ListViewAllSelect(c.H.M);
        ExpectShows(c.Expected);
    }
}

TEST_F(DetailsPanel, TextIsShownAsItStands)
{
    // Windows-1251 "Привет" in the name, and markup in the subject.
    Panel.ListViewAllSelect(Header().From("\xCF\xF0\xE8\xE2\xE5\xF2", "p@x.ru").Subject("<b>x</b> &amp;").M);
    EXPECT_EQ(Panel.ComboBoxFrom->currentText(), QString::fromUtf8("\"Привет\" <p@x.ru>"));
    EXPECT_EQ(Panel.EditSubject->text(), "<b>x</b> &amp;");
    // displayText is what the box draws, so this and the line above show that neither the tags nor
    // the entity are interpreted on the way.
    EXPECT_EQ(Panel.EditSubject->displayText(), "<b>x</b> &amp;");
}

TEST_F(DetailsPanel, TheReasonIsShownWholeAndCanBeSelected)
{
    Header H = Header().From("Joe", "joe@x.org").Subject("Offer");
    // Windows-1251 "казино" quoted, as the black word list has it.
    H.M.Reason = "Black list: the subject word \"\xEA\xE0\xE7\xE8\xED\xEE\" is in the subject.";
    Panel.ListViewAllSelect(H.M);
    const QString Shown = QString::fromUtf8("Black list: the subject word \"казино\" is in the subject.");
    EXPECT_EQ(Panel.EditReason->text(), Shown);
    // QLineEdit::setText leaves the cursor at the end, which would scroll a long reason to its
    // tail, so the panel has to move it back.
    EXPECT_EQ(Panel.EditReason->cursorPosition(), 0) << "read from its start";
    Panel.EditReason->selectAll();
    EXPECT_EQ(Panel.EditReason->selectedText(), Shown);

    // An empty reason in a message gives the fixed sentence, whereas a cleared panel shows no text
    // at all. The two must stay distinct.
    H.M.Reason.clear();
    Panel.ListViewAllSelect(H.M);
    EXPECT_EQ(Panel.EditReason->text(),
              "No reason was recorded for this message: it was sorted before Ostrel kept reasons.");
    Panel.ClearFields();
    EXPECT_EQ(Panel.EditReason->text(), "");
}

TEST_F(DetailsPanel, ClearFieldsEmptiesAndRestsTheLamps)
{
    const TMyMessage M =
        Header().From("Joe", "joe@x.org").ReplyTo("", "other@z.org").To("", "a@y.org").To("", "b@y.org").Subject("Offer").M;
    Panel.ListViewAllSelect(M);
    // Without lit lamps beforehand, the check after ClearFields would prove nothing.
    ASSERT_TRUE(Panel.ShapeReplySender->Lit() && Panel.ShapeSeveralRecipients->Lit());
    Panel.ClearFields();
    ExpectShows(TDetails{});
    EXPECT_EQ(Panel.ComboBoxFrom->currentText(), "");
    EXPECT_EQ(Panel.ComboBoxTo->currentText(), "");

    // Also while hidden, so that it never reappears with an earlier selection.
    Panel.ListViewAllSelect(M);
    Panel.hide();
    Panel.ClearFields();
    Panel.show();
    ExpectShows(TDetails{});
}

TEST_F(DetailsPanel, ControlsAndTheirNames)
{
    EXPECT_EQ(Panel.height(), 114);
    // Comparing pointers checks two things at once: the object name is set, and it belongs to the
    // very widget the member points to.
    EXPECT_EQ(Panel.findChild<QComboBox*>("ComboBoxFrom"), Panel.ComboBoxFrom);
    EXPECT_EQ(Panel.findChild<QComboBox*>("ComboBoxTo"), Panel.ComboBoxTo);
    EXPECT_EQ(Panel.findChild<QLineEdit*>("EditSubject"), Panel.EditSubject);
    EXPECT_EQ(Panel.findChild<QLineEdit*>("EditReason"), Panel.EditReason);
    EXPECT_EQ(Panel.findChild<TLampShape*>("ShapeReplySender"), Panel.ShapeReplySender);
    EXPECT_EQ(Panel.findChild<TLampShape*>("ShapeSeveralRecipients"), Panel.ShapeSeveralRecipients);

    for (QComboBox* Box : {Panel.ComboBoxFrom, Panel.ComboBoxTo}) {
        EXPECT_FALSE(Box->isEditable());
        EXPECT_EQ(Box->height(), 21);
    }
    for (QLineEdit* Edit : {Panel.EditSubject, Panel.EditReason}) {
        EXPECT_TRUE(Edit->isReadOnly());
        // Reached with Tab, and its text can be selected and copied.
        EXPECT_TRUE(Edit->focusPolicy() & Qt::TabFocus);
        EXPECT_TRUE(Edit->isVisible());
        EXPECT_GE(Edit->height(), Edit->sizeHint().height()) << "the panel's height leaves the line whole";
    }
    EXPECT_EQ(Panel.ComboBoxFrom->accessibleName(), "From addresses");
    EXPECT_EQ(Panel.ComboBoxTo->accessibleName(), "To addresses");
    EXPECT_EQ(Panel.EditSubject->accessibleName(), "Subject");
    EXPECT_EQ(Panel.EditReason->accessibleName(), "Why it is in this list");

    struct Lamp {
        TLampShape* Shape;
        const char* ToolTip;
        const char* Accessible;
    };
    for (const Lamp& l : {Lamp{Panel.ShapeReplySender, "Reply to", "Reply-to differs from sender"},
                          Lamp{Panel.ShapeSeveralRecipients, "Several recipients", "Several recipients"}}) {
        SCOPED_TRACE(l.ToolTip);
        EXPECT_EQ(l.Shape->size(), QSize(13, 13));
        EXPECT_EQ(l.Shape->toolTip(), l.ToolTip);
        EXPECT_EQ(l.Shape->accessibleName(), l.Accessible);
        // At the right edge, beyond the boxes, which take the width the window gives.
        EXPECT_GT(l.Shape->x(), Panel.ComboBoxFrom->geometry().right());
        // At the width of 800 from SetUp, the lamp has to start beyond x = 760.
        EXPECT_GT(l.Shape->x(), Panel.width() - 40);
        // The colour is what is painted.
        for (bool On : {false, true}) {
            l.Shape->SetLit(On);
            // grab renders the widget itself, so this catches a lamp that changes its state
            // without repainting in the new colour.
            const QImage Picture = l.Shape->grab().toImage();
            // Pixels run from 0 to 12 in a 13 x 13 lamp, so (6, 6) is its centre, away from any
            // edge.
            EXPECT_EQ(Picture.pixelColor(6, 6), On ? Lime : Green);
        }
    }
    EXPECT_GT(Panel.ComboBoxFrom->width(), 500) << "the boxes stretch with the window";

    QStringList Captions;
    // Looks through all labels below the panel, so an extra one without a buddy or bold font fails
    // as well.
    for (const QLabel* Label : Panel.findChildren<QLabel*>()) {
        EXPECT_TRUE(Label->font().bold()) << Label->text().toStdString();
        EXPECT_NE(Label->buddy(), nullptr);
        Captions << Label->text();
    }
    // Sorted so that the order in which the labels were created does not matter.
    Captions.sort();
    EXPECT_EQ(Captions, (QStringList{"From", "Subject", "To", "Why"}));
}

// The evidence that a message is wanted is told once: in its reason when it kept the message out of
// spam, after the reason otherwise.
TEST(DetailsLines, TheEvidenceIsToldOnce)
{
    TMyMessage M;
    M.Reason = "No rule matched, and the word table did not find it spam.";
    // With false as the third value the evidence did not decide the sorting, so DetailsOf appends
    // its sentence to the reason.
    M.Evidence = {TEvidenceKind::Organisation, "acme.example", false};
    EXPECT_EQ(DetailsOf(M).Reason, "No rule matched, and the word table did not find it spam. Looks wanted: the "
                                   "sender's organisation is on your white list (acme.example).");
    // With true the reason already tells the evidence, so it must come back unchanged and not name
    // the reply a second time.
    M.Evidence = {TEvidenceKind::Reply, "a@b", true};
    M.Reason = "Looks wanted: a reply to a message you have (<a@b>). Without that, it would have gone to spam: x.";
    EXPECT_EQ(DetailsOf(M).Reason, M.Reason);
    // With neither evidence nor reason, only the fixed sentence remains.
    M.Evidence = {};
    M.Reason.clear();
    EXPECT_EQ(DetailsOf(M).Reason, NoReasonRecorded);
}

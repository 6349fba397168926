// The main window and the options dialog in the desktop's language. The suite runs them twice:
// under LANG=ru_RU.UTF-8 every text they show is Russian; under LANG=C they show the English texts as
// they were before translations existed. OSTREL_TEST_LANGUAGE says which run this is, so that a run
// whose locale did not take effect fails instead of skipping.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTextDocument>

#include <memory>

#include "AppEnvironment.h"
#include "LatinWords.h"
#include "OptionsFixture.h"
#include "TempDir.h"
#include "Unit_Language.h"
#include "Unit_Evidence.h"
#include "Unit_Options.h"
#include "Unit_Ostrel.h"
#include "Unit_Reasons.h"
#include "Unit_RunSummary.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadMail.h"
#include "Unit_ThreadSync.h"

using namespace ostrel;
using namespace ostrel::test;

// Walks the live widget trees of both windows into a flat list of texts, each paired with the
// place it came from, and judges that list by the locale in force. The fixture installs
// translations before it builds the windows, and the tests then gather the texts through
// ShownTexts. A Russian run passes each text through EnglishWordsIn, while the C run looks for
// exact English strings. Reasons, status lines and localized pages are checked by calling their
// translating functions directly, without the walk.
OSTREL_TEST_APPLICATION;

namespace {

// Where holds the widget's class, object name and role and serves only the failure message; the
// checks read Text.
struct TShown {
    QString Where;
    QString Text;
};

// QTextDocument drops the tags and decodes the entities, so "<b>OK</b>" gives "OK". Text without
// markup comes back unchanged.
QString Plain(const QString& Text)
{
    if (!Qt::mightBeRichText(Text))
        return Text;
    QTextDocument Doc;
    Doc.setHtml(Text);
    return Doc.toPlainText();
}

void AddActions(const QList<QAction*>& Actions, const QString& Where, std::vector<TShown>& Out)
{
    for (QAction* A : Actions) {
        Out.push_back({Where + " action " + A->objectName(), A->text()});
        Out.push_back({Where + " action tip " + A->objectName(), A->toolTip()});
        // A submenu's entries belong to its own menu and not to this list, so the recursion is
        // what reaches them, at any depth.
        if (A->menu())
            AddActions(A->menu()->actions(), Where + " menu " + A->menu()->objectName(), Out);
    }
}

// Every text Top and its children show or tell a screen reader, hidden pages included; what a
// person typed (the boxes' contents) is not the program's.
std::vector<TShown> ShownTexts(QWidget* Top)
{
    // A text can be listed more than once, for example when a menu is met both as a child widget
    // and through its action. The tests check texts one by one or look for one, so repeats do no
    // harm.
    std::vector<TShown> Out;
    QList<QWidget*> Widgets = Top->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so Top is added by hand; otherwise its
    // own title and actions would be missed.
    Widgets.prepend(Top);
    for (QWidget* W : Widgets) {
        const QString Where = QString(W->metaObject()->className()) + " " + W->objectName();
        if (W->isWindow())
            Out.push_back({Where + " title", W->windowTitle()});
        Out.push_back({Where + " tip", W->toolTip()});
        Out.push_back({Where + " name", W->accessibleName()});
        Out.push_back({Where + " description", W->accessibleDescription()});
        Out.push_back({Where + " status tip", W->statusTip()});
        if (auto* L = qobject_cast<QLabel*>(W))
            Out.push_back({Where, Plain(L->text())});
        if (auto* B = qobject_cast<QAbstractButton*>(W))
            Out.push_back({Where, B->text()});
        if (auto* G = qobject_cast<QGroupBox*>(W))
            Out.push_back({Where, G->title()});
        if (auto* E = qobject_cast<QLineEdit*>(W))
            Out.push_back({Where + " placeholder", E->placeholderText()});
        if (auto* C = qobject_cast<QComboBox*>(W))
            for (int I = 0; I < C->count(); ++I)
                Out.push_back({Where + " item", C->itemText(I)});
        if (auto* T = qobject_cast<QTabWidget*>(W))
            for (int I = 0; I < T->count(); ++I) {
                Out.push_back({Where + " tab", T->tabText(I)});
                Out.push_back({Where + " tab tip", T->tabToolTip(I)});
            }
        // A view may have no model yet, hence the null test. Only the headers are read; the cells
        // are left out.
        if (auto* V = qobject_cast<QAbstractItemView*>(W); V && V->model()) {
            for (int C = 0; C < V->model()->columnCount(); ++C) {
                Out.push_back({Where + " column", V->model()->headerData(C, Qt::Horizontal).toString()});
                Out.push_back(
                    {Where + " column tip", V->model()->headerData(C, Qt::Horizontal, Qt::ToolTipRole).toString()});
            }
        }
        if (auto* M = qobject_cast<QMenu*>(W))
            Out.push_back({Where, M->title()});
        AddActions(W->actions(), Where, Out);
    }
    // Most of these properties are empty on a typical widget. Dropping the blanks here makes the
    // size of the list mean something to the test that sets a minimum.
    std::erase_if(Out, [](const TShown& S) { return S.Text.trimmed().isEmpty(); });
    return Out;
}

// A file that does not open gives an empty string, so the caller's search for a word in it fails
// the test.
QString PictureText(const QString& Resource)
{
    QFile F(Resource);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// Members are destroyed in reverse order, so the two windows go before the host and the state they
// were given. Keep the pointers declared last.
struct Windows : ::testing::Test {
    TempDir Data;
    TSharedState S;
    TFakeHost Host;
    std::unique_ptr<TFormOstrel> Main;
    std::unique_ptr<TFormOptions> Options;

    void SetUp() override
    {
        // SetUp runs for each test, but the static installs the translators once per process and
        // keeps the answer. This must come before the windows are built, because tr() looks a text
        // up at the moment it is called.
        static const bool Installed = InstallTranslations(*QCoreApplication::instance(), QLocale::system());
        Translated = Installed;
        S.DataDir = ChooseDataDir(Data.Path(), "");
        S.SecretKeyFile = Data / "key";
        Main = std::make_unique<TFormOstrel>(S);
        Main->IsConnected = [] { return false; };
        Main->ShowWelcome = [] {};
        Host.S = &S;
        Options = std::make_unique<TFormOptions>(S, &Host);
    }

    std::vector<TShown> Texts() const
    {
        std::vector<TShown> All = ShownTexts(Main.get());
        for (TShown& T : ShownTexts(Options.get()))
            All.push_back(std::move(T));
        return All;
    }

    // What InstallTranslations returned: the Russian run requires true, the C run false.
    bool Translated = false;
};

}  // namespace

TEST_F(Windows, UnderARussianDesktopNoEnglishIsLeft)
{
    if (qEnvironmentVariable("OSTREL_TEST_LANGUAGE") != "ru")
        GTEST_SKIP() << "run with OSTREL_TEST_LANGUAGE=ru LANG=ru_RU.UTF-8";
    ASSERT_EQ(QLocale::system().language(), QLocale::Russian);
    ASSERT_TRUE(Translated) << "the Russian translation was not found in the program";
    const std::vector<TShown> All = Texts();
    // The loop below would pass on an empty list, so this minimum catches a walk that found next
    // to nothing.
    EXPECT_GT(All.size(), 50u);
    for (const TShown& T : All)
        EXPECT_EQ(EnglishWordsIn(T.Text), QStringList())
            << T.Where.toStdString() << ": \"" << T.Text.toStdString() << "\"";
    // The welcome window's picture has words in it too.
    EXPECT_TRUE(PictureText(LocalizedPage(":", "welcome.svg", QLocale::system())).contains(u">Спам<"))
        << "the welcome picture is the English one";
}

// What the engine keeps in English (the status rows, the reasons file, the bin's index) is told in
// Russian where a window shows it; the words it quotes stand.
TEST_F(Windows, UnderARussianDesktopKeptTextsAreToldInRussian)
{
    if (qEnvironmentVariable("OSTREL_TEST_LANGUAGE") != "ru")
        GTEST_SKIP() << "run with OSTREL_TEST_LANGUAGE=ru LANG=ru_RU.UTF-8";
    const auto Unquoted = [](QString Text) {
        Text.remove(QRegularExpression("\"[^\"]*\"|«[^»]*»|\\S*@\\S*"));
        return Text;
    };
    // The second and third entries wrap one reason inside another, so the inner reason has to be
    // translated as well as the outer.
    const std::string Reasons[] = {
        AddressRuleReason(TRuleList::White, "joe@example.com", TSenderField::From, "joe@example.com"),
        MovedReason(WordRuleReason(TRuleList::Black, "pills"), TListKind::Unsorted, TListKind::Spam),
        KeptOutReason(TEvidence{TEvidenceKind::Opinion, "12"}, NoRuleReason()),
        BuiltInTestReason(""),
    };
    for (const std::string& R : Reasons) {
        const QString Told = TranslatedReason(QString::fromStdString(R));
        EXPECT_NE(Told, QString::fromStdString(R));
        EXPECT_EQ(EnglishWordsIn(Unquoted(Told)), QStringList()) << Told.toStdString();
    }
    // The last-run window's rows: the command line's line for the account, without its name.
    const std::string Line = CheckLine("Home", "OK", TNewCounts{11, 2, 1, 1, 3});
    // The substr drops as many characters as "Home: " has and relies on the line starting with
    // that prefix. "Home" is not among the permitted Latin words, so leaving it in could fail the
    // check.
    const std::string Statuses[] = {std::string(StatusConnecting), ProgressText(3, 10),
                                    FinalStatusText(TPop3Error::None, 0), FinalStatusText(TPop3Error::LoginRefused, 2),
                                    FinalStatusText(TPop3Error::Tls, 0, "self-signed, issued for another host"),
                                    Line.substr(std::string("Home: ").size())};
    for (const std::string& Status : Statuses) {
        // Nothing is cut out first here, so a detail such as "self-signed, issued for another
        // host" must be translated too.
        const QString Told = TranslatedStatus(QString::fromStdString(Status));
        EXPECT_EQ(EnglishWordsIn(Told), QStringList()) << Status << " -> " << Told.toStdString();
    }
}

TEST_F(Windows, UnderTheCLocaleTheEnglishTextsStand)
{
    if (qEnvironmentVariable("OSTREL_TEST_LANGUAGE") != "C")
        GTEST_SKIP() << "run with OSTREL_TEST_LANGUAGE=C LANG=C";
    ASSERT_EQ(QLocale::system().language(), QLocale::C);
    EXPECT_FALSE(Translated);
    QStringList Shown;
    for (const TShown& T : Texts())
        Shown << T.Text;
    // contains compares whole strings, so neither "&Options" nor a longer sentence satisfies
    // "Options"; some text has to be exactly that.
    for (const char* Text : {"Ostrel 1.1", "Synchronize", "Options", "Deleted messages", "Help", "Accounts",
                             "Whitelist", "Blacklist", "Fierylist", "Misc", "OK", "Cancel"})
        EXPECT_TRUE(Shown.contains(Text)) << Text;
    EXPECT_TRUE(PictureText(LocalizedPage(":", "welcome.svg", QLocale::system())).contains(u">Spam<"));
}

// Needs neither the fixture nor the environment variable: the locales are passed in, so it runs
// the same in both language runs.
TEST(HelpPage, FollowsTheLanguageWhereAPageExists)
{
    TempDir Dir;
    // Cuts the closing slash of the path, so that D + "/" + name has a single one and equals the
    // path expected back.
    const QString D = QString::fromStdString(Dir.Path()).chopped(1);
    for (const char* Name : {"Help.html", "Help_ru.html"}) {
        QFile F(D + "/" + Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // The language decides and not the region, so ru_UA gets the Russian page as ru_RU does.
    // Locales without a page of their own, such as de_DE, fall back to Help.html.
    struct TRow {
        const char* Locale;
        const char* Page;
    } Rows[] = {
        {"ru_RU", "Help_ru.html"}, {"ru_UA", "Help_ru.html"}, {"C", "Help.html"},
        {"en_US", "Help.html"},    {"de_DE", "Help.html"},
    };
    for (const TRow& R : Rows)
        EXPECT_EQ(LocalizedPage(D, "Help.html", QLocale(R.Locale)), D + "/" + R.Page) << R.Locale;
    // With the file gone, the same ru_RU locale must fall back, which shows that the choice
    // depends on the page existing and not on the locale alone.
    QFile::remove(D + "/Help_ru.html");
    EXPECT_EQ(LocalizedPage(D, "Help.html", QLocale("ru_RU")), D + "/Help.html");
}

// The ties to the desktop: the hand-off to the default mail client and the single running instance.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppEnvironment.h"
#include "TempDir.h"
#include "Unit_MailClient.h"
#include "Unit_SingleInstance.h"

// Tests how the program hands over to the desktop's default mail client at exit, and how a second
// launch raises the running instance instead of starting beside it. The hand-off is tested step by
// step: splitting an Exec line, reading it from a desktop file, finding that file in the data
// folders and asking xdg-mime for the handler. OpenDefaultEmailClient then joins these steps, with
// the command runner and the launcher replaced by functions that only answer or record. The
// single-instance tests use real local sockets in a temporary folder, two of them with a child
// process, and wait for the raise signal in Qt's event loop.
OSTREL_TEST_APPLICATION;

namespace ostrel {
namespace {

using Args = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------------
// Exec lines

struct TSplitCase {
    const char* Name;
    const char* Exec;
    // Tells a rejected line from a valid one that holds no arguments, since both give an empty
    // list.
    bool Ok;
    Args Expected;
};

class SplitExecLineTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitExecLineTest, Splits)
{
    const auto& C = GetParam();
    // Starts as the opposite of the expected value, so a SplitExecLine that never writes the flag
    // fails the test.
    bool Ok = !C.Ok;
    EXPECT_EQ(SplitExecLine(C.Exec, &Ok), C.Expected);
    EXPECT_EQ(Ok, C.Ok);
}

// An argument made up only of field codes vanishes, while an explicitly quoted empty one stays: "m
// %u%f x" gives m and x, but mail "" x keeps three arguments. A code inside a longer argument
// leaves the rest, so --url=%u becomes --url=. Rows with false expect no arguments at all, not the
// part read before the error.
const TSplitCase SplitCases[] = {
    {"Plain", "thunderbird", true, {"thunderbird"}},
    {"SeveralArguments", "/usr/bin/mailer --new  -x\tlast", true, {"/usr/bin/mailer", "--new", "-x", "last"}},
    {"LeadingAndTrailingBlanks", "  mailer  ", true, {"mailer"}},
    {"Empty", "", true, {}},
    {"OnlyBlanks", " \t ", true, {}},
    {"QuotedWithSpaces", R"("/opt/My Mail/mail" --profile "a b")", true, {"/opt/My Mail/mail", "--profile", "a b"}},
    {"EmptyQuotedArgumentStays", R"(mail "" x)", true, {"mail", "", "x"}},
    {"EscapesInQuotes", R"(mail "q\"d" "b\`t" "d\$x" "s\\s")", true, {"mail", "q\"d", "b`t", "d$x", "s\\s"}},
    {"ReservedCharactersInQuotesAreLiteral", R"(mail "a;b|c&d>e<f*g?h#i(j)k'l~m")", true,
     {"mail", "a;b|c&d>e<f*g?h#i(j)k'l~m"}},
    {"QuotedPartJoinsItsArgument", R"(mail --to="a b")", true, {"mail", "--to=a b"}},
    {"FieldCodeAloneDisappears", "evolution %U", true, {"evolution"}},
    {"EveryFieldCodeAloneDisappears", "m %f %F %u %U %i %c %k %d %D %n %N %v %m", true, {"m"}},
    {"FieldCodesTogetherDisappear", "m %u%f x", true, {"m", "x"}},
    {"FieldCodeInsideArgument", "m --url=%u --end", true, {"m", "--url=", "--end"}},
    {"FieldCodeInsideQuotes", R"(m "a %u b")", true, {"m", "a  b"}},
    {"QuotedFieldCodeAloneDisappears", R"(m "%u")", true, {"m"}},
    {"PercentPercent", "m 100%% %%u", true, {"m", "100%", "%u"}},
    {"PercentPercentAlone", "m %%", true, {"m", "%"}},
    {"OnlyFieldCodes", "%u %F", true, {}},
    {"UnknownFieldCode", "m %z", false, {}},
    {"PercentAtEnd", "m 50%", false, {}},
    {"SingleQuoteOutsideQuotes", "sh -c 'rm -rf ~'", false, {}},
    {"SemicolonOutsideQuotes", "mail; rm x", false, {}},
    {"PipeOutsideQuotes", "mail | tee", false, {}},
    {"DollarOutsideQuotes", "mail $HOME", false, {}},
    {"BacktickOutsideQuotes", "mail `id`", false, {}},
    {"TildeOutsideQuotes", "~/bin/mail", false, {}},
    {"BackslashOutsideQuotes", R"(mail a\ b)", false, {}},
    {"RedirectOutsideQuotes", "mail >out", false, {}},
    {"HashOutsideQuotes", "mail #x", false, {}},
    {"NewlineOutsideQuotes", "mail\nrm", false, {}},
    {"UnclosedQuote", R"(mail "abc)", false, {}},
    {"UnescapedDollarInQuotes", R"(mail "$HOME")", false, {}},
    {"UnescapedBacktickInQuotes", R"(mail "`id`")", false, {}},
    {"UnknownEscapeInQuotes", R"(mail "a\nb")", false, {}},
    {"BackslashAtEndInQuotes", "mail \"a\\", false, {}},
};

// The row's Name becomes the end of the test's name, as in Table/SplitExecLineTest.Splits/Plain.
// GoogleTest therefore needs it to be unique within the table and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SplitExecLineTest, ::testing::ValuesIn(SplitCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SplitExecLine, ShellCommandInADesktopFileIsOnlyLiteralArguments)
{
    // Whatever a desktop file says reaches the program as these exact arguments: no expansion of
    // variables, home folders or commands, no second command after the semicolon.
    bool Ok = false;
    // Within the quotes only the backslashes before the dollar sign and the backticks are removed.
    // The tilde and the semicolon need no escape there, so the whole quoted text arrives as one
    // third argument.
    EXPECT_EQ(SplitExecLine(R"(sh -c "rm -rf ~; echo \$HOME \`id\`")", &Ok),
              (Args{"sh", "-c", "rm -rf ~; echo $HOME `id`"}));
    EXPECT_TRUE(Ok);
}

TEST(SplitExecLine, WithoutOkFlag)
{
    EXPECT_EQ(SplitExecLine("mail %u"), Args{"mail"});
    // Without the flag a caller sees a rejected line only as an empty list, the same as for a
    // blank line.
    EXPECT_TRUE(SplitExecLine("mail;x").empty());
}

// ---------------------------------------------------------------------------------------------------
// Desktop files

struct TExecCase {
    const char* Name;
    const char* Text;
    // No value means the main group has no plain Exec key; an empty string means the key is there
    // with nothing after the equals sign.
    std::optional<std::string> Expected;
};

class DesktopEntryExecTest : public ::testing::TestWithParam<TExecCase> {};

TEST_P(DesktopEntryExecTest, Reads)
{
    EXPECT_EQ(DesktopEntryExec(GetParam().Text), GetParam().Expected);
}

// StringEscapesUndone shows the first of two layers of escaping: \s becomes a blank and four
// backslashes become two, but \" stays as it is, because undoing the quoting is left to
// SplitExecLine.
const TExecCase ExecCases[] = {
    {"Simple", "[Desktop Entry]\nType=Application\nExec=thunderbird %u\n", "thunderbird %u"},
    {"SpacesAroundEquals", "[Desktop Entry]\nExec = mail -x \n", "mail -x"},
    {"CarriageReturns", "[Desktop Entry]\r\nExec=mail\r\n", "mail"},
    {"NoFinalNewline", "[Desktop Entry]\nExec=mail", "mail"},
    {"CommentsAndBlankLines", "# Exec=wrong\n\n[Desktop Entry]\n# Exec=wrong\n\nExec=right\n", "right"},
    {"LocalisedKeyNotUsed", "[Desktop Entry]\nExec[de]=falsch\nExec=right\n", "right"},
    {"OnlyLocalisedKey", "[Desktop Entry]\nExec[de]=falsch\n", std::nullopt},
    {"OtherGroupIgnored", "[Desktop Action compose]\nExec=compose\n[Desktop Entry]\nExec=main\n", "main"},
    {"ExecOnlyInOtherGroup", "[Desktop Entry]\nName=Mail\n[Desktop Action new]\nExec=new\n", std::nullopt},
    {"NoGroup", "Exec=mail\n", std::nullopt},
    {"Empty", "", std::nullopt},
    {"SimilarKeyNotTaken", "[Desktop Entry]\nTryExec=try\nExecute=no\nExec=yes\n", "yes"},
    {"EmptyValue", "[Desktop Entry]\nExec=\n", ""},
    {"StringEscapesUndone", R"([Desktop Entry]
Exec=mail\sx "a\\\\b" "q\""
)", R"(mail x "a\\b" "q\"")"},
};

INSTANTIATE_TEST_SUITE_P(Table, DesktopEntryExecTest, ::testing::ValuesIn(ExecCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DesktopEntryExec, EscapedBackslashReachesTheArgument)
{
    // The C++ literal puts four backslashes into the file. DesktopEntryExec halves them to two,
    // and SplitExecLine, reading inside quotes, turns those into the single one the program
    // receives.
    const auto Exec = DesktopEntryExec("[Desktop Entry]\nExec=mail \"a\\\\\\\\b\"\n");
    // Stops the test here if there is no value, as the next line dereferences it.
    ASSERT_TRUE(Exec);
    EXPECT_EQ(SplitExecLine(*Exec), (Args{"mail", "a\\b"}));
}

TEST(FindDesktopFile, LooksThroughTheFoldersInOrder)
{
    test::TempDir Home, Usr;
    test::TempDir::Write(Usr / "applications/mail.desktop", "usr");
    test::TempDir::Write(Usr / "applications/both.desktop", "usr");
    test::TempDir::Write(Home / "applications/both.desktop", "home");
    test::TempDir::Write(Usr / "applications/kde4/kmail.desktop", "kde");
    test::TempDir::Write(Usr / "applications/org/gnome/Evolution.desktop", "deep");
    // A folder that carries a desktop file's name; the search must not take it for a file.
    std::filesystem::create_directories(Usr / "applications/folder.desktop");
    // The order is the priority: both.desktop exists in two folders and the earlier one wins. The
    // first entry does not exist and must be passed over without ending the search.
    const std::vector<std::string> Dirs = {Home.Path() + "missing", Home.Path(), Usr.Path()};

    EXPECT_EQ(FindDesktopFile("mail.desktop", Dirs), Usr / "applications/mail.desktop");
    EXPECT_EQ(FindDesktopFile("both.desktop", Dirs), Home / "applications/both.desktop");
    // A dash in the ID may stand for a subfolder, so kde4-kmail.desktop is found as
    // kde4/kmail.desktop; the next line needs this at two levels.
    EXPECT_EQ(FindDesktopFile("kde4-kmail.desktop", Dirs), Usr / "applications/kde4/kmail.desktop");
    EXPECT_EQ(FindDesktopFile("org-gnome-Evolution.desktop", Dirs), Usr / "applications/org/gnome/Evolution.desktop");
    EXPECT_EQ(FindDesktopFile("none.desktop", Dirs), "");
    EXPECT_EQ(FindDesktopFile("folder.desktop", Dirs), "");
    EXPECT_EQ(FindDesktopFile("", Dirs), "");
    // This file does exist below the applications folder, and so does the one on the next line.
    // Both are refused because an ID may not contain a path.
    EXPECT_EQ(FindDesktopFile("kde4/kmail.desktop", Dirs), "");
    EXPECT_EQ(FindDesktopFile("../applications/mail.desktop", Dirs), "");
    EXPECT_EQ(FindDesktopFile("mail.desktop", {}), "");
}

struct TXdgCase {
    const char* Name;
    // Null stands for a variable that is not set; the table expects an empty one to give the same
    // defaults.
    const char* DataHome;
    const char* DataDirs;
    const char* Home;
    Args Expected;
};

class XdgDataDirsTest : public ::testing::TestWithParam<TXdgCase> {};

TEST_P(XdgDataDirsTest, Folders)
{
    const auto& C = GetParam();
    EXPECT_EQ(XdgDataDirsFrom(C.DataHome, C.DataDirs, C.Home), C.Expected);
}

// The user's own folder comes first, then the others in the order listed. From "/a::rel:/b" only
// /a and /b remain, as empty and relative entries are dropped. A relative data home falls back to
// .local/share under the home folder, and with neither of the two known that entry is left out.
const TXdgCase XdgCases[] = {
    {"Defaults", nullptr, nullptr, "/home/u", {"/home/u/.local/share", "/usr/local/share", "/usr/share"}},
    {"EmptyMeansDefault", "", "", "/home/u", {"/home/u/.local/share", "/usr/local/share", "/usr/share"}},
    {"Set", "/data", "/a:/b", "/home/u", {"/data", "/a", "/b"}},
    {"RelativeEntriesIgnored", "rel", "/a::rel:/b", "/home/u", {"/home/u/.local/share", "/a", "/b"}},
    {"NoHome", nullptr, "/a", nullptr, {"/a"}},
};

INSTANTIATE_TEST_SUITE_P(Table, XdgDataDirsTest, ::testing::ValuesIn(XdgCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------------
// The hand-off at exit

TEST(DefaultMailtoHandler, AsksXdgMime)
{
    std::string Program;
    Args Given;
    // Stands in for the command runner: it records the call and answers with a line end, as a
    // command prints it. That line end must be gone from the ID, or no file name would match it.
    const auto Id = DefaultMailtoHandler([&](const std::string& P, const Args& A) -> std::optional<std::string> {
        Program = P;
        Given = A;
        return "thunderbird.desktop\n";
    });
    EXPECT_EQ(Id, "thunderbird.desktop");
    EXPECT_EQ(Program, "xdg-mime");
    EXPECT_EQ(Given, (Args{"query", "default", "x-scheme-handler/mailto"}));
}

TEST(DefaultMailtoHandler, NothingOnFailureOrEmptyOutput)
{
    // The first runner reports a failed command, the second a successful one that printed only a
    // line end. Both must end in an empty ID.
    EXPECT_EQ(DefaultMailtoHandler([](const std::string&, const Args&) { return std::optional<std::string>(); }), "");
    EXPECT_EQ(DefaultMailtoHandler([](const std::string&, const Args&) { return std::optional<std::string>("\n"); }), "");
}

TEST(RunCommand, MissingProgramGivesNothing)
{
    EXPECT_FALSE(RunCommand("/nonexistent/ostrel-no-such-program", {}));
}

// Chooses the one list that receives a single message; None leaves all three empty.
enum class TFill { None, Unsorted, Spam, Friends };

struct TOpenCase {
    const char* Name;
    bool Option;
    TFill Fill;
    const char* Handler;      // what xdg-mime prints; null: it fails
    const char* FileText;     // the handler's desktop file; null: there is none
    // Both the expected return value and whether Launch may be called at all.
    bool Started;
};

class OpenDefaultEmailClientTest : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(OpenDefaultEmailClientTest, StartsOnlyWhenEverythingIsThere)
{
    const auto& C = GetParam();
    TSharedState S;
    S.OptionsRecord.LaunchMailClient = C.Option;
    // One message in any one of the three lists has to be enough, so each is filled on its own.
    if (C.Fill == TFill::Unsorted)
        S.MesListUnsorted.push_back(std::make_unique<TMyMessage>());
    if (C.Fill == TFill::Spam)
        S.MesListSpam.push_back(std::make_unique<TMyMessage>());
    if (C.Fill == TFill::Friends)
        S.MesListFriends.push_back(std::make_unique<TMyMessage>());

    test::TempDir Data;
    if (C.FileText)
        test::TempDir::Write(Data / "applications/client.desktop", C.FileText);

    std::vector<std::pair<std::string, Args>> Started;
    TMailClientDesktop Desktop;
    Desktop.Run = [&](const std::string&, const Args&) {
        return C.Handler ? std::optional<std::string>(C.Handler) : std::nullopt;
    };
    Desktop.DataDirs = {Data.Path()};
    // Records the call and reports success, so a false result in this test cannot stem from the
    // launch itself.
    Desktop.Launch = [&](const std::string& Program, const Args& A) {
        Started.emplace_back(Program, A);
        return true;
    };

    EXPECT_EQ(OpenDefaultEmailClient(S, Desktop), C.Started);
    if (C.Started) {
        // An assertion, because the lines below read the first element.
        ASSERT_EQ(Started.size(), 1u);
        EXPECT_EQ(Started[0].first, "/usr/bin/client");
        // The quoted "a b" stays one argument and the trailing %u of GoodFile leaves nothing
        // behind.
        EXPECT_EQ(Started[0].second, (Args{"--mail", "a b"}));
    } else {
        EXPECT_TRUE(Started.empty());
    }
}

constexpr const char* GoodFile = "[Desktop Entry]\nType=Application\nExec=/usr/bin/client --mail \"a b\" %u\n";
constexpr const char* Handler = "client.desktop\n";

// Each row that must not start changes just one field of the first row, so a failure points to the
// condition concerned. HandlerIsAPath names a file that exists and is refused for its form. In
// ExecEmpty the line is valid but leaves no program once %u is gone, while ExecInvalid is rejected
// for its semicolon.
const TOpenCase OpenCases[] = {
    {"Starts", true, TFill::Unsorted, Handler, GoodFile, true},
    {"OneSpamMessage", true, TFill::Spam, Handler, GoodFile, true},
    {"OneFriendsMessage", true, TFill::Friends, Handler, GoodFile, true},
    {"OptionOff", false, TFill::Unsorted, Handler, GoodFile, false},
    {"ListsEmpty", true, TFill::None, Handler, GoodFile, false},
    {"NoHandler", true, TFill::Unsorted, nullptr, GoodFile, false},
    {"EmptyHandler", true, TFill::Unsorted, "", GoodFile, false},
    {"HandlerWithoutFile", true, TFill::Unsorted, "other.desktop\n", GoodFile, false},
    {"HandlerIsAPath", true, TFill::Unsorted, "../applications/client.desktop\n", GoodFile, false},
    {"FileWithoutExec", true, TFill::Unsorted, Handler, "[Desktop Entry]\nName=Client\n", false},
    {"ExecEmpty", true, TFill::Unsorted, Handler, "[Desktop Entry]\nExec=%u\n", false},
    {"ExecInvalid", true, TFill::Unsorted, Handler, "[Desktop Entry]\nExec=client; rm -rf ~\n", false},
};

INSTANTIATE_TEST_SUITE_P(Table, OpenDefaultEmailClientTest, ::testing::ValuesIn(OpenCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OpenDefaultEmailClient, FailedLaunchReportsFalse)
{
    TSharedState S;
    S.MesListSpam.push_back(std::make_unique<TMyMessage>());
    test::TempDir Data;
    test::TempDir::Write(Data / "applications/client.desktop", GoodFile);
    TMailClientDesktop Desktop;
    Desktop.Run = [](const std::string&, const Args&) { return std::optional<std::string>(Handler); };
    Desktop.DataDirs = {Data.Path()};
    Desktop.Launch = [](const std::string&, const Args&) { return false; };
    // With a message waiting and a usable desktop file in place, a launcher that returns false
    // must not be reported as a start.
    EXPECT_FALSE(OpenDefaultEmailClient(S, Desktop));
}

// ---------------------------------------------------------------------------------------------------
// Single instance

// Generous: only a broken hand-over takes this long.
constexpr int WaitMs = 10000;

// The count is checked first because the signal may already have arrived. QSignalSpy::wait only
// notices a new one and would otherwise run into the full timeout.
bool WaitForRaise(QSignalSpy& Spy) { return Spy.count() > 0 || Spy.wait(WaitMs); }

TEST(SingleInstance, SecondInstanceAsksTheFirstToRaise)
{
    test::TempDir Dir;
    // A full path in the test's own folder keeps it apart from a running program and from other
    // tests.
    const QString Name = QString::fromStdString(Dir / "instance");
    TSingleInstance First(Name);
    // Listens before First takes the name, so no request can slip by unnoticed.
    QSignalSpy Spy(&First, &TSingleInstance::RaiseRequested);
    ASSERT_TRUE(First.TryBecomeFirst());

    TSingleInstance Second(Name);
    EXPECT_FALSE(Second.TryBecomeFirst());
    EXPECT_TRUE(WaitForRaise(Spy));
    EXPECT_EQ(Spy.count(), 1);
}

TEST(SingleInstance, EachLaunchAsksOnce)
{
    test::TempDir Dir;
    const QString Name = QString::fromStdString(Dir / "instance");
    TSingleInstance First(Name);
    QSignalSpy Spy(&First, &TSingleInstance::RaiseRequested);
    ASSERT_TRUE(First.TryBecomeFirst());
    for (int Launch = 1; Launch <= 3; ++Launch) {
        // Lives for one round only. Its end must not take the name away from First, or the next
        // launch would become first itself.
        TSingleInstance Later(Name);
        EXPECT_FALSE(Later.TryBecomeFirst());
        // One wait may return before the expected count is reached, so it repeats until then or
        // until a wait times out.
        while (Spy.count() < Launch && Spy.wait(WaitMs)) {
        }
        EXPECT_EQ(Spy.count(), Launch);
    }
}

TEST(SingleInstance, StaleSocketDoesNotBlockTheFirst)
{
    test::TempDir Dir;
    const std::string Path = Dir / "instance";
    // What a crashed instance leaves behind: a bound socket file nobody listens on.
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(Fd, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // The address holds the path in an array of fixed size; strictly less leaves room for the
    // terminating zero that the copy below includes.
    ASSERT_LT(Path.size(), sizeof(Address.sun_path));
    std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
    // Binding creates the socket file. Without a call to listen, connecting to it is refused, just
    // as after a crash.
    ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    ::close(Fd);
    // Closing the descriptor does not remove the file, which is what makes it stale.
    ASSERT_TRUE(std::filesystem::exists(Path));

    TSingleInstance First(QString::fromStdString(Path));
    QSignalSpy Spy(&First, &TSingleInstance::RaiseRequested);
    EXPECT_TRUE(First.TryBecomeFirst());

    // Shows that First did not merely report success but really listens under the name it took
    // over.
    TSingleInstance Second(QString::fromStdString(Path));
    EXPECT_FALSE(Second.TryBecomeFirst());
    EXPECT_TRUE(WaitForRaise(Spy));
}

TEST(SingleInstance, NameGoesAwayWithTheFirst)
{
    test::TempDir Dir;
    const QString Name = QString::fromStdString(Dir / "instance");
    {
        // The inner block destroys First before Next tries the same name.
        TSingleInstance First(Name);
        ASSERT_TRUE(First.TryBecomeFirst());
    }
    TSingleInstance Next(Name);
    EXPECT_TRUE(Next.TryBecomeFirst());
}

TEST(SingleInstance, DefaultNameIsPerUser)
{
    // Only the end is compared, so a folder may precede it. The user ID keeps users of one machine
    // from meeting each other's instance.
    EXPECT_TRUE(TSingleInstance::DefaultServerName().endsWith("OstrelMutex-" + QString::number(::getuid())));
}

TEST(SingleInstance, SecondProcessEndsAndRaisesTheFirst)
{
    test::TempDir Dir;
    const QString Name = QString::fromStdString(Dir / "instance");
    TSingleInstance First(Name);
    QSignalSpy Spy(&First, &TSingleInstance::RaiseRequested);
    ASSERT_TRUE(First.TryBecomeFirst());

    QProcess Child;
    Child.start(QStringLiteral(OSTREL_SINGLE_INSTANCE_CHILD), {Name});
    // Blocks without running this thread's event loop, so the child has to finish without waiting
    // for anything First would do from that loop. The request is picked up afterwards in
    // WaitForRaise.
    ASSERT_TRUE(Child.waitForFinished(WaitMs)) << Child.errorString().toStdString();
    // Checked as well because the exit code means nothing after a crash.
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Child.exitCode(), 0);
    EXPECT_TRUE(WaitForRaise(Spy));
    EXPECT_EQ(Spy.count(), 1);
}

TEST(SingleInstance, SecondProcessWithoutAFirstBecomesFirst)
{
    test::TempDir Dir;
    QProcess Child;
    Child.start(QStringLiteral(OSTREL_SINGLE_INSTANCE_CHILD), {QString::fromStdString(Dir / "instance")});
    ASSERT_TRUE(Child.waitForFinished(WaitMs));
    // The child reports through its exit code: 1 when it became the first instance, 0 in the test
    // above, where one was already running.
    EXPECT_EQ(Child.exitCode(), 1);
}

}  // namespace
}  // namespace ostrel

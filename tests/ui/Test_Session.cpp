// The end of the desktop session: SIGTERM, SIGHUP and SIGINT sent to a real program process, and the
// session manager's commit-data request, save exactly what closing the window saves; a signal during a
// run waits for the run.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "MessageBuilder.h"
#include "QtApplication.h"
#include "ScriptedPop3Server.h"
#include "TempDir.h"
#include "Unit_MessageStore.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// Every file directly in Data/, by name.
std::map<std::string, std::string> DataFiles(const TempDir& D)
{
    std::map<std::string, std::string> R;
    for (const auto& E : fs::directory_iterator(D / "Data"))
        if (E.is_regular_file())
            R[E.path().filename().string()] = TempDir::Read(E.path().string());
    return R;
}

// What the program had on disk before it started: rules and a word table of its own.
void Seed(const TempDir& D, int Port = 0)
{
    TSharedState T;
    T.DataDir = ChooseDataDir(D.Path(), "");
    T.SecretKeyFile = D / "key";
    T.WhiteAddrList.push_back(AddressRule("friend@home.org"));
    if (Port)
        T.AccountList.push_back(std::make_unique<TAccount>(TAccount{true, "Box", "127.0.0.1", Port, "user", "pass"}));
    SaveState(T);
}

class TChild {
public:
    explicit TChild(const TempDir& D)
    {
        EnsureQtApplication();
        P.setProgram(OSTREL_SESSION_CHILD);
        P.setArguments({QString::fromStdString(D.Path())});
        auto Env = QProcessEnvironment::systemEnvironment();
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        P.setProcessEnvironment(Env);
        P.start();
        EXPECT_TRUE(P.waitForStarted(10000));
        EXPECT_TRUE(WaitFor("ready"));
    }
    ~TChild()
    {
        if (P.state() != QProcess::NotRunning) {
            P.kill();
            P.waitForFinished(10000);
        }
    }
    bool WaitFor(const QByteArray& Line)
    {
        for (int i = 0; i < 120; ++i) {
            if (Out.contains(Line + "\n"))
                return true;
            if (P.waitForReadyRead(500))
                Out += P.readAllStandardOutput();
            else if (P.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    void Send(const char* Line) { P.write(Line); P.waitForBytesWritten(5000); }
    void Signal(int Sig) { ::kill(static_cast<pid_t>(P.processId()), Sig); }
    // True when it ended by itself, normally and with code 0.
    bool EndsCleanly(int Seconds)
    {
        return P.waitForFinished(Seconds * 1000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    }

private:
    QProcess P;
    QByteArray Out;
};

}  // namespace

TEST(SessionEnd, EverySignalAndTheCommitRequestSaveWhatACloseSaves)
{
    TempDir Closed;
    Seed(Closed);
    const auto Before = DataFiles(Closed);
    {
        TChild C(Closed);
        C.Send("close\n");
        ASSERT_TRUE(C.EndsCleanly(30));
    }
    const auto Expected = DataFiles(Closed);
    // What was learned is on disk: the spam sender black-listed, the subject's words taught.
    ASSERT_NE(Expected.at("AddressesListBlack.dat"), Before.at("AddressesListBlack.dat"));
    ASSERT_NE(Expected.at("AI.dat"), Before.at("AI.dat"));

    for (const int Sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(Sig));
        TempDir D;
        Seed(D);
        TChild C(D);
        C.Signal(Sig);
        EXPECT_TRUE(C.EndsCleanly(30));
        EXPECT_EQ(DataFiles(D), Expected);
    }

    TempDir D;
    Seed(D);
    TChild C(D);
    C.Send("commit\n");
    ASSERT_TRUE(C.WaitFor("committed"));
    EXPECT_EQ(DataFiles(D), Expected) << "saved while the program goes on";
}

TEST(SessionEnd, ASignalDuringARunCancelsItWaitsAndSavesWhatItFetched)
{
    TScriptedPop3Server Srv;
    std::vector<TScriptedMessage> Box;
    for (int i = 1; i <= 5; ++i)
        Box.push_back({"u" + std::to_string(i), "From: a" + std::to_string(i) + "@example.org\r\nSubject: Note\r\n", 100});
    Srv.SetMessages(Box);
    Srv.SetFault("TOP", TFault::Stall, -1, 2);
    TempDir D;
    Seed(D, Srv.Port());
    TChild C(D);
    C.Send("sync\n");
    // Until the worker hangs on the stalled third header.
    for (int i = 0; i < 200 && Srv.FaultsServed() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(Srv.FaultsServed(), 1);
    C.Signal(SIGTERM);
    EXPECT_TRUE(C.EndsCleanly(30));

    TSharedState T;
    T.DataDir = D.Path();
    FileToMesLists(T);
    std::vector<std::string> Stored;
    for (const TMessageList* L : {&T.PrevUnsorted, &T.PrevSpam, &T.PrevFriends})
        for (const auto& M : *L)
            Stored.push_back(M->UID);
    std::sort(Stored.begin(), Stored.end());
    EXPECT_EQ(Stored, (std::vector<std::string>{"u-learned", "u1", "u2"}));
}

// Start-up over a big store: a data folder holding M stored messages (corpus headers, a third in each
// list, with their reasons, facts and tokens) and a white list of W addresses, written by the program's own
// save; then, in a fresh process, the main window made and shown over it (QT_QPA_PLATFORM=offscreen
// unless set), timed from before the window's construction to its first shown and painted frame, with
// the process's peak memory.
//
//   bench_startup [messages] [white addresses] [data folder]     (default: 100000 100000)
//
// A data folder given is written only when it holds no data yet, and kept: a profiler then sees the
// start-up alone.
#include <QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCorpus.h"
#include "BenchData.h"
#include "Unit_Coder.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_Ostrel.h"
#include "Unit_SubjectText.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

void WriteDataFolder(const std::string& DataDir, std::size_t Messages, std::size_t White)
{
    TSharedState S;
    S.DataDir = DataDir;
    S.WelcomeShown = true;
    // As a run leaves them: parsed, decoded and with the tokens the second opinion keeps.
    const auto& Blocks = bench::CorpusHeaderBlocks();
    for (std::size_t i = 0; i < Messages; ++i) {
        auto M = std::make_unique<TMyMessage>();
        const std::string& Block = Blocks[i % Blocks.size()];
        ParseHeaderBlock(Block, *M);
        DecodeHeaderFields(*M);
        M->SubjectText = MakeSubjectText(M->Subject);
        M->Tokens = HeaderTokens(*M, Block);
        M->Size = static_cast<std::int32_t>(1500 + (i * 7919) % 60000);
        M->UID = "uid-" + std::to_string(i);
        M->Account = "Home";
        M->Reason = "No rule matched.";
        S.CurrentList(i % 3 == 0 ? TListKind::Spam : i % 3 == 1 ? TListKind::Unsorted : TListKind::Friends).push_back(std::move(M));
    }
    const auto Names = bench::RandomWords(White * 2, 5);
    for (std::size_t i = 0; i < White; ++i) {
        auto I = std::make_unique<TAddressItem>();
        I->Address = Names[2 * i] + "@" + Names[2 * i + 1] + ".example";
        I->Comment = Names[2 * i];
        S.WhiteAddrList.push_back(std::move(I));
    }
    SaveState(S);
}

long PeakKilobytes()
{
    rusage U{};
    ::getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss;
}

// Resident now, in kB.
long ResidentKilobytes()
{
    long Pages = 0, Resident = 0;
    if (FILE* F = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2)
            Resident = 0;
        std::fclose(F);
    }
    return Resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t Messages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::size_t White = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    char Dir[] = "/tmp/ostrel-bench-startup-XXXXXX";
    const bool Kept = argc > 3;
    const std::string DataDir = ChooseDataDir(Kept ? argv[3] : ::mkdtemp(Dir), "");
    // Written by a child, so that the measured process starts as the program does: with nothing in memory.
    if (Kept && std::filesystem::exists(DataDir + "Messages.dat")) {
    } else if (const pid_t Child = ::fork(); Child == 0) {
        WriteDataFolder(DataDir, Messages, White);
        std::_Exit(0);
    } else {
        int Status = 0;
        ::waitpid(Child, &Status, 0);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const long Before = PeakKilobytes();
    QApplication App(argc, argv);
    const auto Start = std::chrono::steady_clock::now();
    TSharedState State;
    State.DataDir = DataDir;
    TFormOstrel Form(State);
    Form.ShowAsStored();
    Form.grab();  // the first frame, painted
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    const std::size_t Listed = State.MesListUnsorted.size() + State.MesListSpam.size() + State.MesListFriends.size() +
                               State.PrevUnsorted.size() + State.PrevSpam.size() + State.PrevFriends.size();
    std::printf("%9s %9s %10s %10s %12s %14s\n", "messages", "white", "seconds", "peak MB", "resident MB", "before Qt MB");
    std::printf("%9zu %9zu %10.3f %10.1f %12.1f %14.1f\n", Listed, State.WhiteAddrList.size(), Seconds,
                PeakKilobytes() / 1024.0, ResidentKilobytes() / 1024.0, Before / 1024.0);
    if (!Kept)
        std::filesystem::remove_all(Dir);
    return 0;
}

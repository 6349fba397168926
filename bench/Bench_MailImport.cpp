// Importing a large mail folder: an mbox of 1 GB of corpus header blocks (each with a one-line body),
// read for the import as an inbox (parsed, tokenised, trained) and as a sent folder. Reports the time,
// the messages and the peak memory of the process (goal: under 30 s and 100 MB for 1 GB).
//
//   bench_mail_import [MEGABYTES]     (default 1024; the file is written to $TMPDIR and removed)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchCorpus.h"
#include "Unit_MailImport.h"

using namespace ostrel;

namespace {

long PeakKilobytes()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::uint64_t Megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::filesystem::path File = std::filesystem::temp_directory_path() / "ostrel-bench-import.mbox";
    std::uint64_t Written = 0, Messages = 0;
    {
        const std::vector<std::string>& Blocks = bench::CorpusHeaderBlocks();
        std::ofstream Out(File, std::ios::binary | std::ios::trunc);
        std::string Message;
        while (Written < Megabytes << 20) {
            const std::string& B = Blocks[Messages % Blocks.size()];
            // Each message its own Message-ID, so that the sent folder's IDs are all different.
            Message = "From bench@example.org Mon Jan  1 00:00:00 2024\n" + B + "\nX-Bench: " +
                      std::to_string(Messages) + "\nMessage-ID: <bench-" + std::to_string(Messages) +
                      "@example.org>\n\nBody line.\n\n";
            Out << Message;
            Written += Message.size();
            ++Messages;
        }
    }
    const long Baseline = PeakKilobytes();
    std::printf("%.0f MB of mbox, %llu messages (header blocks of the corpus)\n", double(Written) / (1 << 20),
                static_cast<unsigned long long>(Messages));
    for (const TFolderRole Role : {TFolderRole::Wanted, TFolderRole::Sent}) {
        const auto Start = std::chrono::steady_clock::now();
        const TMailRead R = ReadMailForImport({{File.string(), "Inbox", TMailFormat::Mbox, Role}}, {"bench@example.org"}, 1);
        const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        std::printf("as %-6s %6.1f s  %6.1f MB/s  %7.1f us/message  %llu read  opinion %zu tokens  peak %ld MB "
                    "(before reading %ld MB)\n",
                    Role == TFolderRole::Wanted ? "inbox" : "sent", Seconds, double(Written) / (1 << 20) / Seconds,
                    Seconds * 1e6 / double(Messages), static_cast<unsigned long long>(R.Wanted + R.Sent),
                    R.Trained.Size(), PeakKilobytes() / 1024, Baseline / 1024);
    }
    std::filesystem::remove(File);
    return 0;
}

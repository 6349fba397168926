// What importing an address book does for a first run, on the public mail corpus against a real
// Dovecot: the From addresses of a random half of the ham go into a vCard file, which is imported into
// the white list; the other half's first 1,000 ham and 1,000 spam are served and synchronised. Reports
// how much ham ends in the spam list and how much spam is caught, with an empty white list, with the
// import, and with the same addresses entered one by one as a user would; and the time of the import
// beside the time of the run.
//
//   bench_import_first_run     (needs Dovecot and the corpus in ../shared/data, as the tests do)
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchCorpus.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "Unit_Ansi.h"
#include "Unit_EditChecks.h"
#include "Unit_Headers.h"
#include "Unit_ImportBook.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

constexpr std::size_t BookHam = 2000;
constexpr std::size_t ServedHam = 1000;
constexpr std::size_t ServedSpam = 1000;

// The key a served message is known by after the run: its sender and subject as the lists hold them.
std::string KeyOf(const TMyMessage& M) { return M.From.Address + "\n" + M.Subject; }

TMyMessage Parsed(const std::string& Block)
{
    TMyMessage M;
    ParseHeaderBlock(Block, M);
    return M;
}

enum class TWhite { Empty, Imported, ByHand };

struct TOutcome {
    double HamFlagged = 0, SpamCaught = 0, ImportSeconds = 0, RunSeconds = 0;
    std::size_t WhiteItems = 0;
};

TOutcome Measure(test::TDovecot& Server, const std::string& User, TWhite White, const std::string& Book,
                 const std::vector<std::string>& BookAddresses, const std::set<std::string>& HamKeys,
                 const std::set<std::string>& SpamKeys)
{
    TSharedState S;
    bench::UseBenchAccount(S, Server.PlainPort(), User);
    TOutcome O;
    const auto Start = std::chrono::steady_clock::now();
    if (White == TWhite::Imported) {
        const TImportOutcome R = ImportAddressBook(S.WhiteAddrList, QString::fromStdString(Book), S.Clock.Now());
        if (R.Failed)
            std::fprintf(stderr, "import failed: %s\n", R.Text.toStdString().c_str());
    } else if (White == TWhite::ByHand) {
        // As the address dialog adds them, skipping what the list already holds.
        for (const std::string& A : BookAddresses)
            if (FindAddressItem(S.WhiteAddrList, A) == S.WhiteAddrList.end())
                SaveAddress(S.WhiteAddrList, nullptr, A, "", S.Clock.Now());
    }
    O.ImportSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    O.WhiteItems = S.WhiteAddrList.size();
    O.RunSeconds = bench::TimedRun(S, TPop3Options{});
    std::size_t Ham = 0, Spam = 0;
    for (const auto& M : S.MesListSpam) {
        Ham += HamKeys.count(KeyOf(*M));
        Spam += SpamKeys.count(KeyOf(*M));
    }
    O.HamFlagged = 100.0 * static_cast<double>(Ham) / static_cast<double>(HamKeys.size());
    O.SpamCaught = 100.0 * static_cast<double>(Spam) / static_cast<double>(SpamKeys.size());
    return O;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    std::vector<std::string> Ham = bench::CorpusClassBlocks("ham");
    std::vector<std::string> Spam = bench::CorpusClassBlocks("spam");
    if (Ham.size() < BookHam + ServedHam || Spam.size() < ServedSpam) {
        std::printf("the mail corpus is not beside the project; nothing measured\n");
        return 0;
    }
    std::mt19937 Rng(2026);
    std::shuffle(Ham.begin(), Ham.end(), Rng);
    std::shuffle(Spam.begin(), Spam.end(), Rng);

    // The address book: every From address of the first half of the ham, with its display name.
    const std::string Book = "/tmp/ostrel-bench-contacts.vcf";
    std::vector<std::string> BookAddresses;
    {
        std::ofstream Out(Book, std::ios::binary);
        for (std::size_t i = 0; i < BookHam; ++i) {
            const TMyMessage M = Parsed(Ham[i]);
            if (M.From.Address.empty())
                continue;
            BookAddresses.push_back(M.From.Address);
            Out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << FromAnsi(M.From.Name).toStdString()
                << "\r\nEMAIL;TYPE=INTERNET:" << M.From.Address << "\r\nEND:VCARD\r\n";
        }
    }
    std::set<std::string> HamKeys, SpamKeys;
    test::TDovecot Server(false);
    const std::vector<std::string> Users = {"empty", "imported", "byhand"};
    for (const std::string& U : Users)
        Server.AddUser(U, "bench");
    for (std::size_t i = 0; i < ServedHam + ServedSpam; ++i) {
        const std::string& Block = i % 2 ? Spam[i / 2] : Ham[BookHam + i / 2];
        (i % 2 ? SpamKeys : HamKeys).insert(KeyOf(Parsed(Block)));
        for (const std::string& U : Users)
            Server.AddMessage(U, Block + "\r\nBody line.\r\n");
    }

    std::printf("%zu ham senders in the address book (%zu addresses), %zu ham and %zu spam served\n", BookHam,
                BookAddresses.size(), HamKeys.size(), SpamKeys.size());
    std::printf("%-10s %8s %12s %12s %12s %10s\n", "white list", "items", "ham flagged", "spam caught",
                "import ms", "run s");
    const TWhite Kinds[] = {TWhite::Empty, TWhite::Imported, TWhite::ByHand};
    for (std::size_t k = 0; k < 3; ++k) {
        const TOutcome O = Measure(Server, Users[k], Kinds[k], Book, BookAddresses, HamKeys, SpamKeys);
        std::printf("%-10s %8zu %11.1f%% %11.1f%% %12.1f %10.3f\n", Users[k].c_str(), O.WhiteItems, O.HamFlagged,
                    O.SpamCaught, O.ImportSeconds * 1000, O.RunSeconds);
    }
    std::remove(Book.c_str());
    return 0;
}

// What importing an address book, the evidence of wanted mail and the second opinion do for a first
// run, on the public mail corpus against a real Dovecot: the From addresses of a random half of the
// ham go into a vCard file, which is imported into the white list; that half of the ham is also the
// user's inbox and a random half of the spam the Junk folder (mbox files the mail import reads); the
// other halves are served and synchronised. Every figure counts served messages, each known by its UID: ham that ends in
// the spam list, ham marked for deletion, spam caught, and spam the evidence let through; then what a
// background check right after the first run deletes. The white list empty, imported, and entered by
// hand, each with the evidence off (the classic rules), and the import with the evidence on: knowing
// only what the run itself sees, and knowing the Message-IDs of the address book's half of the ham (the
// mail the user already has), and with the inbox and Junk folder imported (the second opinion trained,
// the lists the user reads known).
//
//   bench_import_first_run     (needs Dovecot and the corpus in ../shared/data, as the tests do)
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BenchCorpus.h"
#include "BenchRun.h"
#include "DovecotServer.h"
#include "Unit_Ansi.h"
#include "Unit_EditChecks.h"
#include "Unit_Headers.h"
#include "Unit_Evidence.h"
#include "Unit_ImportBook.h"
#include "Unit_MailImport.h"
#include "Unit_StartStop.h"
#include "Unit_ThreadSync.h"
#include "Unit_Wanted.h"

using namespace ostrel;

namespace {

constexpr std::size_t BookHam = 2000;
constexpr std::size_t ServedHam = 2000;

TMyMessage Parsed(const std::string& Block)
{
    TMyMessage M;
    ParseHeaderBlock(Block, M);
    return M;
}

enum class TWhite { Empty, Imported, ByHand };

struct TScenario {
    const char* User;
    TWhite White;
    bool Evidence;
    bool History;  // the Message-IDs of the address book's half of the ham are known
    bool Folders;  // the inbox and the Junk folder are imported
};

// Where the inbox (the address book's half of the ham) and the Junk folder (the other spam half) are.
struct TFolders {
    std::string Inbox, Junk;
};

std::string UserOf(const TScenario& Sc) { return std::string(Sc.User) + "@spamassassin.taint.org"; }

struct TOutcome {
    std::size_t HamFlagged = 0, HamMarked = 0, SpamCaught = 0, SpamLetThrough = 0, HamKeptOut = 0;
    std::size_t BackgroundDeleted = 0, WatchedDeleted = 0;
    double ImportSeconds = 0, RunSeconds = 0;
    std::size_t WhiteItems = 0;
};

struct TServed {
    std::map<std::string, bool> IsSpam;  // UID -> served as spam
};

TOutcome Measure(test::TDovecot& Server, const TScenario& Sc, const std::string& Book,
                 const std::vector<std::string>& BookAddresses, const std::vector<std::string>& HistoryIds,
                 const TFolders& Folders, const TServed& Served)
{
    TSharedState S;
    bench::UseBenchAccount(S, Server.PlainPort(), UserOf(Sc));
    S.Wanted.Enabled = Sc.Evidence;
    LoadFreeMailList(S, OSTREL_FREEMAIL_LIST);
    if (Sc.History)
        for (const std::string& Id : HistoryIds)
            S.Wanted.RememberId(Id);
    TOutcome O;
    const auto Start = std::chrono::steady_clock::now();
    if (Sc.White == TWhite::Imported) {
        const TImportOutcome R = ImportAddressBook(S.WhiteAddrList, QString::fromStdString(Book), S.Clock.Now());
        if (R.Failed)
            std::fprintf(stderr, "import failed: %s\n", R.Text.toStdString().c_str());
    } else if (Sc.White == TWhite::ByHand) {
        // As the address dialog adds them, skipping what the list already holds.
        for (const std::string& A : BookAddresses)
            if (!FindAddressItem(S.WhiteAddrList, A))
                SaveAddress(S.WhiteAddrList, nullptr, A, "", S.Clock.Now());
    }
    if (Sc.Folders) {
        TMailRead R = ReadMailForImport({{Folders.Inbox, "Inbox", TMailFormat::Mbox, TFolderRole::Wanted},
                                         {Folders.Junk, "Junk", TMailFormat::Mbox, TFolderRole::Spam}},
                                        {}, OpinionDay(S.Clock.Now()));
        ApplyMailImport(S, std::move(R), S.Clock.Now(), NameToCodePage);
    }
    O.ImportSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    O.WhiteItems = S.WhiteAddrList.size();
    O.RunSeconds = bench::TimedRun(S, TPop3Options{});
    for (TListKind K : {TListKind::Unsorted, TListKind::Spam, TListKind::Friends})
        for (const auto& M : S.CurrentList(K)) {
            const auto It = Served.IsSpam.find(M->UID);
            if (It == Served.IsSpam.end())
                continue;
            const bool InSpam = K == TListKind::Spam;
            // OSTREL_BENCH_VERBOSE names what the evidence let through and the ham it did not keep.
            static const bool Verbose = std::getenv("OSTREL_BENCH_VERBOSE") != nullptr;
            if (Verbose && Sc.Evidence && (M->Evidence.KeptOut || (!It->second && InSpam)))
                std::printf("  %s %s <%s> %s\n    %s%s%s\n", Sc.User,
                            It->second ? "spam let through:" : InSpam ? "ham in spam:" : "ham kept out:",
                            M->From.Address.c_str(), M->Subject.c_str(), M->Reason.c_str(),
                            M->ReplyTo.empty() ? "" : " Reply-To: ",
                            M->ReplyTo.empty() ? "" : M->ReplyTo[0].Address.c_str());
            if (It->second) {
                O.SpamCaught += InSpam;
                O.SpamLetThrough += M->Evidence.KeptOut;
            } else {
                O.HamFlagged += InSpam;
                O.HamMarked += M->DelIt;
                O.HamKeptOut += M->Evidence.KeptOut;
            }
        }
    // A background check right after the first run, then a run the user watches.
    const std::string User = UserOf(Sc);
    const std::size_t Before = Server.MessageCount(User);
    bench::TimedRun(S, TPop3Options{}, [](TSyncRun& R) { R.DeleteProgramMarks = false; });
    const std::size_t AfterBackground = Server.MessageCount(User);
    bench::TimedRun(S, TPop3Options{});
    O.BackgroundDeleted = Before - AfterBackground;
    O.WatchedDeleted = AfterBackground - Server.MessageCount(User);
    return O;
}

double Percent(std::size_t Part, std::size_t Whole) { return Whole ? 100.0 * double(Part) / double(Whole) : 0; }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    if (bench::DovecotMissing())
        return 0;
    std::vector<std::string> Ham = bench::CorpusClassBlocks("ham");
    std::vector<std::string> Spam = bench::CorpusClassBlocks("spam");
    const std::size_t JunkSpam = Spam.size() / 2, ServedSpam = Spam.size() - JunkSpam;
    if (Ham.size() < BookHam + ServedHam || Spam.size() < 100) {
        std::printf("the mail corpus is not beside the project; nothing measured\n");
        return 0;
    }
    std::mt19937 Rng(2026);
    std::shuffle(Ham.begin(), Ham.end(), Rng);
    std::shuffle(Spam.begin(), Spam.end(), Rng);

    // The address book: every From address of the first half of the ham, with its display name; and
    // the Message-IDs of that half, the mail the user already has.
    const std::string Book = "/tmp/ostrel-bench-contacts.vcf";
    std::vector<std::string> BookAddresses, HistoryIds;
    {
        std::ofstream Out(Book, std::ios::binary);
        for (std::size_t i = 0; i < BookHam; ++i) {
            const TMyMessage M = Parsed(Ham[i]);
            if (!M.MessageId.empty())
                HistoryIds.push_back(M.MessageId);
            if (M.From.Address.empty())
                continue;
            BookAddresses.push_back(M.From.Address);
            Out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << FromAnsi(M.From.Name).toStdString()
                << "\r\nEMAIL;TYPE=INTERNET:" << M.From.Address << "\r\nEND:VCARD\r\n";
        }
    }
    // The user's mail folders, as a mail client keeps them.
    const TFolders Folders{"/tmp/ostrel-bench-inbox.mbox", "/tmp/ostrel-bench-junk.mbox"};
    const auto WriteMbox = [](const std::string& File, const std::vector<std::string>& Blocks, std::size_t Count) {
        std::ofstream Out(File, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < Count; ++i)
            Out << "From x Mon Jan  1 00:00:00 2002\n" << Blocks[i] << "\nBody line.\n\n";
    };
    WriteMbox(Folders.Inbox, Ham, BookHam);
    WriteMbox(Folders.Junk, Spam, JunkSpam);
    const TScenario Scenarios[] = {
        {"empty", TWhite::Empty, false, false, false},
        {"imported", TWhite::Imported, false, false, false},
        {"byhand", TWhite::ByHand, false, false, false},
        {"evidence", TWhite::Imported, true, false, false},
        {"history", TWhite::Imported, true, true, false},
        {"folders", TWhite::Imported, true, false, true},
    };
    test::TDovecot Server(false);
    std::map<std::string, TServed> Served;
    // Most accounts' user names are their owner's address: here the corpus owner's own domain (the ham's
    // To), so that it counts as the user's, as it would for any real account.
    for (const TScenario& Sc : Scenarios)
        Server.AddUser(UserOf(Sc), "bench");
    // The served mail, ham and spam mixed as a mailbox gets them.
    std::vector<std::pair<const std::string*, bool>> Mailbox;
    for (std::size_t i = 0; i < ServedHam; ++i)
        Mailbox.emplace_back(&Ham[BookHam + i], false);
    for (std::size_t i = 0; i < ServedSpam; ++i)
        Mailbox.emplace_back(&Spam[JunkSpam + i], true);
    std::shuffle(Mailbox.begin(), Mailbox.end(), Rng);
    for (const auto& [Message, IsSpam] : Mailbox) {
        const std::string& Block = *Message;
        // The UID Dovecot lists is the maildir file's name.
        for (const TScenario& Sc : Scenarios)
            Served[Sc.User].IsSpam[Server.AddMessage(UserOf(Sc), Block + "\r\nBody line.\r\n")] = IsSpam;
    }

    std::printf("%zu ham senders in the address book (%zu addresses, %zu Message-IDs), %zu ham and %zu spam served\n",
                BookHam, BookAddresses.size(), HistoryIds.size(), ServedHam, ServedSpam);
    std::printf("per served message; \"let through\": spam the evidence kept out of spam, of the spam the same white\n"
                "list catches with the evidence off; deleted: by a background check right after the first run, then by F2\n");
    std::printf("%-9s %6s %9s %10s %9s %9s %12s %9s %9s %9s %7s\n", "scenario", "items", "evidence", "ham spam",
                "ham del", "ham kept", "spam caught", "let thru", "bg del", "F2 del", "run s");
    std::size_t CaughtWithoutEvidence = 0;
    for (const TScenario& Sc : Scenarios) {
        const TOutcome O = Measure(Server, Sc, Book, BookAddresses, HistoryIds, Folders, Served[Sc.User]);
        if (Sc.White == TWhite::Imported && !Sc.Evidence)
            CaughtWithoutEvidence = O.SpamCaught;
        std::printf("%-9s %6zu %9s %9.1f%% %8.1f%% %9zu %11.1f%% %8.2f%% %9zu %9zu %7.2f\n", Sc.User, O.WhiteItems,
                    Sc.Evidence ? (Sc.History ? "+history" : Sc.Folders ? "+folders" : "on") : "off",
                    Percent(O.HamFlagged, ServedHam),
                    Percent(O.HamMarked, ServedHam), O.HamKeptOut, Percent(O.SpamCaught, ServedSpam),
                    Percent(O.SpamLetThrough, CaughtWithoutEvidence), O.BackgroundDeleted, O.WatchedDeleted, O.RunSeconds);
    }
    for (const std::string& File : {Book, Folders.Inbox, Folders.Junk})
        std::remove(File.c_str());
    return 0;
}

/*
 * Parses the arguments into paths and an optional role, then carries them out in two stages.
 * Address books go into the white list as their path is met, while mail folders are gathered over
 * all paths and read and applied together at the end. A failing path only changes the exit code,
 * so the later ones are still tried. RunImportCommand does not look at the command's Error, so its
 * caller must check that first.
 */
#include "Unit_ImportCommand.h"

#include <sys/stat.h>

#include "Unit_Evidence.h"
#include "Unit_FolderImport.h"
#include "Unit_ImportBook.h"
#include "Unit_MailImport.h"

namespace ostrel {

TImportCommand ParseImportCommand(const QStringList& Arguments)
{
    TImportCommand C;
    for (const QString& A : Arguments) {
        if (A == "--import")
            continue;
        if (A.startsWith("--role=")) {
            // The prefix is seven characters long, so "--role=spam" leaves "spam".
            const QString Name = A.mid(7);
            for (TFolderRole R : {TFolderRole::Wanted, TFolderRole::Sent, TFolderRole::Spam})
                if (Name == RoleName(R))
                    C.Role = R;
            if (!C.Role) {
                C.Error = "--role must be wanted, sent or spam, not \"" + Name + "\".";
                return C;
            }
            continue;
        }
        if (A.startsWith("-")) {
            C.Error = "Unknown option \"" + A + "\" for --import.";
            return C;
        }
        C.Paths.push_back(A);
    }
    if (C.Paths.empty())
        C.Error = "--import needs at least one address book, mbox file or mail folder.";
    return C;
}

int RunImportCommand(TSharedState& S, const TImportCommand& Command, const std::vector<std::string>& OwnAddresses,
                     std::string& Out)
{
    int Code = 0;
    std::vector<TMailFolder> Folders;
    for (const QString& Path : Command.Paths) {
        const std::string P = Path.toStdString();
        std::vector<TMailFolder> Found = MailFoldersAt(P);
        if (Found.empty()) {
            // Not mail: a folder without any, or a file that can only be an address book.
            if (struct stat St; ::lstat(P.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) {
                Out += P + ": no mbox file, Maildir or MH folder here.\n";
                Code = 1;
            } else {
                const TImportOutcome R = ImportAddressBook(S.WhiteAddrList, Path, S.Clock.Now());
                Out += P + ": " + R.Text.toStdString() + "\n";
                // A failure sticks: a book that reads well leaves the code from earlier paths as
                // it was.
                Code = R.Failed ? 1 : Code;
            }
        }
        for (TMailFolder& F : Found) {
            if (Command.Role)
                F.Role = *Command.Role;
            Folders.push_back(std::move(F));
        }
    }
    // With address books alone there is no mail summary to print.
    if (Folders.empty())
        return Code;
    std::vector<std::string> Own = OwnAddresses;
    for (std::string& A : AccountAddresses(S))
        Own.push_back(std::move(A));
    // One read covers all folders, and it takes the given identities and the program's own account
    // addresses as one list.
    TMailRead Read = ReadMailForImport(Folders, Own, OpinionDay(S.Clock.Now()));
    const TMailImportSummary Sum = ApplyMailImport(S, std::move(Read), S.Clock.Now(), NameToCodePage);
    Out += MailImportSummaryText(Sum).toStdString() + "\n";
    // A mail error gives 1 by itself; without one, a failure from the loop above still counts.
    return Sum.Errors.empty() ? Code : 1;
}

}  // namespace ostrel

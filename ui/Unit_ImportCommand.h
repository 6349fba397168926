// "ostrel --import PATH... [--role=wanted|sent|spam]": address books and mail folders imported without a
// window, for scripted set-ups. The same import as the options dialog's, with the roles taken from the
// folders' names unless --role sets one for all.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "Unit_MailFiles.h"
#include "Unit_SharedState.h"

namespace ostrel {

struct TImportCommand {
    std::vector<QString> Paths;
    std::optional<TFolderRole> Role;
    // Why the arguments do not read; empty when they do.
    QString Error;
};

// The arguments after the program's name: "--import", then paths and at most one --role=...; any
// other argument starting with "-" is an error, and so is no path at all.
TImportCommand ParseImportCommand(const QStringList& Arguments);

// Imports every path into S (loaded, with DataDir set): address books by their content, mbox files,
// Maildir and MH folders, and folders holding them. Appends the summary to Out, a line per address
// book and one for the mail. OwnAddresses: the mail clients' identities. Returns the exit code: 0 when
// every path was read, 1 otherwise. Saves nothing: the caller writes the files.
int RunImportCommand(TSharedState& S, const TImportCommand& Command, const std::vector<std::string>& OwnAddresses,
                     std::string& Out);

}  // namespace ostrel

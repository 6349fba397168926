#include "DemoFolder.h"

#include <QString>

#include <fstream>

#include "DemoMailbox.h"
#include "Unit_ImportBook.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"

namespace ostrel::test {

bool SetUpDemoFolder(const std::string& Folder, int Port, std::string& Error, TProtocol Protocol)
{
    TSharedState S;
    S.DataDir = ChooseDataDir(Folder, "");
    if (S.DataDir.empty()) {
        Error = "cannot write into " + Folder;
        return false;
    }
    auto A = std::make_unique<TAccount>();
    A->Name = "Demo";
    A->Server = "127.0.0.1";
    A->Port = Port;
    A->User = "demo";
    A->Password = "demo";
    A->Protocol = Protocol;
    S.AccountList.push_back(std::move(A));

    const std::string Book = S.DataDir + "contacts.vcf";
    std::ofstream(Book, std::ios::binary) << DemoAddressBook();
    const TImportOutcome Imported = ImportAddressBook(S.WhiteAddrList, QString::fromStdString(Book), S.Clock.Now());
    if (Imported.Failed) {
        Error = Imported.Text.toStdString();
        return false;
    }
    SaveState(S);  // defaults besides: a run starts on the first tick, the welcome shows
    // The demo's throw-away password stays sealed in its own folder: trying Ostrel never asks the
    // desktop's keyring for anything, nor leaves an entry there.
    TOstrelSettings Settings = LoadOstrelSettings(S.DataDir, S.Clock.Now());
    Settings.KeyringPasswords = false;
    Settings.Protocols = ProtocolsOf(S.AccountList);
    if (!SaveOstrelSettings(S.DataDir, Settings)) {
        Error = "cannot write the settings into " + Folder;
        return false;
    }
    return true;
}

}  // namespace ostrel::test

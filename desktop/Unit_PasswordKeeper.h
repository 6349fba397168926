// Where account passwords live: in the desktop keyring when one answers, sealed in Accounts.dat when
// not. Accounts.dat is always written first; only once the keyring confirmed storing a password does
// the next save put a reference in its place, and an entry is removed only after the file stopped
// naming it. So no crash, locked keyring or missing keyring can leave an account without its password
// in one of the two places.
#pragma once

#include <QString>

#include <functional>
#include <set>
#include <string>

#include "Unit_Keyring.h"
#include "Unit_SharedState.h"

namespace ostrel {

class TPasswordKeeper {
public:
    TPasswordKeeper(TSharedState& State, TKeyring& Keyring);

    // Off: passwords go back into Accounts.dat (sealed) at the next save and their entries are removed.
    void SetUseKeyring(bool Use);
    bool UseKeyring() const { return Use; }

    // Asks the keyring for every password Accounts.dat names, then moves sealed passwords over as
    // AccountsSaved does. Done runs once every answer is in (from the event loop when there is nothing
    // to read). An account whose entry does not answer stays PasswordUnread.
    void ReadPasswords(std::function<void()> Done = {});
    bool Reading() const { return PendingReads > 0; }

    // Runs after every write of Accounts.dat (S.AccountsSaved): sealed passwords go to the keyring, and
    // entries no account names any more are removed.
    void AccountsSaved();
    // Writes Accounts.dat again once the keyring holds a password the file still has sealed; set by the
    // window to SaveAccounts. Tests count the calls.
    std::function<void()> SaveAccounts;

    // After a refusal or with no keyring, nothing is offered to it again until the program restarts:
    // a locked keyring would otherwise ask the user to unlock it after every save.
    bool GaveUp() const { return Stopped; }

private:
    void Store(const std::string& Name, const std::string& Password);
    void RemoveUnnamed();
    bool Named(const std::string& Id) const;

    TSharedState& S;
    TKeyring& Keyring;
    bool Use = true;
    bool Stopped = false;
    int PendingReads = 0;
    // Entries this program has seen named or has made: the candidates for removal.
    std::set<std::string> Known;
    // Name + "\n" + password of each write in flight, so that a save during a write starts no second.
    std::set<std::string> Writing;
};

}  // namespace ostrel

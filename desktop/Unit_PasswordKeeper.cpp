#include "Unit_PasswordKeeper.h"

#include <QTimer>

#include <memory>

#include "Unit_Accounts.h"

namespace ostrel {
namespace {

QByteArray BytesOf(const std::string& S) { return QByteArray(S.data(), static_cast<qsizetype>(S.size())); }

}  // namespace

TPasswordKeeper::TPasswordKeeper(TSharedState& State, TKeyring& K) : S(State), Keyring(K) {}

void TPasswordKeeper::SetUseKeyring(bool On) { Use = On; }

void TPasswordKeeper::ReadPasswords(std::function<void()> Done)
{
    auto Finish = std::make_shared<std::function<void()>>(std::move(Done));
    for (const auto& A : S.AccountList) {
        if (A->KeyringId.empty())
            continue;
        Known.insert(A->KeyringId);
        if (!A->PasswordUnread)
            continue;
        ++PendingReads;
        const std::string Id = A->KeyringId;
        Keyring.Read(QString::fromStdString(Id), [this, Id, Finish](TKeyringResult R, QByteArray Secret) {
            if (R == TKeyringResult::Ok) {
                // Every account naming this entry: an undo copy may name it too, and stays consistent.
                for (auto* List : {&S.AccountList, &S.UndoAccountList})
                    for (const auto& A : *List)
                        if (A->KeyringId == Id && A->PasswordUnread) {
                            A->Password = Secret.toStdString();
                            A->PasswordUnread = false;
                        }
            } else if (R == TKeyringResult::Unavailable || R == TKeyringResult::Refused) {
                Stopped = true;
            }
            if (--PendingReads == 0) {
                // Now that the accounts are whole, sealed passwords move over (or, turned off, back).
                AccountsSaved();
                if (*Finish)
                    (*Finish)();
            }
        });
    }
    if (PendingReads == 0) {
        AccountsSaved();
        if (*Finish)
            QTimer::singleShot(0, *Finish);
    }
}

bool TPasswordKeeper::Named(const std::string& Id) const
{
    for (const auto* List : {&S.AccountList, &S.UndoAccountList})
        for (const auto& A : *List)
            if (A->KeyringId == Id)
                return true;
    return false;
}

void TPasswordKeeper::AccountsSaved()
{
    if (Reading())
        return;  // the accounts are not whole yet; the reads' end comes back here
    if (!Use) {
        // Back into the file: an account whose password is known forgets its entry, the file is
        // written sealed, and only that save's call here removes the entry.
        bool Changed = false;
        for (const auto& A : S.AccountList)
            if (!A->KeyringId.empty() && !A->PasswordUnread) {
                A->KeyringId.clear();
                Changed = true;
            }
        if (Changed) {
            if (SaveAccounts)
                SaveAccounts();
            return;
        }
        RemoveUnnamed();
        return;
    }
    RemoveUnnamed();
    if (Stopped)
        return;
    for (const auto& A : S.AccountList)
        if (A->KeyringId.empty() && !A->PasswordUnread && !A->Password.empty())
            Store(A->Name, A->Password);
}

void TPasswordKeeper::Store(const std::string& Name, const std::string& Password)
{
    const std::string Key = Name + "\n" + Password;
    if (!Writing.insert(Key).second)
        return;
    const QString Id = TKeyring::NewId();
    Keyring.Write(Id, BytesOf(Password), [this, Key, Name, Password, Id = Id.toStdString()](TKeyringResult R) {
        Writing.erase(Key);
        if (R != TKeyringResult::Ok) {
            Stopped = true;
            return;
        }
        // The account may have changed its password, been removed or renamed while the keyring worked:
        // only an account that still has exactly this password takes the entry.
        bool Taken = false;
        if (Use)
            for (const auto& A : S.AccountList)
                if (A->Name == Name && A->Password == Password && A->KeyringId.empty() && !A->PasswordUnread) {
                    A->KeyringId = Id;
                    Taken = true;
                }
        // Known only from here on: a save while the write was in flight must not remove the entry.
        if (Taken) {
            Known.insert(Id);
            if (SaveAccounts)
                SaveAccounts();
        } else {
            Keyring.Remove(QString::fromStdString(Id));
        }
    });
}

void TPasswordKeeper::RemoveUnnamed()
{
    for (auto It = Known.begin(); It != Known.end();) {
        if (Named(*It)) {
            ++It;
            continue;
        }
        Keyring.Remove(QString::fromStdString(*It));
        It = Known.erase(It);
    }
}

}  // namespace ostrel

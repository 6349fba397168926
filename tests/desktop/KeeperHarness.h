// A program start as far as passwords go: Accounts.dat read, the keeper asked for the keyring's
// passwords, and every later save of the accounts going through it, as the main window wires it.
#pragma once

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "TempDir.h"
#include "Unit_Accounts.h"
#include "Unit_Keyring.h"
#include "Unit_PasswordKeeper.h"
#include "Unit_SharedState.h"

namespace ostrel::test {

inline std::unique_ptr<TAccount> PasswordAccount(std::string Name, std::string Password)
{
    auto A = std::make_unique<TAccount>();
    A->Name = std::move(Name);
    A->Server = "pop.example.org";
    A->Port = 995;
    A->User = "me";
    A->Password = std::move(Password);
    return A;
}

// The keyring's answer for Id, waited for.
inline std::pair<TKeyringResult, QByteArray> ReadEntry(TKeyring& K, const std::string& Id)
{
    bool Done = false;
    std::pair<TKeyringResult, QByteArray> Out{TKeyringResult::Failed, {}};
    K.Read(QString::fromStdString(Id), [&](TKeyringResult R, QByteArray B) {
        Out = {R, B};
        Done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Done; }, 10000)) << "the keyring did not answer";
    return Out;
}

class TStartedProgram {
public:
    TStartedProgram(const TempDir& Data, TKeyring& Keyring, bool UseKeyring = true) : Keeper(S, Keyring)
    {
        std::filesystem::create_directories(Data / "Data");
        S.DataDir = Data.Path();
        S.SecretKeyFile = Data / "key";
        LoadAccounts(S);
        Keeper.SetUseKeyring(UseKeyring);
        Keeper.SaveAccounts = [this] {
            ++Saves;
            SaveAccounts(S);
        };
        S.AccountsSaved = [this] { Keeper.AccountsSaved(); };
        Keeper.ReadPasswords([this] { Read = true; });
        EXPECT_TRUE(QTest::qWaitFor([this] { return Read; }, 10000)) << "the keyring's answers did not come";
    }
    ~TStartedProgram() { S.AccountsSaved = nullptr; }

    // Waits until every account with a password has its keyring entry (or Ms passed).
    bool AllInKeyring(int Ms = 10000)
    {
        return QTest::qWaitFor([this] {
            for (const auto& A : S.AccountList)
                if (A->KeyringId.empty())
                    return false;
            return true;
        }, Ms);
    }
    // What a fresh start would read from Accounts.dat, without asking the keyring.
    TAccountList OnDisk() const
    {
        TAccountList L;
        TSecretBox Box(S.SecretKeyFile);
        DecodeAccounts(TempDir::Read(S.DataDir + "Data/Accounts.dat"), L, Box);
        return L;
    }

    TSharedState S;
    TPasswordKeeper Keeper;
    bool Read = false;
    int Saves = 0;
};

// Accounts.dat as a version without the keyring wrote it: every password sealed.
inline void WriteSealedAccounts(const TempDir& Data, std::initializer_list<std::pair<const char*, const char*>> Accounts)
{
    std::filesystem::create_directories(Data / "Data");
    TSharedState S;
    S.DataDir = Data.Path();
    S.SecretKeyFile = Data / "key";
    for (const auto& [Name, Password] : Accounts)
        S.AccountList.push_back(PasswordAccount(Name, Password));
    SaveAccounts(S);
}

}  // namespace ostrel::test

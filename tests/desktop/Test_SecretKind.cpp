// A secret whose kind does not fit the account's way of signing in is dropped before anything is sent.
#include <gtest/gtest.h>

#include "Unit_SecretKind.h"

using namespace ostrel;

// Runs single-account lists through DropMismatchedSecrets and checks its count and what is left on
// the account. A secret is dropped when its token mark disagrees with the sign-in method. The
// exception is an unmarked secret on an OAuth2 account, which stays if the caller says that the
// file's writer did not mark tokens. An account without a secret is not counted.
TEST(SecretKind, WhatDoesNotFitIsDroppedAndSaysSo)
{
    struct TCase {
        const char* Name;
        bool OAuth;          // Ostrel.ini's sign-in method
        bool MarkedToken;    // what Accounts.dat said
        bool InKeyring;
        bool TokensMarked;   // Ostrel.ini written by a version that marks tokens
        const char* Secret;
        bool Dropped;
    };
    const TCase Cases[] = {
        {"password account, password", false, false, false, true, "pw", false},
        {"OAuth2 account, marked token", true, true, false, true, "tok", false},
        {"token saved, the sign-in method not (a crash between the writes)", false, true, false, true, "tok", true},
        {"the same with the token in the keyring", false, true, true, true, "", true},
        {"password saved, the switch from OAuth2 not", true, false, false, true, "pw", true},
        {"the same in the keyring", true, false, true, true, "", true},
        {"an older version's unmarked token", true, false, false, false, "tok", false},
        {"an older version's password", false, false, false, false, "pw", false},
        {"nothing to give away", true, false, false, true, "", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TAccountList L;
        L.push_back(std::make_unique<TAccount>());
        TAccount& A = *L.back();
        A.Name = "Box";
        A.Password = C.Secret;
        A.SecretIsToken = C.MarkedToken;
        // In these rows the password is empty and the secret is just a reference into the keyring.
        // It has to count as a secret all the same, or a mismatch would go unnoticed until the
        // keyring is read.
        if (C.InKeyring) {
            A.KeyringId = "0123456789abcdef0123456789abcdef";
            A.PasswordUnread = true;
        }
        if (C.OAuth)
            A.SignIn.Provider = "Custom";
        // The list holds one account, so the number of dropped secrets is 1 or 0.
        EXPECT_EQ(DropMismatchedSecrets(L, C.TokensMarked), C.Dropped ? 1u : 0u);
        EXPECT_EQ(A.SecretMismatch, C.Dropped);
        if (C.Dropped) {
            EXPECT_EQ(A.Password, "");
            EXPECT_EQ(A.KeyringId, "");
            EXPECT_FALSE(A.PasswordUnread) << "not a keyring's password to wait for";
        } else {
            EXPECT_EQ(A.Password, C.Secret);
        }
    }
}

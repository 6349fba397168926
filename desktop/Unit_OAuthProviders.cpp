/*
 * Holds the table of built-in providers and works out from it the complete sign-in of an account.
 * Settings store little more than a provider's name for a built-in one, so ResolveSignIn fills in
 * addresses, scope and client credentials from the table, the settings and the build. SignInsOf
 * reduces the accounts to what is stored, and ApplySignIns goes the other way, resolving each
 * entry again. FindProvider decides throughout whether a name is built-in or carries its own
 * values.
 */
#include "Unit_OAuthProviders.h"

#include <QCoreApplication>

#include "Unit_Text.h"

#ifndef OSTREL_OAUTH_MICROSOFT_CLIENT_ID
// A build that defines no ID gets an empty string, which UnavailableText then reports unless the
// settings supply one.
#define OSTREL_OAUTH_MICROSOFT_CLIENT_ID ""
#endif
#ifndef OSTREL_OAUTH_GOOGLE_CLIENT_ID
#define OSTREL_OAUTH_GOOGLE_CLIENT_ID ""
#endif
#ifndef OSTREL_OAUTH_GOOGLE_CLIENT_SECRET
#define OSTREL_OAUTH_GOOGLE_CLIENT_SECRET ""
#endif

namespace ostrel {

const std::vector<TOAuthProvider>& BuiltInProviders()
{
    // Built on the first call and kept until the program ends, so the pointers FindProvider
    // returns stay valid.
    static const std::vector<TOAuthProvider> List{
        {ProviderMicrosoft, "outlook.office365.com", 995,
         "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
         "https://login.microsoftonline.com/common/oauth2/v2.0/token",
         "https://outlook.office.com/POP.AccessAsUser.All offline_access", "", "outlook.office365.com",
         "https://outlook.office.com/IMAP.AccessAsUser.All offline_access"},
        {ProviderGoogle, "pop.gmail.com", 995, "https://accounts.google.com/o/oauth2/v2/auth",
         "https://oauth2.googleapis.com/token", "https://mail.google.com/", "access_type=offline&prompt=consent",
         "imap.gmail.com", "https://mail.google.com/"},
    };
    return List;
}

const TOAuthProvider* FindProvider(const std::string& Name)
{
    // Compares the text exactly, case included: "google" is not found and is treated like a custom
    // provider.
    for (const TOAuthProvider& P : BuiltInProviders())
        if (Name == P.Name)
            return &P;
    return nullptr;
}

std::string ClientIdFor(const std::string& Provider, const TOAuthClientIds& Ids)
{
    if (Provider == ProviderMicrosoft)
        return !Ids.Microsoft.empty() ? Ids.Microsoft : OSTREL_OAUTH_MICROSOFT_CLIENT_ID;
    if (Provider == ProviderGoogle)
        return !Ids.Google.empty() ? Ids.Google : OSTREL_OAUTH_GOOGLE_CLIENT_ID;
    return {};
}

std::string ClientSecretFor(const std::string& Provider, const TOAuthClientIds& Ids)
{
    if (Provider != ProviderGoogle)
        return {};
    // A secret belongs with its own client ID: the build's secret never goes with the settings' ID.
    return !Ids.Google.empty() ? Ids.GoogleSecret : OSTREL_OAUTH_GOOGLE_CLIENT_SECRET;
}

std::string UnavailableText(const std::string& Provider, const TOAuthClientIds& Ids)
{
    // A name outside the table also gives an empty text, since its client ID is not looked up
    // here.
    if (!FindProvider(Provider) || !ClientIdFor(Provider, Ids).empty())
        return {};
    // The settings' key stays as Ostrel.ini spells it, whatever the language.
    const std::string Sentence =
        QCoreApplication::translate("OAuthProviders",
                                    "Signing in with %1 is not available in this copy of Ostrel: it has no client ID "
                                    "registered with %1. Your distribution can build Ostrel with one, or you can enter "
                                    "one under [OAuth2] %2 in Ostrel.ini.")
            .toStdString();
    // The key is built from the name, so for Google %2 becomes "GoogleClientId"; %1 is used twice.
    return FilledIn(Sentence, {Provider, Provider + "ClientId"});
}

TSignIn ResolveSignIn(const std::string& Provider, const TOAuthClientIds& Ids, const TSignIn& Custom, TProtocol Protocol)
{
    const TOAuthProvider* P = FindProvider(Provider);
    if (!P) {
        TSignIn S = Custom;
        // An unknown name is kept as it is; only an empty one becomes "Custom".
        S.Provider = Provider.empty() ? ProviderCustom : Provider;
        return S;
    }
    // Filled by position, so the order must follow the members of TSignIn.
    return {P->Name,
            P->AuthorizationUrl,
            P->TokenUrl,
            Protocol == TProtocol::Imap ? P->ImapScope : P->Scope,
            ClientIdFor(Provider, Ids),
            ClientSecretFor(Provider, Ids)};
}

std::vector<TAccountSignIn> SignInsOf(const TAccountList& Accounts)
{
    std::vector<TAccountSignIn> List;
    for (const auto& A : Accounts) {
        if (!A->SignIn.OAuth())
            continue;
        TAccountSignIn E{A->Name, {A->SignIn.Provider, {}, {}, {}, {}}};
        if (!FindProvider(A->SignIn.Provider)) {
            E.SignIn = A->SignIn;
            // The client secret is left out of the list, even for a custom provider.
            E.SignIn.ClientSecret.clear();
        }
        List.push_back(std::move(E));
    }
    return List;
}

// Accounts without an entry keep their sign-in, and entries without an account do nothing. If two
// entries name the same account, the later one wins. Each account's Protocol must be set
// beforehand, because it picks the scope.
void ApplySignIns(TAccountList& Accounts, const std::vector<TAccountSignIn>& SignIns, const TOAuthClientIds& Ids)
{
    for (const TAccountSignIn& E : SignIns)
        for (const auto& A : Accounts)
            if (SameText(A->Name, E.Account))
                A->SignIn = ResolveSignIn(E.SignIn.Provider, Ids, E.SignIn, A->Protocol);
}

}  // namespace ostrel

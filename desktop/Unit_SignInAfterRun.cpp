/*
 * Carries the outcome of a run back to the OAuth2 accounts. ApplyRotatedTokens writes replaced
 * refresh tokens into the account list, while AccountsToSignInAgain picks out the rows whose names
 * the two text functions then join into one sentence, in English or in the user's language.
 */
#include "Unit_SignInAfterRun.h"

#include <QCoreApplication>

#include "Unit_Text.h"

namespace ostrel {
namespace {

constexpr const char* SignInAgain = QT_TRANSLATE_NOOP(
    "SignInAfterRun", "Sign in again to keep checking %1: the provider no longer accepts the saved sign-in. Open "
                      "Options, select the account, press Modify... and then Sign in....");
constexpr const char* TwoNames = QT_TRANSLATE_NOOP("SignInAfterRun", "%1 and %2");

// "A", "A and B", "A, B and C".
template <class TName>
TName Joined(const std::vector<TName>& Names, const TName& And)
{
    // For three names the separators are nothing, ", " and And; with two names And comes straight
    // after the first.
    TName Out;
    for (std::size_t i = 0; i < Names.size(); ++i)
        Out += (i == 0 ? TName() : i + 1 == Names.size() ? And : TName(", ")) + Names[i];
    return Out;
}

}  // namespace

bool ApplyRotatedTokens(TAccountList& Accounts, const std::vector<TRotatedToken>& Rotated)
{
    bool Changed = false;
    // The order of Rotated matters: a token replaced twice, a by b and then b by c, ends as c only
    // because the first step has made the password b when the second is compared.
    for (const TRotatedToken& R : Rotated)
        for (const auto& A : Accounts)
            if (A->Name == R.Account && A->SignIn.OAuth() && A->Password == R.Old && !R.New.empty()) {
                A->Password = R.New;
                // The keyring's entry holds the old token; the new one is sealed until the keyring takes it.
                A->KeyringId.clear();
                A->PasswordUnread = false;
                Changed = true;
            }
    return Changed;
}

std::vector<std::string> AccountsToSignInAgain(const std::vector<TStatusRow>& Rows)
{
    std::vector<std::string> Names;
    for (const TStatusRow& R : Rows)
        if (R.Text == StatusSignInAgain)
            Names.push_back(R.Account);
    return Names;
}

std::string SignInAgainText(const std::vector<std::string>& Accounts)
{
    if (Accounts.empty())
        return {};
    // What "%1 and %2" puts between the two names.
    const std::string And = FilledIn(TwoNames, {"", ""});
    return FilledIn(SignInAgain, {Joined(Accounts, And)});
}

QString TranslatedSignInAgain(const std::vector<std::string>& Accounts, QString (*FromBytes)(std::string_view))
{
    if (Accounts.empty())
        return {};
    std::vector<QString> Names;
    for (const std::string& A : Accounts)
        Names.push_back(FromBytes(A));
    // Empty names leave just the translated word with its spaces, " and " in English, so Joined
    // needs no grammar of its own.
    const QString And = QCoreApplication::translate("SignInAfterRun", TwoNames).arg(QString(), QString());
    return QCoreApplication::translate("SignInAfterRun", SignInAgain).arg(Joined(Names, And));
}

}  // namespace ostrel

/*
 * Turns the account list into the bytes of its data file and back. On saving, each secret is
 * protected or replaced by a keyring reference, marked if it is a token, and scrambled last;
 * loading undoes these layers in the opposite order. Both directions must handle the same fields
 * in the same order, since the records carry no field names.
 */
#include "Unit_Accounts.h"

#include <algorithm>
#include <memory>

#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"

namespace ostrel {
namespace {

constexpr unsigned K = ScrambleOffset;
// With K = 13 the escape slot is 12: plain shifting yields 13 to 254 and wrapping yields 0 to 11,
// so nothing else lands there.
static_assert(K >= 1 && K <= 127, "the escape slot K - 1 must exist and lie below 255 - K");

// Ok carries over from field to field: after one failed read the later calls read nothing and
// leave V as it was.
void ReadScrambled(TBinaryReader& R, std::string& V, bool& Ok)
{
    std::string Stored;
    Ok = Ok && R.Text(Stored);
    if (Ok)
        V = UnscrambleText(Stored);
}

// Starts with a byte no typed password does, so that a password can never be taken for a reference.
constexpr std::string_view ReferencePrefix = "\x01ostrel-keyring:";

// Before the secret of an account that signs in with OAuth2 (the sealed refresh token, or the keyring
// reference naming it), so that the file alone says what the secret is: a token must never reach a
// mail server as a password, nor a password a token endpoint.
constexpr std::string_view TokenMark = "\x01ostrel-token:";

// 32 lowercase hex digits, as TKeyring::NewId makes them.
bool IsKeyringId(std::string_view Id)
{
    return Id.size() == 32 && std::all_of(Id.begin(), Id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string KeyringReference(std::string_view Id) { return std::string(ReferencePrefix) + std::string(Id); }

std::string KeyringIdOf(std::string_view Field)
{
    if (!Field.starts_with(ReferencePrefix))
        return {};
    // The prefix alone is not enough: unless exactly a well-formed id follows, the field counts as
    // no reference.
    const std::string_view Id = Field.substr(ReferencePrefix.size());
    return IsKeyringId(Id) ? std::string(Id) : std::string();
}

std::string ScrambleText(std::string_view Plain)
{
    std::string Out(Plain);
    for (char& c : Out) {
        const unsigned b = static_cast<unsigned char>(c);
        unsigned s;
        // With K = 13, byte 65 becomes 78, 242 takes the escape slot 12, 243 wraps to 0 and 254 to
        // 11.
        if (b == 255)
            s = 255;
        else if (b + K < 255)
            s = b + K;
        else if (b == 255 - K)
            s = K - 1;
        else
            s = b + K - 256;
        c = static_cast<char>(s);
    }
    return Out;
}

std::string UnscrambleText(std::string_view Stored)
{
    std::string Out(Stored);
    for (char& c : Out) {
        const unsigned s = static_cast<unsigned char>(c);
        unsigned b;
        if (s == 255)
            b = 255;
        else if (s == K - 1)
            b = 255 - K;
        else
            b = (s + 256 - K) % 256;
        c = static_cast<char>(b);
    }
    return Out;
}

std::string EncodeAccounts(const TAccountList& List, TSecretBox& Box)
{
    TBinaryWriter W;
    W.Int32(static_cast<std::int32_t>(List.size()));
    for (const auto& A : List) {
        W.Bool(A->Active);
        W.Text(ScrambleText(A->Name));
        W.Text(ScrambleText(A->Server));
        W.Int32(A->Port);
        W.Text(ScrambleText(A->User));
        std::string Secret = A->KeyringId.empty() ? Box.Protect(A->Password).value_or(std::string())
                                                  : KeyringReference(A->KeyringId);
        // The mark goes in front of the protected text or reference, so reading can tell the kind
        // before unprotecting anything.
        if (A->SignIn.OAuth())
            Secret.insert(0, TokenMark);
        W.Text(ScrambleText(Secret));
    }
    return W.Take();
}

bool DecodeAccounts(std::string_view Bytes, TAccountList& List, TSecretBox& Box)
{
    TBinaryReader R(Bytes);
    std::int32_t Count;
    if (!R.Int32(Count) || Count < 0)
        return false;
    for (std::int32_t i = 0; i < Count; ++i) {
        auto A = std::make_unique<TAccount>();
        bool Ok = R.Bool(A->Active);
        ReadScrambled(R, A->Name, Ok);
        ReadScrambled(R, A->Server, Ok);
        Ok = Ok && R.Int32(A->Port);
        ReadScrambled(R, A->User, Ok);
        std::string Password;
        ReadScrambled(R, Password, Ok);
        if (!Ok)
            return false;
        // The mark has to come off first, because KeyringIdOf looks for its prefix at the very
        // start of the field.
        A->SecretIsToken = Password.starts_with(TokenMark);
        if (A->SecretIsToken)
            Password.erase(0, TokenMark.size());
        A->KeyringId = KeyringIdOf(Password);
        A->PasswordUnread = !A->KeyringId.empty();
        if (A->PasswordUnread)
            A->Password.clear();
        else
            A->Password = Box.Unprotect(Password).value_or(Password);
        List.push_back(std::move(A));
    }
    // Bytes left after the last record also count as damage, though every account has been
    // appended by then.
    return R.AtEnd();
}

void LoadAccounts(TSharedState& S)
{
    TSecretBox Box(S.SecretKeyFile);
    LoadDataFile(S, AccountsFile, [&](std::string_view Bytes) { return DecodeAccounts(Bytes, S.AccountList, Box); });
}

void SaveAccounts(TSharedState& S)
{
    TSecretBox Box(S.SecretKeyFile);
    // The callback runs only when the file was written successfully.
    if (SaveDataFile(S, AccountsFile, EncodeAccounts(S.AccountList, Box), 0600) && S.AccountsSaved)
        S.AccountsSaved();
}

}  // namespace ostrel

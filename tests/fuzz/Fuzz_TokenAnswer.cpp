// What a token endpoint sends, as the program reads it, and the login lines made from what it gave:
// the first two bytes pick the HTTP status, the rest is the body.
#include <QByteArray>

#include "FuzzSupport.h"
#include "Unit_OAuthToken.h"
#include "Unit_Sasl.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 2)
        return 0;
    const int Status = 100 + (Data[0] << 8 | Data[1]) % 500;
    const QByteArray Body(reinterpret_cast<const char*>(Data + 2), static_cast<qsizetype>(Size - 2));
    const TTokenAnswer A = ParseTokenAnswer(Status, Body);
    if (A.Result == TTokenResult::Ok) {
        // Only a 2xx answer gives tokens, and only tokens that cannot change a login line.
        OSTREL_REQUIRE(Status >= 200 && Status <= 299);
        OSTREL_REQUIRE(IsTokenText(A.AccessToken));
        OSTREL_REQUIRE(A.RefreshToken.empty() || IsTokenText(A.RefreshToken));
        OSTREL_REQUIRE(A.ExpiresIn >= 0);
        const std::optional<std::string> Line = XOAuth2Response("user@example.org", A.AccessToken);
        OSTREL_REQUIRE(Line && Line->find_first_of("\r\n ") == std::string::npos);
        OSTREL_REQUIRE(QByteArray::fromBase64(QByteArray::fromStdString(*Line)).toStdString() ==
                       "user=user@example.org\x01"
                       "auth=Bearer " + A.AccessToken + "\x01\x01");
    } else {
        OSTREL_REQUIRE(A.AccessToken.empty() && A.RefreshToken.empty());
    }
    // An error code reaches a status text only as a plain word.
    for (char C : A.ErrorCode)
        OSTREL_REQUIRE((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
                       C == '-' || C == '.');
    OSTREL_REQUIRE(A.ErrorCode.size() <= 64);
    OSTREL_REQUIRE((A.Result == TTokenResult::Refused) == (A.ErrorCode == "invalid_grant"));
    return 0;
}

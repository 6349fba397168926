// The lines that carry an OAuth2 bearer token, byte for byte.
#include <gtest/gtest.h>

#include <QByteArray>

#include "Unit_AccessTokens.h"
#include "Unit_Sasl.h"

using namespace ostrel;

namespace {

std::string Decoded(const std::string& Base64Text)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(Base64Text)).toStdString();
}

}  // namespace

TEST(Sasl, Base64AsRfc4648)
{
    for (const auto& [Plain, Encoded] : {std::pair{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                         {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                                         {"\xff\xfe\x01", "//4B"}})
        EXPECT_EQ(Base64(Plain), Encoded) << Plain;
}

TEST(Sasl, ResponsesCarryUserAndTokenExactly)
{
    EXPECT_EQ(Decoded(*XOAuth2Response("alice@example.org", "ya29.a0-Ab_c~d+e/f=")),
              "user=alice@example.org\x01"
              "auth=Bearer ya29.a0-Ab_c~d+e/f=\x01\x01");
    // RFC 7628's gs2 header: the authorisation identity with ',' and '=' escaped.
    EXPECT_EQ(Decoded(*OAuthBearerResponse("a,b=c", "tok")),
              "n,a=a=2Cb=3Dc,\x01"
              "auth=Bearer tok\x01\x01");
    EXPECT_EQ(Decoded(SaslErrorAcknowledgement(true)), "\x01");
    EXPECT_EQ(SaslErrorAcknowledgement(false), "");
    // Nothing that would end a field or the line, and only token text as the token.
    for (const auto& [User, Token] : {std::pair<std::string, std::string>{"", "tok"}, {"a\x01", "tok"}, {"a\n", "tok"},
                                      {std::string("a\0b", 3), "tok"}, {"alice", ""}, {"alice", "t k"},
                                      {"alice", "t\x7f"}, {"alice", "t\xc3\xa9"}}) {
        EXPECT_FALSE(XOAuth2Response(User, Token));
        EXPECT_FALSE(OAuthBearerResponse(User, Token));
    }
}

TEST(Sasl, ContinuationLines)
{
    for (const auto& [Line, Is] : {std::pair{"+", true}, {"+ ", true}, {"+ eyJ9", true}, {"+OK", false},
                                   {"+ok logged in", false}, {"-ERR", false}, {"", false}, {"++", false}})
        EXPECT_EQ(IsContinuation(Line), Is) << Line;
}

// An access token is handed out only while it has its margin left, and only for its own refresh token.
TEST(AccessTokens, KeptWhileTheyLastFiledByRefreshToken)
{
    TAccessTokens T;
    T.Put("rt-1", "at-1", 1000, 3600);
    EXPECT_EQ(T.Get("rt-1", 1000), "at-1");
    EXPECT_EQ(T.Get("rt-2", 1000), "");
    EXPECT_EQ(T.Get("rt-1", 1000 + 3600 * 1000 - AccessTokenMarginMs), "at-1");
    EXPECT_EQ(T.Get("rt-1", 1000 + 3600 * 1000 - AccessTokenMarginMs + 1), "");  // refreshed before its end
    T.Put("rt-1", "at-short", 1000, 60);  // shorter than the margin: never handed out
    EXPECT_EQ(T.Get("rt-1", 1000), "");
    T.Put("rt-1", "at-3", 1000, 3600);
    T.Forget("rt-1");
    EXPECT_EQ(T.Get("rt-1", 1000), "");
}

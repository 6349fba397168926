/*
 * Builds the base64 client responses for bearer logins and recognises the server's challenges.
 * Both builders check user and token first and give nothing on a bad one, so no field can be ended
 * early by its own content.
 */
#include "Unit_Sasl.h"

namespace ostrel {
namespace {

bool UserFits(std::string_view User) noexcept
{
    for (char C : User)
        if (C == '\x01' || C == '\r' || C == '\n' || C == '\0')
            return false;
    return !User.empty();
}

}  // namespace

std::string Base64(std::string_view Bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    Out.reserve((Bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= Bytes.size(); i += 3) {
        const unsigned V = static_cast<unsigned char>(Bytes[i]) << 16 | static_cast<unsigned char>(Bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(Bytes[i + 2]);
        Out += Alphabet[V >> 18 & 63];
        Out += Alphabet[V >> 12 & 63];
        Out += Alphabet[V >> 6 & 63];
        Out += Alphabet[V & 63];
    }
    // One or two bytes are left over, padded to four characters: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    if (const std::size_t Left = Bytes.size() - i; Left > 0) {
        unsigned V = static_cast<unsigned char>(Bytes[i]) << 16;
        if (Left == 2)
            V |= static_cast<unsigned char>(Bytes[i + 1]) << 8;
        Out += Alphabet[V >> 18 & 63];
        Out += Alphabet[V >> 12 & 63];
        Out += Left == 2 ? Alphabet[V >> 6 & 63] : '=';
        Out += '=';
    }
    return Out;
}

bool IsTokenText(std::string_view Token) noexcept
{
    if (Token.empty())
        return false;
    // Bytes from 0x80 up fail whether char is signed (negative, below '!') or unsigned (above
    // '~').
    for (char C : Token)
        if (C < '!' || C > '~')
            return false;
    return true;
}

std::optional<std::string> XOAuth2Response(std::string_view User, std::string_view Token)
{
    if (!UserFits(User) || !IsTokenText(Token))
        return std::nullopt;
    std::string Plain = "user=";
    Plain += User;
    // The literal is split because a hex escape takes every hex digit that follows: "\x01a" would
    // be read as one character.
    Plain += "\x01"
             "auth=Bearer ";
    Plain += Token;
    Plain += "\x01\x01";
    return Base64(Plain);
}

std::optional<std::string> OAuthBearerResponse(std::string_view User, std::string_view Token)
{
    if (!UserFits(User) || !IsTokenText(Token))
        return std::nullopt;
    std::string Plain = "n,a=";
    // Escaping keeps a comma in the name from ending the field: "a,b" becomes "a=2Cb".
    for (char C : User) {
        if (C == ',')
            Plain += "=2C";
        else if (C == '=')
            Plain += "=3D";
        else
            Plain += C;
    }
    Plain += ",\x01"
             "auth=Bearer ";
    Plain += Token;
    Plain += "\x01\x01";
    return Base64(Plain);
}

// The single 0x01 byte is sent as "AQ==".
std::string SaslErrorAcknowledgement(bool OAuthBearer) { return OAuthBearer ? Base64("\x01") : std::string(); }

bool IsContinuation(std::string_view Line) noexcept
{
    return Line == "+" || (Line.size() >= 2 && Line[0] == '+' && Line[1] == ' ');
}

}  // namespace ostrel

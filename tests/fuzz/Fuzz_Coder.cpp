// The koi8-r header decoder and the base64 and Q decoding under it, on raw header text and on encoded
// words built from the input: whatever is encoded correctly must come back as exactly those bytes.
#include <QByteArray>

#include "FuzzSupport.h"
#include "Unit_Coder.h"
#include "Unit_Headers.h"

using namespace ostrel;

namespace {

std::string Base64(std::string_view Bytes)
{
    return QByteArray(Bytes.data(), qsizetype(Bytes.size())).toBase64().toStdString();
}

std::string QEncoded(std::string_view Bytes)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        Out += '=';
        Out += Hex[b >> 4];
        Out += Hex[b & 15];
    }
    return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);

    const std::string Converted = Koi8ToWin1251(In);
    OSTREL_REQUIRE(Converted.size() == In.size());

    // Raw text: decoded or handed back unchanged, and never longer than a conversion of all of it.
    const std::string Header = DecodeHeaderText(In);
    OSTREL_REQUIRE(Header == In || Header.size() <= In.size());

    // The input as the payload of a word, as a server might send it, padding and all.
    DecodeHeaderText("=?koi8-r?B?" + std::string(In) + "?=");
    DecodeHeaderText("=?KOI8-R?q?" + std::string(In) + "?=");

    // The input's bytes encoded properly: the very bytes come back, converted.
    const std::string Expected = Koi8ToWin1251(In);
    OSTREL_REQUIRE(DecodeHeaderText("=?koi8-r?B?" + Base64(In) + "?=") == Expected);
    OSTREL_REQUIRE(DecodeHeaderText("=?koi8-r?Q?" + QEncoded(In) + "?=") == Expected);
    // The same through the header parser's own base64, for the sets it unpacks itself.
    OSTREL_REQUIRE(DecodeEncodedWords("=?windows-1251?B?" + Base64(In) + "?=") == In);
    OSTREL_REQUIRE(DecodeEncodedWords("=?iso-8859-1?Q?" + QEncoded(In) + "?=") == In);
    return 0;
}

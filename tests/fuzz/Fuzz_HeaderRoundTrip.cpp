// The promise the message store rests on: whatever a record holds, WriteHeaderBlock writes it so that
// ParseHeaderBlock gives every field back byte for byte. Checked twice per input: on the record the
// parser makes of the input, and on a record whose fields are taken straight from the input bytes
// (control bytes, quotes, "=?", blanks at the ends: anything a server could put there).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "FuzzSupport.h"
#include "Unit_Headers.h"
#include "Unit_MessageStore.h"
#include "Unit_SubjectText.h"

using namespace ostrel;

namespace {

void CheckLines(std::string_view Block)
{
    OSTREL_REQUIRE(Block.size() >= 5 && Block.substr(Block.size() - 5) == "\r\n.\r\n");
    std::size_t Start = 0;
    while (Start < Block.size()) {
        const std::size_t End = Block.find("\r\n", Start);
        OSTREL_REQUIRE(End != std::string_view::npos);
        // RFC 5322's hard limit of 998 bytes a line; servers and clients cut longer ones.
        OSTREL_REQUIRE(End - Start <= 998);
        // A bare CR or LF inside a line would be a line end to the parser.
        const std::string_view Line = Block.substr(Start, End - Start);
        OSTREL_REQUIRE(Line.find_first_of("\r\n") == std::string_view::npos);
        Start = End + 2;
    }
}

void CheckRoundTrip(const TMyMessage& Msg)
{
    const std::string Block = WriteHeaderBlock(Msg);
    CheckLines(Block);
    TMyMessage Back = Msg;
    const unsigned Hits = ParseHeaderBlock(Block, Back, WrittenBlockLimits);
    OSTREL_REQUIRE(Hits == HeaderWithinLimits);
    OSTREL_REQUIRE(Back.From == Msg.From);
    OSTREL_REQUIRE(Back.Sender == Msg.Sender);
    OSTREL_REQUIRE(Back.ReplyTo == Msg.ReplyTo);
    OSTREL_REQUIRE(Back.Recipients == Msg.Recipients);
    OSTREL_REQUIRE(Back.CCList == Msg.CCList);
    OSTREL_REQUIRE(Back.Subject == Msg.Subject);
    OSTREL_REQUIRE(Back.Organization == Msg.Organization);
    OSTREL_REQUIRE(WriteHeaderBlock(Back) == Block);

    // And the same record through the store, the way it comes back after a restart.
    TMessageList Lists[3], Stored[3];
    Lists[1].push_back(std::make_unique<TMyMessage>(Msg));
    Lists[1].back()->SubjectText = MakeSubjectText(Msg.Subject);
    // What tells wanted mail is not the store's: the facts file keeps the Message-ID, and the rest is
    // read only on arrival.
    Lists[1].back()->MessageId.clear();
    Lists[1].back()->Cites.clear();
    Lists[1].back()->AuthResults.clear();
    Lists[1].back()->ListId.clear();
    OSTREL_REQUIRE(DecodeMessageStore(EncodeMessageStore(Lists[0], Lists[1], Lists[2]), Stored[0], Stored[1], Stored[2]));
    OSTREL_REQUIRE(Stored[0].empty() && Stored[1].size() == 1 && Stored[2].empty());
    OSTREL_REQUIRE(*Stored[1][0] == *Lists[1][0]);
}

// Values of ordinary size, now and then stretched by repetition towards the parser's 64 KiB field
// limit, which the encoded form of a long value can pass even when the value itself does not.
std::string Value(FuzzedDataProvider& P)
{
    std::string V = P.ConsumeRandomLengthString(200);
    const unsigned Times = P.ConsumeIntegralInRange<unsigned>(0, 4095) == 0 ? P.ConsumeIntegralInRange<unsigned>(1, 2000) : 1;
    std::string Long;
    for (unsigned i = 0; i < Times && Long.size() < THeaderLimits{}.MaxFieldBytes; ++i)
        Long += V;
    // The parser never makes a longer value, so no record the program holds has one.
    Long.resize(std::min(Long.size(), THeaderLimits{}.MaxFieldBytes));
    return Long;
}

EmailAddressItem Address(FuzzedDataProvider& P)
{
    EmailAddressItem I;
    I.Name = Value(P);
    I.Address = Value(P);
    return I;
}

TEmailAddressList Addresses(FuzzedDataProvider& P)
{
    TEmailAddressList L(P.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& I : L)
        I = Address(P);
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMyMessage Parsed;
    ParseHeaderBlock(fuzz::Input(Data, Size), Parsed);
    CheckRoundTrip(Parsed);

    FuzzedDataProvider P(Data, Size);
    TMyMessage Made;
    Made.From = Address(P);
    if (P.ConsumeBool())
        Made.Sender = Address(P);
    Made.ReplyTo = Addresses(P);
    Made.Recipients = Addresses(P);
    Made.CCList = Addresses(P);
    Made.Subject = Value(P);
    Made.Organization = Value(P);
    CheckRoundTrip(Made);
    return 0;
}

// The header parser on whatever a server may send for "TOP n 0": the block, its address lists and its
// encoded words. Besides not crashing, the limits must hold and cutting must never change what is kept.
#include <algorithm>

#include "FuzzSupport.h"
#include "Unit_Headers.h"

using namespace ostrel;

namespace {

bool WithinField(const EmailAddressItem& I, std::size_t Max) noexcept
{
    return I.Name.size() <= Max && I.Address.size() <= Max;
}

bool WithinFields(const TEmailAddressList& L, std::size_t Max) noexcept
{
    return std::all_of(L.begin(), L.end(), [Max](const EmailAddressItem& I) { return WithinField(I, Max); });
}

void CheckBlock(std::string_view In, const THeaderLimits& Limits)
{
    TMyMessage Msg;
    Msg.UID = "uid";
    Msg.Size = 7;
    Msg.Account = "acct";
    Msg.SubjectText = "text";
    Msg.BccList = {{"b", "b@x"}};
    const unsigned Hits = ParseHeaderBlock(In, Msg, Limits);
    // What the parser does not own stays as the caller left it.
    OSTREL_REQUIRE(Msg.UID == "uid" && Msg.Size == 7 && Msg.Account == "acct" && Msg.SubjectText == "text");
    OSTREL_REQUIRE(Msg.BccList.size() == 1);
    OSTREL_REQUIRE(Msg.ReplyTo.size() <= Limits.MaxAddresses && Msg.Recipients.size() <= Limits.MaxAddresses &&
                   Msg.CCList.size() <= Limits.MaxAddresses);
    // Decoding only ever shrinks a value, so nothing kept can be longer than the field limit.
    const std::size_t Max = Limits.MaxFieldBytes;
    OSTREL_REQUIRE(Msg.Subject.size() <= Max && Msg.Organization.size() <= Max);
    OSTREL_REQUIRE(WithinField(Msg.From, Max) && WithinField(Msg.Sender, Max));
    OSTREL_REQUIRE(WithinFields(Msg.ReplyTo, Max) && WithinFields(Msg.Recipients, Max) && WithinFields(Msg.CCList, Max));
    if (Hits & HeaderBlockCut)
        OSTREL_REQUIRE(In.size() > Limits.MaxBlockBytes);
    if (Hits & HeaderAddressesCut)
        OSTREL_REQUIRE(Msg.ReplyTo.size() == Limits.MaxAddresses || Msg.Recipients.size() == Limits.MaxAddresses ||
                       Msg.CCList.size() == Limits.MaxAddresses);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);

    CheckBlock(In, THeaderLimits{});
    // Limits small enough that inputs of fuzzing size reach every cut.
    CheckBlock(In, THeaderLimits{.MaxBlockBytes = 200, .MaxFieldBytes = 24, .MaxAddresses = 2});

    // The address limit only drops entries from the end: the first ones are the same either way.
    bool Cut = false;
    const TEmailAddressList All = ParseAddressList(In, 100000, &Cut);
    OSTREL_REQUIRE(!Cut);
    for (const std::size_t Max : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        bool SomeCut = false;
        const TEmailAddressList Few = ParseAddressList(In, Max, &SomeCut);
        OSTREL_REQUIRE(Few.size() == std::min(Max, All.size()));
        OSTREL_REQUIRE(SomeCut == (All.size() > Max));
        OSTREL_REQUIRE(std::equal(Few.begin(), Few.end(), All.begin()));
    }

    const std::string Decoded = DecodeEncodedWords(In);
    OSTREL_REQUIRE(Decoded.size() <= In.size());
    return 0;
}

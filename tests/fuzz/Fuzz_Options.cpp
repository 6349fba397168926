// Data/Options.dat from memory: one packed record read from the first 44 bytes, whatever follows.
#include "FuzzSupport.h"
#include "Unit_OptionsFile.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    TOptionsRecord R;
    R.WindowWidth = -12345;
    const bool Read = DecodeOptions(In, R);
    OSTREL_REQUIRE(Read == (In.size() >= OptionsRecordBytes));
    if (!Read) {
        // A short file leaves the caller's record alone.
        OSTREL_REQUIRE(R.WindowWidth == -12345);
        return 0;
    }
    // Whatever the bytes, what reaches the window is in range.
    OSTREL_REQUIRE(R.SpamListPercent >= 0 && R.FriendsListPercent >= 0 && R.SpamListPercent + R.FriendsListPercent <= 100);
    OSTREL_REQUIRE(R.BlackListPeriod >= 0 && R.WindowState <= 2 && R.WindowWidth > 0 && R.WindowHeight > 0);
    const std::string Again = EncodeOptions(R);
    OSTREL_REQUIRE(Again.size() == OptionsRecordBytes);
    TOptionsRecord Back;
    OSTREL_REQUIRE(DecodeOptions(Again, Back) && Back == R);
    // Only the flags (any byte but 0 reads as true), the reserved tail and the fields put back to
    // their defaults may be written differently; a field is either read as stored or its default.
    static constexpr bool Flag[OptionsRecordBytes] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    const std::string Defaults = EncodeOptions({});
    for (std::size_t i = 0; i < OptionsRecordBytes; ++i)
        if (!Flag[i])
            OSTREL_REQUIRE(Again[i] == In[i] || Again[i] == Defaults[i]);
    return 0;
}

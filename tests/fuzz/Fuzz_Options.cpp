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
    const std::string Again = EncodeOptions(R);
    OSTREL_REQUIRE(Again.size() == OptionsRecordBytes);
    TOptionsRecord Back;
    OSTREL_REQUIRE(DecodeOptions(Again, Back) && Back == R);
    // Only the flags (any byte but 0 reads as true) and the reserved tail may be written differently.
    static constexpr bool Flag[OptionsRecordBytes] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    for (std::size_t i = 0; i < OptionsRecordBytes; ++i)
        if (!Flag[i])
            OSTREL_REQUIRE(Again[i] == In[i]);
    return 0;
}

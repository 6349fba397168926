// The 44-byte settings record.
#include <gtest/gtest.h>

#include <functional>

#include "TempDir.h"
#include "Unit_OptionsFile.h"

using namespace ostrel;
using test::Bytes;
using test::TempDir;

namespace {

// The default record, field by field at its offset.
const std::string DefaultBytes = Bytes(
    "\x6E\0\0\0"      //  0 OptionsMark 110
    "\x32\0\0\0"      //  4 SpamListPercent 50
    "\x23\0\0\0"      //  8 FriendsListPercent 35
    "\x01\x01\x01\x01" // 12 ShowHeadersPanel, TrayOnMinimize, CheckMailOnStart, LaunchMailClient
    "\0\0\0\0"        // 16 BlackListPeriod 0
    "\x01\x01\x01\x01" // 20 FromFully, ToFully, PlaySound, ShowWelcome
    "\0"              // 24 WindowState
    "\xC0\0\0\0"      // 25 WindowLeft 192
    "\x72\0\0\0"      // 29 WindowTop 114
    "\x20\x03\0\0"    // 33 WindowWidth 800
    "\x58\x02\0\0"    // 37 WindowHeight 600
    "\0\0\0");        // 41 reserved

}  // namespace

TEST(OptionsFile, ExactBytesAtTheirOffsets)
{
    // The literal is full of zero bytes, so its length is checked before it serves as the
    // reference for the encoder.
    ASSERT_EQ(DefaultBytes.size(), 44u);
    EXPECT_EQ(EncodeOptions({}), DefaultBytes);

    TOptionsRecord R;
    R.SpamListPercent = 10;
    R.TrayOnMinimize = false;
    R.BlackListPeriod = 365;
    R.PlaySound = false;
    R.WindowState = 2;
    R.WindowLeft = -5;
    // Four different bytes make a wrong byte order visible: the record must hold 04 03 02 01.
    R.WindowHeight = 0x01020304;
    std::string Expected = DefaultBytes;
    Expected[4] = 10;
    Expected[13] = 0;
    // 365 is 0x016D, stored low byte first as 6D 01 00 00.
    Expected.replace(16, 4, Bytes("\x6D\x01\0\0"));
    Expected[22] = 0;
    Expected[24] = 2;
    // -5 in two's complement is FB FF FF FF. The field starts at 25, right after the single
    // WindowState byte, so the record has no alignment padding.
    Expected.replace(25, 4, Bytes("\xFB\xFF\xFF\xFF"));
    Expected.replace(37, 4, Bytes("\x04\x03\x02\x01"));
    EXPECT_EQ(EncodeOptions(R), Expected);
    TOptionsRecord Back;
    ASSERT_TRUE(DecodeOptions(Expected, Back));
    EXPECT_EQ(Back, R);
}

TEST(OptionsFile, LoadingRules)
{
    std::string Custom = DefaultBytes;
    // 60 with the default 35 for friends makes 95, still within the whole, so this record loads
    // unchanged.
    Custom[4] = 60;
    std::string Foreign = Custom;
    Foreign[0] = 111;
    struct Row {
        const char* Name;
        // Only null or not null matters here; the file is always written as Options.dat.
        const char* File;  // nullptr: no file
        std::string Bytes;
        std::int32_t SpamPercent;  // after loading
        std::string OnDisk;        // right after loading
        // True when the rejected file must survive under another name, which makes two entries in
        // Data instead of one.
        bool KeptAside;
    };
    const Row Rows[] = {
        {"missing file: defaults written at once", nullptr, "", 50, DefaultBytes, false},
        {"valid file", "x", Custom, 60, Custom, false},
        {"longer file: first record", "x", Custom + "trailing", 60, Custom + "trailing", false},
        {"foreign mark: defaults", "x", Foreign, 50, DefaultBytes, true},
        {"short file: defaults", "x", Custom.substr(0, 43), 50, DefaultBytes, true},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TempDir D;
        std::filesystem::create_directories(D / "Data");
        if (r.File)
            TempDir::Write(D / "Data/Options.dat", r.Bytes);
        TSharedState S;
        S.DataDir = D.Path();
        LoadOptions(S);
        EXPECT_EQ(S.OptionsRecord.SpamListPercent, r.SpamPercent);
        // Checked before SaveOptions, because loading by itself must write the defaults for a
        // missing or rejected file and leave an accepted one untouched, trailing bytes included.
        EXPECT_EQ(TempDir::Read(D / "Data/Options.dat"), r.OnDisk);
        EXPECT_EQ(D.List("Data").size(), r.KeptAside ? 2u : 1u);
        SaveOptions(S);
        EXPECT_EQ(TempDir::Read(D / "Data/Options.dat").size(), 44u);  // a longer file shrinks
    }
}

// A bad value does not reject the record: decoding still succeeds and puts defaults in place of
// the fields concerned.
TEST(OptionsFile, ValuesOutOfRangeFallBackFieldByField)
{
    const TOptionsRecord D;
    struct Row {
        const char* Name;
        // std::function is needed because most of these lambdas capture Keep, which a plain
        // function pointer cannot hold.
        std::function<void(TOptionsRecord&)> Stored;    // written as is
        std::function<void(TOptionsRecord&)> Expected;  // the defaults with this applied
    };
    // Valid values that differ from the defaults. Rows with a bad field set these too and expect
    // them back, which shows that the fallback does not reset the whole record. Negative window
    // positions are valid.
    const auto Keep = [](TOptionsRecord& R) { R.WindowLeft = -1200; R.WindowTop = -3; R.PlaySound = false; };
    // Some fields are judged together. 70 and 40 are each within 100 but add up to 110, so both
    // return to 50 and 35, while 0 and 100 add up to exactly 100 and stay. A width of 0 also
    // discards the good height of 480, giving 800 by 600.
    const Row Rows[] = {
        {"negative spam height", [&](auto& R) { Keep(R); R.SpamListPercent = -1; }, Keep},
        {"friends past 100", [&](auto& R) { Keep(R); R.FriendsListPercent = 101; }, Keep},
        {"both within but more than the whole", [&](auto& R) { Keep(R); R.SpamListPercent = 70; R.FriendsListPercent = 40; }, Keep},
        {"edges stay", [](auto& R) { R.SpamListPercent = 0; R.FriendsListPercent = 100; },
         [](auto& R) { R.SpamListPercent = 0; R.FriendsListPercent = 100; }},
        {"negative period", [&](auto& R) { Keep(R); R.BlackListPeriod = -30; }, Keep},
        {"a period of another version stays", [](auto& R) { R.BlackListPeriod = 90; }, [](auto& R) { R.BlackListPeriod = 90; }},
        {"unknown window state", [&](auto& R) { Keep(R); R.WindowState = 7; }, Keep},
        {"window of no width", [&](auto& R) { Keep(R); R.WindowWidth = 0; R.WindowHeight = 480; }, Keep},
        {"window of negative height", [&](auto& R) { Keep(R); R.WindowHeight = -600; }, Keep},
    };
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.Name);
        TOptionsRecord Stored = D, Expected = D, Read;
        r.Stored(Stored);
        r.Expected(Expected);
        // The encoder writes out-of-range values unchanged, so the correction seen in Read comes
        // from DecodeOptions.
        ASSERT_TRUE(DecodeOptions(EncodeOptions(Stored), Read));
        EXPECT_EQ(Read, Expected);
    }
}

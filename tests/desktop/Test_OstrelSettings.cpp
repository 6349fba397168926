// Ostrel's own settings file: defaults, the round trip, values out of range, keys it does not know,
// and a file it cannot read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "Unit_OstrelSettings.h"
#include "Unit_StartStop.h"

using namespace ostrel;
using namespace ostrel::test;

TEST(OstrelSettings, DefaultsRoundTripAndRanges)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), TOstrelSettings{});
    EXPECT_FALSE(std::filesystem::exists(OstrelSettingsPath(Dir))) << "reading writes nothing";

    TOstrelSettings S;
    S.Bin = {false, 7, 2048};
    S.CheckMinutes = 15;
    S.Notify = false;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
    struct stat St;
    ASSERT_EQ(::stat(OstrelSettingsPath(Dir).c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    // Only the file is left behind, no scratch folder.
    std::size_t Entries = 0;
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir + "Data"))
        ++Entries;
    EXPECT_EQ(Entries, 1u);

    const struct {
        const char* Text;
        TBinSettings Expected;
    } Cases[] = {
        {"[RecycleBin]\nEnabled=false\nKeepDays=0\nMaxMegabytes=-5\n", {false, 30, 500}},
        {"[RecycleBin]\nEnabled=maybe\nKeepDays=3651\nMaxMegabytes=1048577\n", {true, 30, 500}},
        {"[RecycleBin]\nEnabled=1\nKeepDays=3650\nMaxMegabytes=1\n", {true, 3650, 1}},
        {"[RecycleBin]\nKeepDays=twelve\n", {true, 30, 500}},
    };
    const struct {
        const char* Text;
        int Minutes;
        bool Notify;
    } Checks[] = {
        {"[Checks]\nEveryMinutes=1440\nNotify=false\n", 1440, false},
        {"[Checks]\nEveryMinutes=1441\nNotify=true\n", 0, true},
        {"[Checks]\nEveryMinutes=-1\nNotify=yes please\n", 0, true},
    };
    for (const auto& C : Checks) {
        std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc) << C.Text;
        const TOstrelSettings L = LoadOstrelSettings(Dir, 46000);
        EXPECT_EQ(L.CheckMinutes, C.Minutes) << C.Text;
        EXPECT_EQ(L.Notify, C.Notify) << C.Text;
    }
    for (const auto& C : Cases) {
        std::ofstream(OstrelSettingsPath(Dir), std::ios::trunc) << C.Text;
        EXPECT_EQ(LoadOstrelSettings(Dir, 46000).Bin, C.Expected) << C.Text;
    }
}

TEST(OstrelSettings, KeysOfLaterVersionsSurviveASave)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    std::ofstream(OstrelSettingsPath(Dir)) << "[Future]\nFeature=on\n[RecycleBin]\nKeepDays=9\n";
    TOstrelSettings S = LoadOstrelSettings(Dir, 46000);
    EXPECT_EQ(S.Bin.KeepDays, 9);
    S.Bin.MaxMegabytes = 42;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    const std::string Text = TempDir::Read(OstrelSettingsPath(Dir));
    EXPECT_NE(Text.find("Feature=on"), std::string::npos);
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
}

TEST(OstrelSettings, AnUnwritableFolderFailsAndKeepsTheOldFile)
{
    TempDir D;
    const std::string Dir = ChooseDataDir(D.Path(), "");
    TOstrelSettings S;
    S.Bin.KeepDays = 5;
    ASSERT_TRUE(SaveOstrelSettings(Dir, S));
    EXPECT_FALSE(SaveOstrelSettings(D.Path() + "missing/", S));
    EXPECT_EQ(LoadOstrelSettings(Dir, 46000), S);
}

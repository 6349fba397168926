// The program's settings and window geometry, with their defaults.
#pragma once

#include <cstdint>

namespace ostrel {

// A stored record whose mark differs from this is replaced by the defaults.
inline constexpr std::int32_t OptionsMarkValue = 110;

struct TOptionsRecord {
    std::int32_t OptionsMark = OptionsMarkValue;
    // Heights of the spam and friends views, percent of the three views' total height.
    std::int32_t SpamListPercent = 50;
    std::int32_t FriendsListPercent = 35;
    bool ShowHeadersPanel = true;
    bool TrayOnMinimize = true;
    bool CheckMailOnStart = true;
    bool LaunchMailClient = true;
    // Days a black-list address stays after its last match; 0 keeps it for ever.
    std::int32_t BlackListPeriod = 0;
    bool FromFully = true;
    bool ToFully = true;
    bool PlaySound = true;
    bool ShowWelcome = true;
    // 0 normal, 1 minimised, 2 maximised.
    std::uint8_t WindowState = 0;
    std::int32_t WindowLeft = 192;
    std::int32_t WindowTop = 114;
    std::int32_t WindowWidth = 800;
    std::int32_t WindowHeight = 600;
    bool operator==(const TOptionsRecord&) const = default;
};

}  // namespace ostrel

// The clock that stamps rule items (LastSeen) and decides the pruning of old black-list addresses.
// It follows the system's local time unless a test has set it.
#pragma once

#include <atomic>
#include <limits>

namespace ostrel {

class TClock {
public:
    // The current local date and time as a day count (see Unit_DateTime.h). Safe on any thread.
    double Now() const noexcept;
    // Stops the clock at At until Release; for tests.
    void Set(double At) noexcept { Fixed.store(At); }
    void Release() noexcept { Fixed.store(std::numeric_limits<double>::quiet_NaN()); }

private:
    std::atomic<double> Fixed{std::numeric_limits<double>::quiet_NaN()};
};

}  // namespace ostrel

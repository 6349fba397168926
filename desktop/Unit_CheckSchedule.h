// When a background check is due. Pure: the caller gives the time (a monotonic millisecond count) and
// what the program is doing, so the rules are tested without a clock that runs.
//
// A check is due an interval after the last run ended, whoever started that run (a check, F2 or the
// check at start), and at the first tick for which nothing holds it back. A tick is passed over while a
// run is going, while a modal window is open (the options dialog, a message box) and while the machine
// has no connection; the check then stays due and goes ahead at the first tick that allows it.
#pragma once

#include <cstdint>

namespace ostrel {

enum class TCheckDecision { Off, NotYet, Run, SkipRunning, SkipModal, SkipOffline };

class TCheckSchedule {
public:
    // 0 switches the checks off; otherwise minutes, 1 .. 1440. Counts from Now.
    void SetInterval(int Minutes, std::int64_t NowMs);
    int Interval() const { return Minutes; }
    // What a tick at NowMs should do. Connected is asked only when a check is otherwise due.
    template <class TConnected>
    TCheckDecision Tick(std::int64_t NowMs, bool RunGoing, bool ModalOpen, TConnected Connected) const
    {
        if (Minutes == 0)
            return TCheckDecision::Off;
        if (NowMs - LastEndMs < std::int64_t(Minutes) * 60000)
            return TCheckDecision::NotYet;
        if (RunGoing)
            return TCheckDecision::SkipRunning;
        if (ModalOpen)
            return TCheckDecision::SkipModal;
        if (!Connected())
            return TCheckDecision::SkipOffline;
        return TCheckDecision::Run;
    }
    // Any run ended (or, for a check that starts now, is deemed to have): the next is an interval on.
    void RunEnded(std::int64_t NowMs) { LastEndMs = NowMs; }

private:
    int Minutes = 0;
    std::int64_t LastEndMs = 0;
};

}  // namespace ostrel

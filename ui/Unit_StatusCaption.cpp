#include <QCoreApplication>

#include "Unit_Rounding.h"
#include "Unit_Status.h"

namespace ostrel {

namespace {

std::string TwoDigits(std::int64_t N)
{
    // Padded in place: GCC 12 warns falsely (-Wrestrict) on "0" + std::to_string(N).
    std::string Text = std::to_string(N);
    if (N < 10)
        Text.insert(Text.begin(), '0');
    return Text;
}

}  // namespace

std::string ElapsedTime(std::uint32_t Now, std::uint32_t Start)
{
    // Unsigned subtraction: a tick count that wrapped past 2^32 during the run still gives the time
    // that passed, as long as the run is shorter than 49 days.
    const std::uint32_t Ms = Now - Start;
    const std::int64_t Seconds = RoundHalfEven(Ms / 1000.0);
    const std::int64_t H = Seconds / 3600;
    const std::int64_t M = (Seconds - 3600 * H) / 60;
    const std::int64_t Sec = Seconds - 3600 * H - 60 * M;
    return TwoDigits(H) + ":" + TwoDigits(M) + ":" + TwoDigits(Sec);
}

QString ElapsedCaption(std::uint32_t Now, std::uint32_t Start)
{
    // The window's own context: the caption is the status window's.
    return QCoreApplication::translate("ostrel::TFormStatus", "Synchronization - %1")
        .arg(QString::fromLatin1(ElapsedTime(Now, Start)));
}

}  // namespace ostrel

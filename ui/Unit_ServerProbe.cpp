#include "Unit_ServerProbe.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

namespace ostrel {

TServerOffer ProbeServerWaiting(const std::string& Host, int Port)
{
    TPop3Options Options;
    Options.ConnectTimeoutMs = 5000;
    Options.ReadTimeoutMs = 5000;
    std::atomic<bool> Done{false};
    TServerOffer Offer = TServerOffer::Unreachable;
    // The sockets are made, used and closed on the probe's own thread, which needs no event loop.
    std::thread Probe([&] {
        const std::atomic<bool> NotCanceled{false};
        auto Transport = MakeSocketTransport(Options, &NotCanceled);
        Offer = ProbeServer(*Transport, Options, Host, Port);
        Done = true;
    });
    QEventLoop Wait;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Wait, [&] {
        if (Done)
            Wait.quit();
    });
    Poll.start(50);
    if (!Done)
        Wait.exec(QEventLoop::ExcludeUserInputEvents);
    Probe.join();
    return Offer;
}

}  // namespace ostrel

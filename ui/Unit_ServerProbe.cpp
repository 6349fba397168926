#include "Unit_ServerProbe.h"

#include <QCoreApplication>

#include <atomic>

#include "Unit_WaitFor.h"

namespace ostrel {

TServerOffer ProbeServerWaiting(const std::string& Host, int Port, TProtocol Protocol, QWidget* Parent)
{
    TPop3Options Options;
    Options.ConnectTimeoutMs = 5000;
    Options.ReadTimeoutMs = 5000;
    TServerOffer Offer = TServerOffer::Unreachable;
    // The sockets are made, used and closed on the probe's own thread, which needs no event loop.
    WaitFor([&] {
        const std::atomic<bool> NotCanceled{false};
        auto Transport = MakeSocketTransport(Options, &NotCanceled);
        Offer = Protocol == TProtocol::Imap ? ProbeImapServer(*Transport, Options, Host, Port)
                                            : ProbeServer(*Transport, Options, Host, Port);
    }, Parent, QCoreApplication::translate("ServerProbe", "Checking %1\u2026")
                   .arg(QString::fromLatin1(Host.data(), static_cast<qsizetype>(Host.size()))));
    return Offer;
}

}  // namespace ostrel

/*
 * Takes the answer of Qt's network information when it has one, and otherwise scans the
 * interfaces.
 */
#include "Unit_Connection.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace ostrel {

bool MachineIsConnected()
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (const auto* Info = QNetworkInformation::instance()) {
            const auto R = Info->reachability();
            // A reachability of Local or Disconnected counts as not connected. Unknown decides
            // nothing, so the scan below does.
            if (R != QNetworkInformation::Reachability::Unknown)
                return R == QNetworkInformation::Reachability::Online || R == QNetworkInformation::Reachability::Site;
        }
    }
    for (const QNetworkInterface& I : QNetworkInterface::allInterfaces()) {
        const auto F = I.flags();
        // Up says only that the interface is enabled; running says that it is operational as well.
        if (!(F & QNetworkInterface::IsUp) || !(F & QNetworkInterface::IsRunning) || (F & QNetworkInterface::IsLoopBack))
            continue;
        if (!I.addressEntries().isEmpty())
            return true;
    }
    return false;
}

}  // namespace ostrel

// Whether the machine is connected, answered at once: the first timer tick starts a run only then.
#pragma once

namespace ostrel {

// Qt's network-information back end where one loads; otherwise whether some interface other than
// loopback is up and has an address.
bool MachineIsConnected();

}  // namespace ostrel

// What the tool remembers of the adapter ports that STEP 5's ports were
// assigned to. The adapter's Windows driver hands out device names such as
// "\Device\VCP0" in the order its devices start, so the name behind one
// adapter port may change after a reboot or a replug; the port's key below
// the adapter bus and its instance do not. Remembering both lets the tool
// notice when STEP 5's driver file still names a port's old device name.
#pragma once

#include <string>
#include <vector>

#include "inventory/PortLists.h"

/// One STEP 5 port's remembered assignment; empty when there is none.
struct SRememberedPort {
    std::string strDeviceKey;   ///< the adapter port's device key below the bus
    std::string strInstance;    ///< its instance key, e.g. "0000"
    std::string strDeviceName;  ///< the device name written into the driver file for it

    bool IsSet() const { return !strDeviceKey.empty(); }
    bool operator==(const SRememberedPort& other) const {
        return strDeviceKey == other.strDeviceKey && strInstance == other.strInstance &&
               strDeviceName == other.strDeviceName;
    }
};

/// A STEP 5 port whose remembered adapter port is there under another
/// device name than the one the driver file still holds for it.
struct SPortMove {
    int nPort = 0;                  ///< 0 to 3 for COM 1 to COM 4
    std::string strFriendlyName;    ///< the adapter port's friendly name
    std::u16string strDisplayName;  ///< the adapter port as the lists show it
    std::string strOldDeviceName;   ///< in the driver file, and remembered
    std::string strNewDeviceName;   ///< the adapter port's device name now

    bool operator==(const SPortMove& other) const {
        return nPort == other.nPort && strFriendlyName == other.strFriendlyName &&
               strDisplayName == other.strDisplayName && strOldDeviceName == other.strOldDeviceName &&
               strNewDeviceName == other.strNewDeviceName;
    }
};

/// The adapter port of the list with the remembered identity that the
/// lists offer (it has a port name and a matched device name), or null.
const SVirtualCommList* FindRememberedPort(const CPortList<SVirtualCommList>& adapterPorts,
                                           const SRememberedPort& remembered);

/// The moved ports: those whose driver-file slot equals the remembered device
/// name while the remembered adapter port is present under another one.
std::vector<SPortMove> FindPortMoves(const SRememberedPort (&remembered)[4], const std::string (&slots)[4],
                                     const CPortList<SVirtualCommList>& adapterPorts);

/// What to remember once the driver file holds `written`: a port written
/// with an adapter port's device name remembers that port; a port written
/// with its default name forgets; any other port (an unknown or missing
/// device kept as it was) keeps what it remembered.
void RememberWrittenPorts(SRememberedPort (&remembered)[4], const std::string (&written)[4],
                          const std::string (&defaults)[4], const CPortList<SVirtualCommList>& adapterPorts);

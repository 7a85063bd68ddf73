/*
 * Matches remembered STEP 5 port assignments against the adapter list by device key and instance,
 * not by device name. FindRememberedPort does the lookup; FindPortMoves uses it to report the
 * slots whose remembered port now has another name; RememberWrittenPorts updates the four entries
 * after a write. All three take the list as given and consider only offered records.
 */
#include "inventory/PortMemory.h"

#include "strings/AnsiText.h"

const SVirtualCommList* FindRememberedPort(const CPortList<SVirtualCommList>& adapterPorts,
                                           const SRememberedPort& remembered) {
    // Without this check, an empty entry could match an offered record whose key and instance are
    // also empty.
    if (!remembered.IsSet()) return nullptr;
    for (int i = 0; i < adapterPorts.GetCount(); ++i) {
        const SVirtualCommList& port = adapterPorts.ElementAt(i);
        if (IsOfferedPort(port) && TextEquals(port.strDeviceKey, remembered.strDeviceKey) &&
            TextEquals(port.strInstance, remembered.strInstance))
            return &port;
    }
    return nullptr;
}

std::vector<SPortMove> FindPortMoves(const SRememberedPort (&remembered)[4], const std::string (&slots)[4],
                                     const CPortList<SVirtualCommList>& adapterPorts) {
    std::vector<SPortMove> moves;
    for (int nPort = 0; nPort < 4; ++nPort) {
        const SRememberedPort& entry = remembered[nPort];
        // Only what the tool itself wrote counts: a slot changed since, by
        // hand or by another tool, is left as the lists show it.
        if (!entry.IsSet() || !TextEquals(slots[nPort], entry.strDeviceName)) continue;
        const SVirtualCommList* pPort = FindRememberedPort(adapterPorts, entry);
        // The same name means nothing moved; e.g. remembered "\Device\VCP0" and the port now
        // "\Device\VCP1" gives a move from VCP0 to VCP1.
        if (pPort == nullptr || TextEquals(pPort->strDeviceName, entry.strDeviceName)) continue;
        SPortMove move;
        move.nPort = nPort;
        move.strFriendlyName = pPort->strFriendlyName;
        move.strDisplayName = PortDisplayName(*pPort);
        move.strOldDeviceName = entry.strDeviceName;
        move.strNewDeviceName = pPort->strDeviceName;
        moves.push_back(move);
    }
    return moves;
}

void RememberWrittenPorts(SRememberedPort (&remembered)[4], const std::string (&written)[4],
                          const std::string (&defaults)[4], const CPortList<SVirtualCommList>& adapterPorts) {
    for (int nPort = 0; nPort < 4; ++nPort) {
        // Defaults are compared first, so a port written with its default name forgets, even when
        // an adapter port has that same device name.
        if (TextEquals(written[nPort], defaults[nPort])) {
            remembered[nPort] = SRememberedPort();
        } else if (const SVirtualCommList* pPort = FindOfferedPort(adapterPorts, written[nPort])) {
            remembered[nPort].strDeviceKey = pPort->strDeviceKey;
            remembered[nPort].strInstance = pPort->strInstance;
            remembered[nPort].strDeviceName = written[nPort];
        }
    }
}

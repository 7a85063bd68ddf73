// Builds the serial port inventory (inventory/PortLists.h) from the registry
// below HKEY_LOCAL_MACHINE, read through the installed registry reader. The
// build reports nothing: the caller judges it by the counts of the two lists.
#pragma once

#include <string>
#include <vector>

#include "inventory/PortLists.h"

/// The build: reads the serial-port map, the adapter bus and the two
/// single-device paths, gives every adapter port the NT device name of the
/// first serial port with its port name, and drops the adapter ports that no
/// serial port names (an adapter bus port also those that only one of the
/// PC's own serial ports names). Runs on the lists as they are; clears nothing.
void EnumerateCommPorts();

/// The build of EnumerateCommPorts into the given lists, which it does not
/// clear, leaving the process-wide ones alone: for a look at the inventory
/// that must not change the one in use.
void BuildCommPortLists(CPortList<SSerialCommList>& serialComm, CPortList<SVirtualCommList>& virtualComm);

/// The devices of the adapter bus that are plugged in, as Windows lists them
/// below the bus driver's service key (SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum:
/// Count, then 0, 1, ...).
struct SPresentDevices {
    bool bListed = false;                  ///< the list exists; without it, no key is known absent
    std::vector<std::string> arInstances;  ///< instance paths, e.g. "FTDIBUS\VID_0403+PID_6001+A1\0000"

    /// Whether a bus key is left out: the list exists and does not hold the
    /// key's instance that the bus reader reads.
    bool LeavesOut(const std::string& strDeviceKey) const;
};

/// Reads the list of the adapter bus's present devices. An entry that cannot
/// be read counts as no device: its key is then not offered.
SPresentDevices ReadPresentBusDevices();

/// Results of RebuildCommPorts.
enum {
    kRebuildChanged = 0,     ///< the lists now hold the new inventory, which differs from the old
    kRebuildUnchanged = 1,   ///< the new inventory equals the old one; the lists hold it
    kRebuildIncomplete = 2,  ///< an adapter device was found half entered; the old lists stay
                             ///< (never when the incomplete read is to be taken)
};

/// Builds the inventory again, the same way EnumerateCommPorts does, into
/// empty lists. While a device is being installed, its entries below the
/// adapter bus appear one after the other: a device there without the
/// friendly name or the port name of its first instance makes the read
/// incomplete (unless the serial-port map does not list its port name: an
/// absent port is dropped anyway), and then the lists keep what they held before, unless
/// `bTakeIncomplete` is set: then the read is taken as the start takes it,
/// the incomplete devices left out. The caller's last try sets it, because
/// the bus also keeps keys that stay half written for good (an adapter
/// removed while it was entered, a driver install that stopped), and these
/// must not keep every later change out of the lists. Out of memory also
/// leaves the old lists in place before it is raised again.
int RebuildCommPorts(bool bTakeIncomplete);

/// Whether an NT device name is one of the PC's own serial ports:
/// "\Device\Serial" and a number, as the system's serial port driver names
/// them (letter case aside). A port of the adapter bus never has such a name,
/// so a bus key is never matched to one.
bool IsOwnSerialDevice(const std::string& strDeviceName);

/// The port name within a friendly name: the text after the first "(" up to
/// the first ")", empty when there is no ")" after the "(". Without "(" it is
/// the text before the first ")". A byte of a double-byte character of the
/// ANSI code page never counts as a parenthesis.
std::string PortNameFromFriendlyName(const std::string& strFriendlyName);

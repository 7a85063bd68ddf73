// For tests: the process-wide values (the two port lists, the three driver
// paths, the four port assignments) put back as they are when the process
// starts, so that each case starts afresh. Every test that touches them calls
// ResetProcessState, from its fixture's SetUp (and TearDown where it leaves
// them filled).
#pragma once

/// Empties the two port lists, the three driver paths and the four port
/// assignments.
void ResetProcessState();

// The product writes each value in one place only, and never empties the lists
// or the paths; these two hooks do, for ResetProcessState alone. Each is
// defined beside the storage it empties, which is private to its file, and
// declared here only: no product header offers them.

/// Empties g_arSerialComm and g_arVirtualComm (defined in inventory/CommEnum.cpp).
void ClearProcessPortLists();
/// Empties the three driver paths (defined in driverfile/DriverPaths.cpp).
void ClearDriverPaths();

// The three readers of the inventory build, each run on its own on the
// process-wide lists so that the inventory tests can check one source of
// ports at a time. Defined in inventory/CommEnum.cpp, declared here only.

/// Appends one serial port record for each string value of
/// HARDWARE\DEVICEMAP\SERIALCOMM, in the registry's order, up to the first
/// value that cannot be read.
void ReadSerialCommMap();

/// Appends one adapter port record for each device key below
/// SYSTEM\CurrentControlSet\Enum\FTDIBUS, with the friendly name and port
/// name of the device's first instance, "0000". Where Windows lists the
/// devices that the bus's driver runs now
/// (SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum), a key whose first
/// instance is not listed there is left out: its adapter is unplugged.
void ReadFtdiBusPorts();

/// Reads one single-device path, SYSTEM\CurrentControlSet\Enum followed
/// directly by pszKeySuffix, and its instance subkey pszInstance; when that
/// has a friendly name, stores one adapter port record at the end, with
/// pszDeviceKey as its device key and the port name cut out of the friendly
/// name. Null arguments raise CInvalidArgException.
void ReadEnumPort(const char* pszKeySuffix, const char* pszInstance, const char* pszDeviceKey);

// For tests: the parts of the inventory build (inventory/CommEnum.h) that the
// inventory tests check one at a time: the three readers, each run on its own
// on the process-wide lists.
// Defined in inventory/CommEnum.cpp, declared here only, so that no product
// header offers them.
#pragma once

#include <string>

/// Appends one serial port record for each string value of
/// HARDWARE\DEVICEMAP\SERIALCOMM, in the registry's order, up to the first
/// value that cannot be read.
void ReadSerialCommMap();

/// Appends one adapter port record for each device key below
/// SYSTEM\CurrentControlSet\Enum\FTDIBUS, with the port name of the
/// device's first instance, "0000", and its friendly name only when the
/// serial port list (read before) names that port: a present port gets both
/// names or neither, an absent one only its port name. Where Windows lists
/// the devices that the bus's driver runs now
/// (SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum), a key whose first
/// instance is not listed there is left out unread: its adapter is unplugged.
void ReadFtdiBusPorts();

/// Reads one single-device path, SYSTEM\CurrentControlSet\Enum followed
/// directly by pszKeySuffix, and its instance subkey pszInstance; when that
/// has a friendly name, stores one adapter port record at the end, with
/// pszDeviceKey as its device key and the port name cut out of the friendly
/// name. Null arguments raise CInvalidArgException.
void ReadEnumPort(const char* pszKeySuffix, const char* pszInstance, const char* pszDeviceKey);

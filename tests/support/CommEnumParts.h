// For tests: the parts of the inventory build (inventory/CommEnum.h) that the
// inventory tests check one at a time: the three readers, each run on its own
// on the process-wide lists, and the two rules that match and name the ports.
// Defined in inventory/CommEnum.cpp, declared here only, so that no product
// header offers them.
#pragma once

#include <string>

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

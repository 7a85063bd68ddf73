// What was assigned to STEP 5's ports, kept machine-wide beside the driver
// file it describes: for each of COM 1 to COM 4 that OK gave an adapter
// port, the port's identity and the device name written for it (see
// inventory/PortMemory.h). Three values a port, below HKEY_LOCAL_MACHINE at
// the settings key's path, e.g. "Com1AdapterDeviceKey",
// "Com1AdapterInstance" and "Com1AdapterDeviceName".
#pragma once

#include <string>

#include "inventory/PortMemory.h"

/// Reads what is remembered for the four ports. A port whose three values
/// are not all there, as text, remembers nothing.
void ReadRememberedPorts(const std::string& strKeyPath, SRememberedPort (&remembered)[4]);

/// Stores the four ports' entries: a port that remembers a port gets its
/// three values, one that remembers nothing loses them. Nothing else in the
/// registry changes. False when any value could not be written or deleted.
bool WriteRememberedPorts(const std::string& strKeyPath, const SRememberedPort (&remembered)[4]);

// The registry as the Windows tests seed it, in the test's own Wine prefix:
// the serial-port map and the adapter's entries below HKEY_LOCAL_MACHINE,
// and the values of any other key, such as the settings key. The dialog, the
// inventory and the end-to-end tests all seed through here. Each function
// names the key and the system's reason when it fails.
//
// HARDWARE is volatile, as on Windows: keys below HKLM\HARDWARE are made
// volatile, and what is written there lasts only as long as the prefix's
// wineserver. Wine puts its own "\Device\Serial0" = COM1 into the
// serial-port map at start. Keys under SYSTEM\CurrentControlSet\Enum persist.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace regseed {

extern const char* const kSerialCommKey;  ///< HKLM: the serial-port map
extern const char* const kFtdiBusKey;     ///< HKLM: the adapter bus
extern const char* const kEnumKey;        ///< HKLM: the enumerators, parent of both single-device paths
extern const char* const kBusPresentKey;  ///< HKLM: the devices that the adapter bus's driver runs now

/// One port of the adapter, as its driver enters it below the adapter bus.
struct SAdapterPort {
    std::string strDeviceKey;
    std::string strFriendlyName;
    std::string strPortName;
};

/// Makes the key, with its parents, unless it exists.
::testing::AssertionResult CreateRegistryKey(HKEY hRoot, const std::string& strKey);
/// Stores a value of any type and length, making its key first.
::testing::AssertionResult SetRegistryValue(HKEY hRoot, const std::string& strKey, const std::string& strName,
                                            DWORD dwType, const void* pData, DWORD cbData);
/// Stores a REG_SZ value with its terminating zero.
::testing::AssertionResult SetRegistryString(HKEY hRoot, const std::string& strKey,
                                             const std::string& strName, const std::string& strText);
/// Stores a REG_SZ value whose name and text are UTF-16, with its terminating zero.
::testing::AssertionResult SetRegistryStringWide(HKEY hRoot, const std::string& strKey,
                                                 const std::wstring& strName, const std::wstring& strText);
/// Deletes a value; a missing key or value counts as deleted.
::testing::AssertionResult DeleteRegistryValue(HKEY hRoot, const std::string& strKey,
                                               const std::string& strName);
/// Reads a value's data and type; false when the key or the value is missing.
bool ReadRegistryValue(HKEY hRoot, const std::string& strKey, const std::string& strName,
                       std::vector<BYTE>& data, DWORD* pdwType = nullptr);
/// A value's text up to its first zero; `strMissing` when there is none.
std::string ReadRegistryText(HKEY hRoot, const std::string& strKey, const std::string& strName,
                             const std::string& strMissing = "<none>");
/// Deletes a key with everything below it; a missing key counts as deleted.
::testing::AssertionResult DeleteRegistryTree(HKEY hRoot, const std::string& strKey);

/// Empties the serial-port map, Wine's own value included.
::testing::AssertionResult ClearSerialCommMap();
/// The serial-port map names the port strPortName as the NT device strDeviceName.
::testing::AssertionResult AddSerialPort(const std::string& strDeviceName, const std::string& strPortName);
/// The serial-port map no longer names the device, as when its port is unplugged.
::testing::AssertionResult RemoveSerialPort(const std::string& strDeviceName);
/// The serial-port map holds exactly these (device name, port name) pairs.
::testing::AssertionResult SeedSerialCommMap(const std::vector<std::pair<std::string, std::string>>& ports);

/// Enters a device below the adapter bus with its instance 0000, whose
/// FriendlyName and Device Parameters\PortName are set unless null.
::testing::AssertionResult AddAdapterPort(const std::string& strDeviceKey, const char* pszFriendlyName,
                                          const char* pszPortName);
/// The list of present devices of the adapter bus holds exactly these device
/// keys, each with its instance 0000, as Windows lists the adapters plugged in.
::testing::AssertionResult SeedPresentAdapters(const std::vector<std::string>& arDeviceKeys);
/// Adds a device key to that list, making the list when there is none.
::testing::AssertionResult AddPresentAdapter(const std::string& strDeviceKey);
/// No list of present devices, as where the bus's driver never ran.
::testing::AssertionResult DeletePresentAdapters();

/// Removes every device of the adapter bus and both single-device paths, and
/// the list of present devices.
::testing::AssertionResult ClearAdapterBus();
/// The adapter bus holds exactly these ports, each as instance 0000, and the
/// single-device paths are empty.
::testing::AssertionResult SeedAdapterBus(const std::vector<SAdapterPort>& ports);

}  // namespace regseed

// The registry keys and values below HKEY_LOCAL_MACHINE that the inventory
// reads, for every reader of them: the inventory's build and the support
// report, which shows what the build saw.
#pragma once

#include <cstdint>

const char kSerialCommMapKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kFtdiBusKey[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
// The devices that the adapter bus's driver runs now: Windows lists their
// instance paths below the driver's service key, "Count" of them in the
// values "0", "1" and so on, while the driver runs.
const char kBusPresentKey[] = "SYSTEM\\CurrentControlSet\\Services\\FTDIBUS\\Enum";
const char kCountValue[] = "Count";
const char kBusEnumerator[] = "FTDIBUS\\";
// More devices than a bus could run; entries beyond are not read.
constexpr std::uint32_t kMaxPresentDevices = 1024;
const char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum";
// Each device below the adapter bus is read at its first instance.
const char kBusInstance[] = "0000";
const char kFirstInstance[] = "\\0000";
const char kFriendlyNameValue[] = "FriendlyName";
const char kDeviceParametersKey[] = "Device Parameters";
const char kPortNameValue[] = "PortName";
// Path A reads its device's first instance, path B its third.
const char kInstanceA[] = "0000";
const char kInstanceB[] = "0002";

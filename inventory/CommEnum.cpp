#include "inventory/CommEnum.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "inventory/PortLists.h"
#include "inventory/RegistryPaths.h"
#include "inventory/RegistryReader.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"

namespace {

// The two lists, private to this file: SwapWithProcessLists below is the one
// place that writes them; everyone else reads them through the const
// references of PortLists.h.
CPortList<SSerialCommList> s_arSerialComm;
CPortList<SVirtualCommList> s_arVirtualComm;

/// The UTF-16 text in a buffer of kRegistryWideBufferUnits units, up to its
/// first zero unit or the buffer's end.
std::u16string WideTextFromBuffer(const char16_t* pszBuffer) {
    size_t cch = 0;
    while (cch < kRegistryWideBufferUnits && pszBuffer[cch] != 0) ++cch;
    return std::u16string(pszBuffer, cch);
}

/// The same in UTF-16, so that no character is lost on the way.
bool QueryWideText(const CRegistryKey& key, const char* pszValueName, std::u16string& strText) {
    char16_t data[kRegistryWideBufferUnits];
    std::memset(data, 0, sizeof data);
    std::uint32_t dwType = kRegistryTypeString;
    std::uint32_t cbData = sizeof data;
    if (RegistryReader().ReadValueWide(key.Get(), pszValueName, dwType, data, cbData) != kRegistrySuccess)
        return false;
    strText = WideTextFromBuffer(data);
    return true;
}

/// A device's "FriendlyName" in the ANSI code page, for the records, and in
/// UTF-16, as the combos show it; false unless both are read.
bool QueryFriendlyName(const CRegistryKey& key, std::string& strName, std::u16string& wstrName) {
    return ReadTextValue(key.Get(), kFriendlyNameValue, strName) &&
           QueryWideText(key, kFriendlyNameValue, wstrName);
}

/// The two lists that a build fills: the process-wide ones, taken out of
/// place while it runs, or a rebuild's own.
struct SPortLists {
    CPortList<SSerialCommList> serial;
    CPortList<SVirtualCommList> adapter;
};

/// Exchanges the lists with the process-wide ones: the one place that writes
/// g_arSerialComm and g_arVirtualComm.
void SwapWithProcessLists(SPortLists& lists) noexcept {
    std::swap(lists.serial, s_arSerialComm);
    std::swap(lists.adapter, s_arVirtualComm);
}

/// Runs fill on the process-wide lists as they are, and puts them back with
/// what it added, also when it throws.
template <typename Fill>
void FillProcessLists(Fill fill) {
    SPortLists lists;
    SwapWithProcessLists(lists);
    try {
        fill(lists);
    } catch (...) {
        SwapWithProcessLists(lists);
        throw;
    }
    SwapWithProcessLists(lists);
}

void ReadSerialCommMapInto(CPortList<SSerialCommList>& serialComm) {
    IRegistryReader& reader = RegistryReader();
    CRegistryKey mapKey;
    if (!mapKey.Open(reader.MachineRoot(), kSerialCommMapKey)) return;
    for (std::uint32_t nIndex = 0;; ++nIndex) {
        char szName[kRegistryBufferSize];
        unsigned char data[kRegistryBufferSize];
        std::memset(szName, 0, sizeof szName);
        std::memset(data, 0, sizeof data);
        std::uint32_t cchName = kRegistryBufferSize;
        std::uint32_t dwType = 0;
        std::uint32_t cbData = kRegistryBufferSize;
        if (reader.ReadEntryAt(mapKey.Get(), nIndex, szName, cchName, dwType, data, cbData) !=
            kRegistrySuccess)
            break;
        if (dwType != kRegistryTypeString) continue;
        // The device name once more as the registry holds it: the ANSI code
        // page may lack some of its characters. Empty when it cannot be read.
        char16_t szWideName[kRegistryWideBufferUnits];
        std::memset(szWideName, 0, sizeof szWideName);
        std::uint32_t cchWideName = kRegistryWideBufferUnits;
        const bool bWideName =
            reader.ReadEntryNameAtWide(mapKey.Get(), nIndex, szWideName, cchWideName) == kRegistrySuccess;
        // The texts are made before the record, so that running out of
        // memory never leaves a half-filled record in the list.
        std::string strDeviceName = TextFromRegistryBuffer(szName);
        std::string strPortName = TextFromRegistryBuffer(data);
        std::u16string wstrDeviceName = bWideName ? WideTextFromBuffer(szWideName) : std::u16string();
        SSerialCommList& serialPort = serialComm.Append();
        serialPort.strDeviceName = std::move(strDeviceName);
        serialPort.strPortName = std::move(strPortName);
        serialPort.wstrDeviceName = std::move(wstrDeviceName);
    }
}

/// Whether the serial-port map lists a port of this name, as the matching
/// compares them: a port that it does not list is not present.
bool IsPortListed(const CPortList<SSerialCommList>& serialComm, const std::string& strPortName) {
    for (int j = 0; j < serialComm.GetCount(); ++j) {
        if (TextEquals(serialComm.ElementAt(j).strPortName, strPortName)) return true;
    }
    return false;
}

/// Reads the port name of a bus device's first instance into its record, and
/// its friendly name only when the serial-port map lists that port: the bus
/// keeps a key for every adapter ever plugged in, and where Windows keeps no
/// list of the present ones, most keys are of absent adapters, which the
/// matching drops anyway. A listed port gets both names or neither. False
/// when a device that may be present lacks its friendly name or port name
/// (its entries may still be being written); an unlisted port is absent, not
/// incomplete.
bool ReadBusPortNames(const CRegistryKey& busKey, const CPortList<SSerialCommList>& serialComm,
                      SVirtualCommList& adapterPort) {
    std::string strPortName;
    {
        const std::string strParametersPath =
            adapterPort.strDeviceKey + kFirstInstance + "\\" + kDeviceParametersKey;
        CRegistryKey parametersKey;
        if (parametersKey.Open(busKey.Get(), strParametersPath.c_str()))
            ReadTextValue(parametersKey.Get(), kPortNameValue, strPortName);
    }
    if (!IsPortListed(serialComm, strPortName)) {
        // Absent; or, without a port name, perhaps still being entered.
        adapterPort.strPortName = std::move(strPortName);
        return !adapterPort.strPortName.empty();
    }
    const std::string strInstancePath = adapterPort.strDeviceKey + kFirstInstance;
    CRegistryKey instanceKey;
    if (!instanceKey.Open(busKey.Get(), strInstancePath.c_str())) return false;
    std::string strFriendlyName;
    std::u16string wstrFriendlyName;
    if (!QueryFriendlyName(instanceKey, strFriendlyName, wstrFriendlyName)) return false;
    adapterPort.strFriendlyName = std::move(strFriendlyName);
    adapterPort.wstrFriendlyName = std::move(wstrFriendlyName);
    adapterPort.strPortName = std::move(strPortName);
    return !adapterPort.strPortName.empty();
}

/// Reads the adapter bus; serialComm, the serial-port map read before, tells
/// which ports are present. False when a device read there lacked its
/// friendly name or port name (its entries may still be being written).
bool ReadFtdiBusPortsInto(CPortList<SVirtualCommList>& virtualComm,
                          const CPortList<SSerialCommList>& serialComm) {
    IRegistryReader& reader = RegistryReader();
    CRegistryKey busKey;
    if (!busKey.Open(reader.MachineRoot(), kFtdiBusKey)) return true;

    // The bus keeps a key for every device that was ever plugged in; where
    // Windows lists the present ones, the others are passed over unread.
    const SPresentDevices present = ReadPresentBusDevices();

    // First pass: one record per device key that may be present.
    const int nFirst = virtualComm.GetCount();
    for (std::uint32_t nIndex = 0;; ++nIndex) {
        char szName[kRegistryBufferSize];
        std::memset(szName, 0, sizeof szName);
        std::uint32_t cchName = kRegistryBufferSize;
        if (reader.ReadSubKeyNameAt(busKey.Get(), nIndex, szName, cchName) != kRegistrySuccess) break;
        std::string strDeviceKey = TextFromRegistryBuffer(szName);
        if (present.LeavesOut(strDeviceKey)) continue;
        SVirtualCommList& adapterPort = virtualComm.Append();
        adapterPort.strDeviceKey = std::move(strDeviceKey);
        adapterPort.strInstance = kBusInstance;
    }

    // Second pass: the port name of each device's first instance, and its
    // friendly name when the port is present.
    bool bComplete = true;
    for (int i = nFirst; i < virtualComm.GetCount(); ++i) {
        if (!ReadBusPortNames(busKey, serialComm, virtualComm.ElementAt(i))) bComplete = false;
    }
    return bComplete;
}

void ReadEnumPortInto(CPortList<SVirtualCommList>& virtualComm, const char* pszKeySuffix,
                      const char* pszInstance, const char* pszDeviceKey) {
    if (pszKeySuffix == nullptr || pszInstance == nullptr || pszDeviceKey == nullptr)
        throw CInvalidArgException("ReadEnumPort: null argument");
    IRegistryReader& reader = RegistryReader();
    const std::string strPath = std::string(kEnumKey) + pszKeySuffix;
    CRegistryKey pathKey;
    if (!pathKey.Open(reader.MachineRoot(), strPath.c_str())) return;
    CRegistryKey instanceKey;
    if (!instanceKey.Open(pathKey.Get(), pszInstance)) return;
    std::string strFriendlyName;
    std::u16string wstrFriendlyName;
    if (!QueryFriendlyName(instanceKey, strFriendlyName, wstrFriendlyName)) return;

    SVirtualCommList adapterPort;
    adapterPort.strDeviceKey = pszDeviceKey;
    adapterPort.strInstance = pszInstance;
    adapterPort.strPortName = PortNameFromFriendlyName(strFriendlyName);
    adapterPort.strFriendlyName = std::move(strFriendlyName);
    adapterPort.wstrFriendlyName = std::move(wstrFriendlyName);
    virtualComm.StoreAtEnd(adapterPort);
    // The instance key closes before the path key.
}

/// Gives every adapter port the device name of the first serial port with the
/// same port name. The first nBusPorts records, those of the adapter bus,
/// never take one of the PC's own serial ports: a key left by an adapter
/// that was once set to COM1 must not lead to the PC's own COM1.
void MatchAdapterPorts(SPortLists& lists, int nBusPorts) {
    for (int i = 0; i < lists.adapter.GetCount(); ++i) {
        SVirtualCommList& adapterPort = lists.adapter.ElementAt(i);
        for (int j = 0; j < lists.serial.GetCount(); ++j) {
            const SSerialCommList& serialPort = lists.serial.ElementAt(j);
            if (i < nBusPorts && IsOwnSerialDevice(serialPort.strDeviceName)) continue;
            if (TextEquals(serialPort.strPortName, adapterPort.strPortName)) {
                adapterPort.strDeviceName = serialPort.strDeviceName;
                adapterPort.wstrDeviceName = serialPort.wstrDeviceName;
                adapterPort.bFound = true;
                break;
            }
        }
    }
}

/// Drops the adapter ports that no serial port names, keeping the order.
void PruneAdapterPorts(CPortList<SVirtualCommList>& virtualComm) {
    for (int i = virtualComm.GetCount() - 1; i >= 0; --i) {
        if (!virtualComm.ElementAt(i).bFound) virtualComm.RemoveAt(i);
    }
}

/// The build of EnumerateCommPorts, onto the lists as they are; false when a
/// device below the adapter bus lacked its friendly name or port name.
bool BuildCommPorts(SPortLists& lists) {
    ReadSerialCommMapInto(lists.serial);
    const bool bComplete = ReadFtdiBusPortsInto(lists.adapter, lists.serial);
    const int nBusPorts = lists.adapter.GetCount();
    ReadEnumPortInto(lists.adapter, EnumKeyA, kInstanceA, EnumDeviceNameA);
    ReadEnumPortInto(lists.adapter, EnumKeyB, kInstanceB, EnumKeyB);
    MatchAdapterPorts(lists, nBusPorts);
    PruneAdapterPorts(lists.adapter);
    return bComplete;
}

bool SameRecord(const SSerialCommList& x, const SSerialCommList& y) {
    return TextEquals(x.strDeviceName, y.strDeviceName) && TextEquals(x.strPortName, y.strPortName) &&
           x.wstrDeviceName == y.wstrDeviceName;
}

bool SameRecord(const SVirtualCommList& x, const SVirtualCommList& y) {
    return TextEquals(x.strDeviceName, y.strDeviceName) && TextEquals(x.strPortName, y.strPortName) &&
           TextEquals(x.strFriendlyName, y.strFriendlyName) && TextEquals(x.strDeviceKey, y.strDeviceKey) &&
           TextEquals(x.strInstance, y.strInstance) && x.wstrFriendlyName == y.wstrFriendlyName &&
           x.wstrDeviceName == y.wstrDeviceName;
}

template <typename Record>
bool SameRecords(const CPortList<Record>& a, const CPortList<Record>& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        if (!SameRecord(a.ElementAt(i), b.ElementAt(i))) return false;
    }
    return true;
}

}  // namespace

bool SPresentDevices::LeavesOut(const std::string& strDeviceKey) const {
    if (!bListed) return false;
    const std::string strPath = kBusEnumerator + strDeviceKey + kFirstInstance;
    for (const std::string& strInstance : arInstances) {
        // Windows spells device instance paths in any letter case.
        if (TextEqualsNoCase(strInstance.c_str(), strPath.c_str())) return false;
    }
    return true;
}

SPresentDevices ReadPresentBusDevices() {
    SPresentDevices present;
    CRegistryKey listKey;
    if (!listKey.Open(RegistryReader().MachineRoot(), kBusPresentKey)) return present;
    unsigned char data[kRegistryBufferSize];
    std::memset(data, 0, sizeof data);
    std::uint32_t dwType = kRegistryTypeDword;
    std::uint32_t cbData = kRegistryBufferSize;
    if (RegistryReader().ReadValue(listKey.Get(), kCountValue, dwType, data, cbData) != kRegistrySuccess ||
        dwType != kRegistryTypeDword || cbData != 4)
        return present;
    const std::uint32_t nCount =
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    present.bListed = true;
    for (std::uint32_t i = 0; i < nCount && i < kMaxPresentDevices; ++i) {
        std::string strInstance;
        if (ReadTextValue(listKey.Get(), std::to_string(i).c_str(), strInstance))
            present.arInstances.push_back(std::move(strInstance));
    }
    return present;
}

const CPortList<SSerialCommList>& g_arSerialComm = s_arSerialComm;
const CPortList<SVirtualCommList>& g_arVirtualComm = s_arVirtualComm;

void EnumerateCommPorts() {
    FillProcessLists([](SPortLists& lists) { BuildCommPorts(lists); });
}

void BuildCommPortLists(CPortList<SSerialCommList>& serialComm, CPortList<SVirtualCommList>& virtualComm) {
    SPortLists lists;
    std::swap(lists.serial, serialComm);
    std::swap(lists.adapter, virtualComm);
    try {
        BuildCommPorts(lists);
    } catch (...) {
        std::swap(lists.serial, serialComm);
        std::swap(lists.adapter, virtualComm);
        throw;
    }
    std::swap(lists.serial, serialComm);
    std::swap(lists.adapter, virtualComm);
}

int RebuildCommPorts(bool bTakeIncomplete) {
    // The new inventory is built beside the old one, which stays in place
    // until the new one is taken, also when the build throws.
    SPortLists lists;
    const bool bComplete = BuildCommPorts(lists);
    if (!bComplete && !bTakeIncomplete) return kRebuildIncomplete;
    const bool bSame =
        SameRecords(lists.serial, g_arSerialComm) && SameRecords(lists.adapter, g_arVirtualComm);
    SwapWithProcessLists(lists);
    return bSame ? kRebuildUnchanged : kRebuildChanged;
}

// Declared for the tests only: emptying the lists (tests/support/ProcessState.h),
// and the three readers of the build, each on its own
// (tests/support/CommEnumParts.h).

void ClearProcessPortLists() {
    SPortLists empty;
    SwapWithProcessLists(empty);
}

void ReadSerialCommMap() {
    FillProcessLists([](SPortLists& lists) { ReadSerialCommMapInto(lists.serial); });
}

void ReadFtdiBusPorts() {
    FillProcessLists([](SPortLists& lists) { ReadFtdiBusPortsInto(lists.adapter, lists.serial); });
}

void ReadEnumPort(const char* pszKeySuffix, const char* pszInstance, const char* pszDeviceKey) {
    FillProcessLists(
        [&](SPortLists& lists) { ReadEnumPortInto(lists.adapter, pszKeySuffix, pszInstance, pszDeviceKey); });
}

bool IsOwnSerialDevice(const std::string& strDeviceName) {
    // The system's serial port driver names the PC's own ports as the
    // default device names are spelt: the prefix and a number.
    const size_t cchPrefix = std::strlen(DefaultDeviceNamePrefix);
    if (strDeviceName.size() <= cchPrefix ||
        !TextEqualsNoCase(strDeviceName.substr(0, cchPrefix).c_str(), DefaultDeviceNamePrefix))
        return false;
    for (size_t i = cchPrefix; i < strDeviceName.size(); ++i) {
        if (strDeviceName[i] < '0' || strDeviceName[i] > '9') return false;
    }
    return true;
}

std::string PortNameFromFriendlyName(const std::string& strFriendlyName) {
    const char* pszBegin = strFriendlyName.c_str();
    long nOpen = -1;
    long nClose = -1;
    // Walking whole characters, a trail byte is never looked at on its own,
    // so a double-byte character never counts as a parenthesis.
    for (const char* p = pszBegin; *p != '\0' && (nOpen < 0 || nClose < 0); p = NextAnsiChar(p)) {
        if (*p == '(' && nOpen < 0) nOpen = static_cast<long>(p - pszBegin);
        if (*p == ')' && nClose < 0) nClose = static_cast<long>(p - pszBegin);
    }
    const long nStart = nOpen + 1;
    const long nLength = nClose - nStart;
    if (nLength <= 0) return std::string();
    return strFriendlyName.substr(static_cast<size_t>(nStart), static_cast<size_t>(nLength));
}

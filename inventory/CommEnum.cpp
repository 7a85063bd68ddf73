#include "inventory/CommEnum.h"

#include <cstring>
#include <utility>

#include "base/Errors.h"
#include "inventory/PortLists.h"
#include "inventory/RegistryReader.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"

namespace {

const char kSerialCommMapKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kFtdiBusKey[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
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

/// The text in a buffer of kRegistryBufferSize bytes, up to its first zero.
/// A string value need not be stored with its terminating zero, so a buffer
/// filled to the last byte ends at the buffer's end.
std::string TextFromBuffer(const void* pBuffer) {
    const char* psz = static_cast<const char*>(pBuffer);
    const void* pZero = std::memchr(psz, '\0', kRegistryBufferSize);
    const size_t cch = pZero != nullptr ? static_cast<size_t>(static_cast<const char*>(pZero) - psz)
                                        : static_cast<size_t>(kRegistryBufferSize);
    return std::string(psz, cch);
}

/// Queries a value of the key and takes its data as text, whatever its type.
bool QueryText(const CRegistryKey& key, const char* pszValueName, std::string& strText) {
    unsigned char data[kRegistryBufferSize];
    std::memset(data, 0, sizeof data);
    std::uint32_t dwType = kRegistryTypeString;
    std::uint32_t cbData = kRegistryBufferSize;
    if (RegistryReader().ReadValue(key.Get(), pszValueName, dwType, data, cbData) != kRegistrySuccess)
        return false;
    strText = TextFromBuffer(data);
    return true;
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
    std::swap(lists.serial, g_arSerialComm);
    std::swap(lists.adapter, g_arVirtualComm);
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
        // Both texts are made before the record, so that running out of
        // memory never leaves a half-filled record in the list.
        std::string strDeviceName = TextFromBuffer(szName);
        std::string strPortName = TextFromBuffer(data);
        SSerialCommList& serialPort = serialComm.Append();
        serialPort.strDeviceName = std::move(strDeviceName);
        serialPort.strPortName = std::move(strPortName);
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

/// Reads the adapter bus; serialComm, the serial-port map read before, tells
/// which ports are present.
void ReadFtdiBusPortsInto(CPortList<SVirtualCommList>& virtualComm,
                          const CPortList<SSerialCommList>& serialComm) {
    IRegistryReader& reader = RegistryReader();
    CRegistryKey busKey;
    if (!busKey.Open(reader.MachineRoot(), kFtdiBusKey)) return;

    // First pass: one record per device key.
    for (std::uint32_t nIndex = 0;; ++nIndex) {
        char szName[kRegistryBufferSize];
        std::memset(szName, 0, sizeof szName);
        std::uint32_t cchName = kRegistryBufferSize;
        if (reader.ReadSubKeyNameAt(busKey.Get(), nIndex, szName, cchName) != kRegistrySuccess) break;
        std::string strDeviceKey = TextFromBuffer(szName);
        SVirtualCommList& adapterPort = virtualComm.Append();
        adapterPort.strDeviceKey = std::move(strDeviceKey);
        adapterPort.strInstance = kBusInstance;
    }

    // Second pass: the port name of each device's first instance, and its
    // friendly name only when the serial-port map lists that port. The bus
    // keeps a key for every adapter ever plugged in, and most of them are
    // absent: such a record keeps only its port name, and the matching drops
    // it. A present port gets both names or neither.
    for (int i = 0; i < virtualComm.GetCount(); ++i) {
        const std::string strDeviceKey = virtualComm.ElementAt(i).strDeviceKey;
        std::string strPortName;
        {
            const std::string strParametersPath = strDeviceKey + kFirstInstance + "\\" + kDeviceParametersKey;
            CRegistryKey parametersKey;
            if (parametersKey.Open(busKey.Get(), strParametersPath.c_str()))
                QueryText(parametersKey, kPortNameValue, strPortName);
        }
        if (!IsPortListed(serialComm, strPortName)) {
            virtualComm.ElementAt(i).strPortName = std::move(strPortName);
            continue;
        }
        const std::string strInstancePath = strDeviceKey + kFirstInstance;
        CRegistryKey instanceKey;
        if (!instanceKey.Open(busKey.Get(), strInstancePath.c_str())) continue;
        std::string strFriendlyName;
        if (!QueryText(instanceKey, kFriendlyNameValue, strFriendlyName)) continue;
        virtualComm.ElementAt(i).strFriendlyName = std::move(strFriendlyName);
        virtualComm.ElementAt(i).strPortName = std::move(strPortName);
    }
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
    if (!QueryText(instanceKey, kFriendlyNameValue, strFriendlyName)) return;

    SVirtualCommList adapterPort;
    adapterPort.strDeviceKey = pszDeviceKey;
    adapterPort.strInstance = pszInstance;
    adapterPort.strPortName = PortNameFromFriendlyName(strFriendlyName);
    adapterPort.strFriendlyName = std::move(strFriendlyName);
    virtualComm.StoreAtEnd(adapterPort);
    // The instance key closes before the path key.
}

/// Gives every adapter port the device name of the first serial port with the
/// same port name.
void MatchAdapterPorts(SPortLists& lists) {
    for (int i = 0; i < lists.adapter.GetCount(); ++i) {
        SVirtualCommList& adapterPort = lists.adapter.ElementAt(i);
        for (int j = 0; j < lists.serial.GetCount(); ++j) {
            const SSerialCommList& serialPort = lists.serial.ElementAt(j);
            if (TextEquals(serialPort.strPortName, adapterPort.strPortName)) {
                adapterPort.strDeviceName = serialPort.strDeviceName;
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

/// Whether every present adapter port read so far has its friendly name and
/// port name. A port that the serial-port map does not list is absent and
/// left out: the matching drops it, whatever it holds. Called right after the
/// adapter bus was read, when the list holds nothing else.
bool AreBusPortsComplete(const CPortList<SVirtualCommList>& virtualComm,
                         const CPortList<SSerialCommList>& serialComm) {
    for (int i = 0; i < virtualComm.GetCount(); ++i) {
        const SVirtualCommList& port = virtualComm.ElementAt(i);
        if (!port.strPortName.empty() && !IsPortListed(serialComm, port.strPortName)) continue;
        if (port.strFriendlyName.empty() || port.strPortName.empty()) return false;
    }
    return true;
}

/// The build of EnumerateCommPorts, onto the lists as they are; false when a
/// device below the adapter bus lacked its friendly name or port name.
bool BuildCommPorts(SPortLists& lists) {
    ReadSerialCommMapInto(lists.serial);
    ReadFtdiBusPortsInto(lists.adapter, lists.serial);
    const bool bComplete = AreBusPortsComplete(lists.adapter, lists.serial);
    ReadEnumPortInto(lists.adapter, EnumKeyA, kInstanceA, EnumDeviceNameA);
    ReadEnumPortInto(lists.adapter, EnumKeyB, kInstanceB, EnumKeyB);
    MatchAdapterPorts(lists);
    PruneAdapterPorts(lists.adapter);
    return bComplete;
}

bool SameRecord(const SSerialCommList& x, const SSerialCommList& y) {
    return TextEquals(x.strDeviceName, y.strDeviceName) && TextEquals(x.strPortName, y.strPortName);
}

bool SameRecord(const SVirtualCommList& x, const SVirtualCommList& y) {
    return TextEquals(x.strDeviceName, y.strDeviceName) && TextEquals(x.strPortName, y.strPortName) &&
           TextEquals(x.strFriendlyName, y.strFriendlyName) && TextEquals(x.strDeviceKey, y.strDeviceKey) &&
           TextEquals(x.strInstance, y.strInstance);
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

void EnumerateCommPorts() {
    FillProcessLists([](SPortLists& lists) { BuildCommPorts(lists); });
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

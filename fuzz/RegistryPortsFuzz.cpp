// The port inventory over registry values of every type and length: the
// serial-port map, the adapter bus and the two single-device paths in a fake
// registry, read by EnumerateCommPorts.
//
// Input: a flags byte (code page, which keys exist, a planned failure), the
// map's values, the adapter's devices, the friendly names of the two paths;
// every text and value through CFuzzInput::Text, so lengths of 127, 128, 129
// and far more come easily. The lists must be exactly what the registry
// gives by the rules of CommEnum.h; with a failed call, a part of it.
#include <new>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"
#include "inventory/RegistryReader.h"
#include "strings/AssembledStrings.h"
#include "tests/support/FakeCodePage.h"
#include "tests/support/FakeRegistry.h"
#include "tests/support/ProcessState.h"

std::string CheckRegistryPorts(const uint8_t* pData, size_t cbData);
LINTRA_FUZZ_TARGET(CheckRegistryPorts)

namespace {

const char kSerialCommMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kFtdiBus[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
const char kEnum[] = "SYSTEM\\CurrentControlSet\\Enum";

struct SValueData {
    uint32_t dwType = 0;
    std::string strData;
};

struct SDevice {
    std::string strKey;
    bool bInstance = false;
    bool bFriendly = false;
    SValueData friendly;
    bool bParameters = false;
    bool bPortName = false;
    SValueData portName;
};

/// One decoded input: the registry and what may go wrong in it.
struct SRegistryCase {
    bool bDoubleByte = false;
    bool bMap = false;
    std::vector<std::pair<std::string, SValueData>> mapValues;  ///< unique names, in order
    bool bBus = false;
    std::vector<SDevice> devices;  ///< unique key names, in order
    bool abEnum[2] = {};
    SValueData aEnumFriendly[2];
    int nFailCall = 0;  ///< 0: none
    bool bFailThrows = false;
};

bool SameRegistryName(const std::string& strA, const std::string& strB) {
    return AsciiUpper(strA) == AsciiUpper(strB);
}

SValueData DecodeValue(CFuzzInput& input) {
    // Mostly strings; the others a value of the map skips and a query reads anyway.
    static const uint32_t kTypes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 3, 4, 7, 11, 0x7FFF, 1};
    SValueData value;
    value.dwType = kTypes[input.Byte() & 15];
    value.strData = input.Text();
    return value;
}

/// A key name without backslashes or NULs, which no key name holds.
std::string DecodeKeyName(CFuzzInput& input) {
    std::string strName = input.Text();
    for (char& ch : strName) {
        if (ch == '\\' || ch == '\0') ch = '_';
    }
    return strName;
}

/// Values of the serial-port map; a name the map already holds (letter case
/// aside) is dropped, as the registry holds each name once.
void DecodeMapValues(CFuzzInput& input, SRegistryCase& c) {
    for (int n = input.Byte() % 8; n > 0; --n) {
        std::string strName = input.Text();
        SValueData value = DecodeValue(input);
        bool bKnown = false;
        for (auto& entry : c.mapValues) bKnown |= SameRegistryName(entry.first, strName);
        if (!bKnown) c.mapValues.emplace_back(std::move(strName), std::move(value));
    }
}

void DecodeDevices(CFuzzInput& input, SRegistryCase& c) {
    for (int n = input.Byte() % 6; n > 0; --n) {
        SDevice device;
        device.strKey = DecodeKeyName(input);
        const uint8_t bParts = input.Byte();
        device.bInstance = (bParts & 1) == 0;
        device.bFriendly = (bParts & 2) == 0;
        device.bParameters = (bParts & 4) == 0;
        device.bPortName = (bParts & 8) == 0;
        if (device.bFriendly) device.friendly = DecodeValue(input);
        if (device.bPortName) device.portName = DecodeValue(input);
        bool bKnown = false;
        for (const SDevice& other : c.devices) bKnown |= SameRegistryName(other.strKey, device.strKey);
        if (!bKnown) c.devices.push_back(std::move(device));
    }
}

SRegistryCase DecodeCase(CFuzzInput& input) {
    SRegistryCase c;
    const uint8_t bFlags = input.Byte();
    c.bDoubleByte = (bFlags & 1) != 0;
    c.bMap = (bFlags & 2) == 0;
    c.bBus = (bFlags & 4) == 0;
    c.abEnum[0] = (bFlags & 8) != 0;
    c.abEnum[1] = (bFlags & 16) != 0;
    if ((bFlags & 0x60) == 0x60) {
        c.nFailCall = 1 + input.Byte() % 48;
        c.bFailThrows = (bFlags & 0x80) != 0;
    }
    DecodeMapValues(input, c);
    DecodeDevices(input, c);
    for (int i = 0; i < 2; ++i) {
        if (c.abEnum[i]) c.aEnumFriendly[i] = DecodeValue(input);
    }
    return c;
}

void FillRegistry(CFakeRegistry& registry, const SRegistryCase& c) {
    if (c.bMap) {
        registry.AddKey(kSerialCommMap);
        for (const auto& entry : c.mapValues)
            registry.SetValue(kSerialCommMap, entry.first, entry.second.dwType, entry.second.strData);
    }
    if (c.bBus) {
        registry.AddKey(kFtdiBus);
        for (const SDevice& device : c.devices) {
            const std::string strDevice = std::string(kFtdiBus) + "\\" + device.strKey;
            const std::string strInstance = strDevice + "\\0000";
            registry.AddKey(strDevice);
            if (!device.bInstance) continue;
            registry.AddKey(strInstance);
            if (device.bFriendly)
                registry.SetValue(strInstance, "FriendlyName", device.friendly.dwType,
                                  device.friendly.strData);
            if (device.bParameters) registry.AddKey(strInstance + "\\Device Parameters");
            if (device.bParameters && device.bPortName)
                registry.SetValue(strInstance + "\\Device Parameters", "PortName", device.portName.dwType,
                                  device.portName.strData);
        }
    }
    const std::string astrEnumInstances[2] = {std::string(kEnum) + EnumKeyA + "\\0000",
                                              std::string(kEnum) + EnumKeyB + "\\0002"};
    for (int i = 0; i < 2; ++i) {
        if (c.abEnum[i])
            registry.SetValue(astrEnumInstances[i], "FriendlyName", c.aEnumFriendly[i].dwType,
                              c.aEnumFriendly[i].strData);
    }
}

// ---- The lists as the rules give them ----

/// A value's data as text: what fits the 128-byte buffer, up to its first NUL.
bool ValueText(const SValueData& value, std::string& strText) {
    if (value.strData.size() > kRegistryBufferSize) return false;
    strText = UpToNul(value.strData);
    return true;
}

/// The text between the first "(" and the first ")", by whole characters.
std::string ReferencePortName(const std::string& strFriendly) {
    long nOpen = -1;
    long nClose = -1;
    for (size_t i : CharacterStarts(strFriendly)) {
        if (strFriendly[i] == '(' && nOpen < 0) nOpen = static_cast<long>(i);
        if (strFriendly[i] == ')' && nClose < 0) nClose = static_cast<long>(i);
    }
    const long nLength = nClose - (nOpen + 1);
    return nLength > 0 ? strFriendly.substr(static_cast<size_t>(nOpen + 1), static_cast<size_t>(nLength))
                       : "";
}

std::vector<SSerialCommList> ExpectedSerialPorts(const SRegistryCase& c) {
    std::vector<SSerialCommList> ports;
    if (!c.bMap) return ports;
    for (const auto& entry : c.mapValues) {
        // A name or data too long for its buffer ends the enumeration.
        std::string strPort;
        if (entry.first.size() + 1 > kRegistryBufferSize || !ValueText(entry.second, strPort)) break;
        if (entry.second.dwType == kRegistryTypeString) {
            SSerialCommList port;
            port.strDeviceName = UpToNul(entry.first);
            port.strPortName = strPort;
            ports.push_back(port);
        }
    }
    return ports;
}

/// The adapter ports read, bus first; nBusPorts gets the number of bus ports.
std::vector<SVirtualCommList> ExpectedAdapterReads(const SRegistryCase& c, size_t& nBusPorts) {
    std::vector<SVirtualCommList> ports;
    for (size_t i = 0; c.bBus && i < c.devices.size(); ++i) {
        const SDevice& device = c.devices[i];
        if (device.strKey.size() + 1 > kRegistryBufferSize) break;
        SVirtualCommList port;
        port.strDeviceKey = device.strKey;
        // An empty key name makes the instance path start with a backslash, which names no key.
        if (device.bInstance && device.bFriendly && !device.strKey.empty() &&
            ValueText(device.friendly, port.strFriendlyName) && device.bParameters && device.bPortName)
            ValueText(device.portName, port.strPortName);
        ports.push_back(port);
    }
    nBusPorts = ports.size();
    const char* const apszDeviceKeys[2] = {EnumDeviceNameA, EnumKeyB};
    for (int i = 0; i < 2; ++i) {
        SVirtualCommList port;
        if (!c.abEnum[i] || !ValueText(c.aEnumFriendly[i], port.strFriendlyName)) continue;
        port.strDeviceKey = apszDeviceKeys[i];
        port.strPortName = ReferencePortName(port.strFriendlyName);
        ports.push_back(port);
    }
    return ports;
}

/// Whether a device name is "\Device\Serial" (any letter case) and a number:
/// one of the PC's own ports, which no bus port takes.
bool IsOwnPortName(const std::string& strDeviceName) {
    const std::string strPrefix = "\\DEVICE\\SERIAL";
    if (strDeviceName.size() <= strPrefix.size() ||
        AsciiUpper(strDeviceName.substr(0, strPrefix.size())) != strPrefix)
        return false;
    return strDeviceName.find_first_not_of("0123456789", strPrefix.size()) == std::string::npos;
}

/// The adapter ports that some serial port names, with the first one's device
/// name; the first nBusPorts, those of the adapter bus, never with one of the
/// PC's own.
std::vector<SVirtualCommList> MatchedPorts(std::vector<SVirtualCommList> ports,
                                           const std::vector<SSerialCommList>& serial, size_t nBusPorts) {
    std::vector<SVirtualCommList> matched;
    for (size_t i = 0; i < ports.size(); ++i) {
        SVirtualCommList& port = ports[i];
        for (const SSerialCommList& serialPort : serial) {
            if (i < nBusPorts && IsOwnPortName(serialPort.strDeviceName)) continue;
            if (serialPort.strPortName != port.strPortName) continue;
            port.strDeviceName = serialPort.strDeviceName;
            port.bFound = true;
            matched.push_back(port);
            break;
        }
    }
    return matched;
}

// ---- Comparing ----

std::string Describe(const SSerialCommList& port) {
    return Printable(port.strDeviceName) + "=" + Printable(port.strPortName);
}

std::string Describe(const SVirtualCommList& port) {
    return Printable(port.strDeviceKey) + " " + Printable(port.strFriendlyName) + " port " +
           Printable(port.strPortName) + " device " + Printable(port.strDeviceName) +
           (port.bFound ? " found" : " not found");
}

bool Same(const SSerialCommList& a, const SSerialCommList& b) {
    return a.strDeviceName == b.strDeviceName && a.strPortName == b.strPortName;
}

bool Same(const SVirtualCommList& a, const SVirtualCommList& b) {
    return a.strDeviceKey == b.strDeviceKey && a.strPortName == b.strPortName &&
           a.strDeviceName == b.strDeviceName && a.strFriendlyName == b.strFriendlyName &&
           a.bFound == b.bFound;
}

/// The list against the expected one; with bPrefix it may end early.
template <class TRecord>
std::string CompareList(const CPortList<TRecord>& list, const std::vector<TRecord>& expected, bool bPrefix,
                        const char* pszWhat) {
    if (static_cast<size_t>(list.GetCount()) > expected.size() ||
        (!bPrefix && static_cast<size_t>(list.GetCount()) != expected.size()))
        return std::string(pszWhat) + ": " + std::to_string(list.GetCount()) + " entries, expected " +
               std::to_string(expected.size());
    for (int i = 0; i < list.GetCount(); ++i) {
        if (!Same(list.ElementAt(i), expected[static_cast<size_t>(i)]))
            return std::string(pszWhat) + " entry " + std::to_string(i) + " is " +
                   Describe(list.ElementAt(i)) + ", expected " + Describe(expected[static_cast<size_t>(i)]);
    }
    return "";
}

/// What holds however the reading ended: texts within their buffers.
std::string CheckTexts() {
    for (int i = 0; i < g_arSerialComm.GetCount(); ++i) {
        const SSerialCommList& port = g_arSerialComm.ElementAt(i);
        if (!IsCleanText(port.strDeviceName, kRegistryBufferSize - 1) ||
            !IsCleanText(port.strPortName, kRegistryBufferSize))
            return "serial port " + Describe(port) + " exceeds its buffer or holds a NUL";
    }
    for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
        const SVirtualCommList& port = g_arVirtualComm.ElementAt(i);
        if (!IsCleanText(port.strDeviceKey, kRegistryBufferSize - 1) ||
            !IsCleanText(port.strPortName, kRegistryBufferSize) ||
            !IsCleanText(port.strFriendlyName, kRegistryBufferSize) ||
            !IsCleanText(port.strDeviceName, kRegistryBufferSize - 1))
            return "adapter port " + Describe(port) + " exceeds its buffer or holds a NUL";
    }
    return "";
}

std::string CheckKeysAndBuffers(const CFakeRegistry& registry) {
    if (registry.GetOpenKeyCount() != 0)
        return std::to_string(registry.GetOpenKeyCount()) + " keys left open";
    if (registry.GetBadCloseCount() != 0) return "a close of something that was no open key";
    if (registry.GetUnpreparedBufferCount() != 0) return "a buffer handed over unprepared";
    return "";
}

/// The device name of the first serial port with the port name, passing
/// over the PC's own with bNotOwn; false when there is none.
bool FirstMatch(const std::string& strPortName, bool bNotOwn, std::string& strDeviceName) {
    for (int i = 0; i < g_arSerialComm.GetCount(); ++i) {
        const SSerialCommList& serialPort = g_arSerialComm.ElementAt(i);
        if (bNotOwn && IsOwnPortName(serialPort.strDeviceName)) continue;
        if (serialPort.strPortName != strPortName) continue;
        strDeviceName = serialPort.strDeviceName;
        return true;
    }
    return false;
}

/// With a failed call only part of the registry was read: the serial ports
/// are a first part of the expected ones, and every adapter port that is
/// left matches the first serial port of its port name (a bus port: the
/// first that is not one of the PC's own).
std::string CheckPartialRead(const std::vector<SSerialCommList>& serial) {
    std::string strFailed = CompareList(g_arSerialComm, serial, true, "serial ports");
    if (!strFailed.empty()) return strFailed;
    for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
        const SVirtualCommList& port = g_arVirtualComm.ElementAt(i);
        std::string strAny;
        std::string strNotOwn;
        const bool bMatches =
            (FirstMatch(port.strPortName, false, strAny) && port.strDeviceName == strAny) ||
            (FirstMatch(port.strPortName, true, strNotOwn) && port.strDeviceName == strNotOwn);
        if (!port.bFound || !bMatches)
            return "after a failed call, adapter port " + Describe(port) + " matches no serial port";
    }
    return "";
}

/// Installs the registry and the code page and empties the lists; puts the
/// start-up state back when it goes.
class CInventorySetup {
public:
    explicit CInventorySetup(bool bDoubleByte) {
        SetRegistryReader(&m_registry);
        if (bDoubleByte) SetAnsiCodePage(&m_codePage);
        ResetProcessState();
    }
    ~CInventorySetup() {
        SetRegistryReader(nullptr);
        SetAnsiCodePage(nullptr);
        ResetProcessState();
    }
    CInventorySetup(const CInventorySetup&) = delete;
    CInventorySetup& operator=(const CInventorySetup&) = delete;

    CFakeRegistry& Registry() { return m_registry; }

private:
    CFakeRegistry m_registry;
    CFakeDoubleByteCodePage m_codePage;
};

}  // namespace

std::string CheckRegistryPorts(const uint8_t* pData, size_t cbData) {
    CFuzzInput input(pData, cbData);
    const SRegistryCase c = DecodeCase(input);
    CInventorySetup setup(c.bDoubleByte);
    FillRegistry(setup.Registry(), c);
    const std::vector<SSerialCommList> serial = ExpectedSerialPorts(c);
    size_t nBusPorts = 0;
    const std::vector<SVirtualCommList> reads = ExpectedAdapterReads(c, nBusPorts);
    const std::vector<SVirtualCommList> adapter = MatchedPorts(reads, serial, nBusPorts);

    setup.Registry().ResetCounters();
    if (c.nFailCall != 0) setup.Registry().FailCall(c.nFailCall, CFakeRegistry::kAccessDenied, c.bFailThrows);
    bool bThrew = false;
    try {
        EnumerateCommPorts();
    } catch (const std::bad_alloc&) {
        bThrew = true;
    }
    if (bThrew && !c.bFailThrows) return "EnumerateCommPorts ran out of memory unasked";
    std::string strFailed = CheckKeysAndBuffers(setup.Registry());
    if (strFailed.empty()) strFailed = CheckTexts();
    if (!strFailed.empty()) return strFailed;

    // Reached the planned failure: part of the lists, or after a throw only
    // the serial ports read before it.
    if (setup.Registry().GetCallCount() >= c.nFailCall && c.nFailCall != 0)
        return bThrew ? CompareList(g_arSerialComm, serial, true, "serial ports") : CheckPartialRead(serial);
    strFailed = CompareList(g_arSerialComm, serial, false, "serial ports");
    if (strFailed.empty()) strFailed = CompareList(g_arVirtualComm, adapter, false, "adapter ports");
    return strFailed;
}

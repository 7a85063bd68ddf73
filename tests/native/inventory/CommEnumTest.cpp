#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"
#include "strings/AssembledStrings.h"
#include "tests/support/CommEnumParts.h"
#include "tests/support/FailingCalls.h"
#include "tests/support/FakeCodePage.h"
#include "tests/support/FakeRegistry.h"
#include "tests/support/PortListLines.h"
#include "tests/support/ProcessState.h"

namespace {

using namespace std::string_literals;

const char kMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kBus[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum";

std::string Repeat(char ch, size_t n) { return std::string(n, ch); }

/// Every test, and every case of a table, runs over its own fake registry
/// and starts from empty lists. Whatever it does, every key opened must be
/// closed again, exactly once, and every buffer handed over must be prepared.
class CommEnumTest : public ::testing::Test {
protected:
    void SetUp() override { NewRegistry(); }
    void TearDown() override {
        ExpectTidy();
        SetRegistryReader(nullptr);
        SetAnsiCodePage(nullptr);
        ResetProcessState();
    }

    /// Starts afresh: an empty registry installed in place of the last one,
    /// and empty lists.
    CFakeRegistry& NewRegistry() {
        m_pRegistry = std::make_unique<CFakeRegistry>();
        SetRegistryReader(m_pRegistry.get());
        ResetProcessState();
        return *m_pRegistry;
    }
    CFakeRegistry& Registry() { return *m_pRegistry; }

    /// Every key opened so far was closed again, once, and every buffer was prepared.
    void ExpectTidy() {
        EXPECT_EQ(0, Registry().GetOpenKeyCount()) << "keys left open";
        EXPECT_EQ(0, Registry().GetBadCloseCount()) << "closes of keys that were not open";
        EXPECT_EQ(0, Registry().GetUnpreparedBufferCount()) << "buffers not zeroed or not 128 bytes";
    }

    /// A device below FTDIBUS with its first instance; null leaves a value out.
    void AddBusDevice(const std::string& strKey, const char* pszFriendlyName, const char* pszPortName) {
        const std::string strInstance = std::string(kBus) + "\\" + strKey + "\\0000";
        Registry().AddKey(strInstance);
        if (pszFriendlyName != nullptr) Registry().SetString(strInstance, "FriendlyName", pszFriendlyName);
        if (pszPortName != nullptr)
            Registry().SetString(strInstance + "\\Device Parameters", "PortName", pszPortName);
    }

private:
    std::unique_ptr<CFakeRegistry> m_pRegistry;
};

// ---- the serial-port map

struct SMapValue {
    std::string strName;
    std::uint32_t dwType;
    std::string strBytes;
};

TEST_F(CommEnumTest, SerialCommMapTakesStringValuesInOrderUpToTheFirstUnreadable) {
    const std::string s127 = Repeat('n', 127), s128 = Repeat('n', 128);
    const std::string d127 = Repeat('C', 127), d128 = Repeat('C', 128);
    const struct {
        const char* pszCase;
        std::vector<SMapValue> arValues;
        std::vector<std::string> arExpected;
    } cases[] = {
        {"two ports",
         {{"\\Device\\Serial0", 1, "COM1\0"s}, {"\\Device\\Serial1", 1, "COM2\0"s}},
         {"\\Device\\Serial0=COM1", "\\Device\\Serial1=COM2"}},
        {"values of every other type are skipped and reading goes on",
         {{"none", CFakeRegistry::kNone, "COM9\0"s},
          {"expand", CFakeRegistry::kExpandString, "COM9\0"s},
          {"\\Device\\Serial0", 1, "COM1\0"s},
          {"binary", CFakeRegistry::kBinary, "COM9"},
          {"dword", CFakeRegistry::kDword, "\x01\0\0\0"s},
          {"multi", CFakeRegistry::kMultiString, "COM9\0\0"s},
          {"qword", CFakeRegistry::kQword, "\x01\0\0\0\0\0\0\0"s},
          {"\\Device\\Serial1", 1, "COM2\0"s}},
         {"\\Device\\Serial0=COM1", "\\Device\\Serial1=COM2"}},
        {"empty data, with and without its zero",
         {{"\\Device\\A", 1, ""}, {"\\Device\\B", 1, "\0"s}},
         {"\\Device\\A=", "\\Device\\B="}},
        {"data up to its first zero", {{"\\Device\\A", 1, "COM1\0junk\0"s}}, {"\\Device\\A=COM1"}},
        {"an empty value name", {{"", 1, "COM1\0"s}}, {"=COM1"}},
        {"a name of 127 characters fits", {{s127, 1, "COM1\0"s}}, {s127 + "=COM1"}},
        {"a name of 128 characters ends the enumeration",
         {{"\\Device\\A", 1, "COM1\0"s}, {s128, 1, "COM2\0"s}, {"\\Device\\C", 1, "COM3\0"s}},
         {"\\Device\\A=COM1"}},
        {"127 characters of data and the zero fit",
         {{"\\Device\\A", 1, d127 + '\0'}},
         {"\\Device\\A=" + d127}},
        {"128 bytes of data without a zero fit and end at the buffer",
         {{"\\Device\\A", 1, d128}, {"\\Device\\B", 1, "COM2\0"s}},
         {"\\Device\\A=" + d128, "\\Device\\B=COM2"}},
        {"129 bytes of data end the enumeration",
         {{"\\Device\\A", 1, "COM1\0"s}, {"\\Device\\B", 1, d128 + '\0'}, {"\\Device\\C", 1, "COM3\0"s}},
         {"\\Device\\A=COM1"}},
        {"a long value of another type ends it too",
         {{"\\Device\\A", 1, "COM1\0"s},
          {"binary", CFakeRegistry::kBinary, Repeat('x', 200)},
          {"\\Device\\C", 1, "COM3\0"s}},
         {"\\Device\\A=COM1"}},
        {"duplicate port names are all kept",
         {{"\\Device\\A", 1, "COM1\0"s}, {"\\Device\\B", 1, "COM1\0"s}},
         {"\\Device\\A=COM1", "\\Device\\B=COM1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeRegistry& registry = NewRegistry();
        for (const SMapValue& v : c.arValues) registry.SetValue(kMap, v.strName, v.dwType, v.strBytes);
        ReadSerialCommMap();
        EXPECT_EQ(c.arExpected, SerialPorts());
        EXPECT_EQ(1, registry.GetCloseCount());
        ExpectTidy();
    }
}

TEST_F(CommEnumTest, SerialCommMapThatCannotBeOpenedAddsNothing) {
    // a map that is absent; one that is refused; its parent refused
    for (int nCase = 0; nCase < 3; ++nCase) {
        SCOPED_TRACE(nCase);
        CFakeRegistry& registry = NewRegistry();
        if (nCase == 0) registry.SetString("HARDWARE\\DEVICEMAP\\OTHER", "\\Device\\Serial0", "COM1");
        if (nCase >= 1) registry.SetString(kMap, "\\Device\\Serial0", "COM1");
        if (nCase == 1) registry.DenyOpen(kMap);
        if (nCase == 2) registry.DenyOpen("HARDWARE\\DEVICEMAP");  // refusing a parent refuses nothing below
        ReadSerialCommMap();
        EXPECT_EQ(nCase == 2 ? 1 : 0, g_arSerialComm.GetCount());
        ExpectTidy();
    }
}

// ---- the adapter bus

TEST_F(CommEnumTest, BusDevicesGiveOneRecordEachWithTheirFirstInstance) {
    // The serial-port map read before lists COM5 and the port name of 128
    // bytes: those ports are present, COM8 is not.
    const std::vector<std::string> arListed = {"COM5", Repeat('P', 128)};
    const struct {
        const char* pszCase;
        void (*Build)(CFakeRegistry&, const std::string& strDevice);
        std::string strFriendlyName;
        std::string strPortName;
    } cases[] = {
        {"friendly name and port name",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra Port A (COM5)");
             r.SetString(d + "\\0000\\Device Parameters", "PortName", "COM5");
         },
         "Lintra Port A (COM5)", "COM5"},
        {"the port name comes from Device Parameters, not from the friendly name",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra (COM9)");
             r.SetString(d + "\\0000\\Device Parameters", "PortName", "COM5");
         },
         "Lintra (COM9)", "COM5"},
        {"only an instance other than 0000",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0001", "FriendlyName", "Lintra (COM5)");
             r.SetString(d + "\\0001\\Device Parameters", "PortName", "COM5");
         },
         "", ""},
        {"a port that the map does not list: its port name, the friendly name not read",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra (COM8)");
             r.SetString(d + "\\0000\\Device Parameters", "PortName", "COM8");
         },
         "", "COM8"},
        {"no FriendlyName: a present port gets neither name",
         [](CFakeRegistry& r, const std::string& d) {
             r.AddKey(d + "\\0000");
             r.SetString(d + "\\0000\\Device Parameters", "PortName", "COM5");
         },
         "", ""},
        {"no Device Parameters: no port, so the friendly name is not read",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra (COM5)");
         },
         "", ""},
        {"Device Parameters without PortName",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra");
             r.SetString(d + "\\0000\\Device Parameters", "Other", "COM5");
         },
         "", ""},
        {"instance key refused",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra");
             r.DenyOpen(d + "\\0000");
         },
         "", ""},
        {"Device Parameters refused",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", "Lintra");
             r.SetString(d + "\\0000\\Device Parameters", "PortName", "COM5");
             r.DenyOpen(d + "\\0000\\Device Parameters");
         },
         "", ""},
        {"a friendly name of 128 bytes and its zero counts as missing",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", Repeat('F', 128));
             r.SetString(d + "\\0000\\Device Parameters", "PortName", "COM5");
         },
         "", ""},
        {"names at the limit and data without its zero",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetString(d + "\\0000", "FriendlyName", Repeat('F', 127));
             r.SetValue(d + "\\0000\\Device Parameters", "PortName", CFakeRegistry::kString,
                        Repeat('P', 128));
         },
         Repeat('F', 127), Repeat('P', 128)},
        {"values of other types are taken as text up to their first zero",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetValue(d + "\\0000", "FriendlyName", CFakeRegistry::kBinary, "Lintra\0x"s);
             r.SetValue(d + "\\0000\\Device Parameters", "PortName", CFakeRegistry::kExpandString, "COM5\0"s);
         },
         "Lintra", "COM5"},
        {"empty values",
         [](CFakeRegistry& r, const std::string& d) {
             r.SetValue(d + "\\0000", "FriendlyName", CFakeRegistry::kString, "");
             r.SetValue(d + "\\0000\\Device Parameters", "PortName", CFakeRegistry::kDword, "");
         },
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeRegistry& registry = NewRegistry();
        const std::string strDevice = std::string(kBus) + "\\VID_0403+PID_6001+A1";
        registry.AddKey(strDevice);
        c.Build(registry, strDevice);
        for (size_t i = 0; i < arListed.size(); ++i)
            registry.SetValue(kMap, "\\Device\\VCP" + std::to_string(i), CFakeRegistry::kString, arListed[i]);
        ReadSerialCommMap();
        ReadFtdiBusPorts();
        ASSERT_EQ(1, g_arVirtualComm.GetCount());
        const SVirtualCommList& r = g_arVirtualComm.ElementAt(0);
        EXPECT_EQ("VID_0403+PID_6001+A1", r.strDeviceKey);
        EXPECT_EQ(c.strFriendlyName, r.strFriendlyName);
        EXPECT_EQ(c.strPortName, r.strPortName);
        EXPECT_EQ("", r.strDeviceName);
        EXPECT_FALSE(r.bFound);
        ExpectTidy();
    }
}

TEST_F(CommEnumTest, BusDevicesKeepTheirOrderUpToTheFirstNameThatDoesNotFit) {
    AddBusDevice("Zeta", "Z (COM3)", "COM3");
    AddBusDevice("Alpha", "A (COM1)", "COM1");
    AddBusDevice(Repeat('k', 127), "K (COM2)", "COM2");
    AddBusDevice(Repeat('l', 128), "L (COM4)", "COM4");
    AddBusDevice("After", "After (COM6)", "COM6");
    for (const std::string strListed : {"COM1", "COM2", "COM3", "COM4", "COM6"})
        Registry().SetValue(kMap, "\\Device\\VCP" + strListed, CFakeRegistry::kString, strListed + '\0');
    ReadSerialCommMap();
    ReadFtdiBusPorts();
    EXPECT_EQ((std::vector<std::string>{"Zeta|COM3||Z (COM3)|0", "Alpha|COM1||A (COM1)|0",
                                        Repeat('k', 127) + "|COM2||K (COM2)|0"}),
              AdapterPorts());
}

TEST_F(CommEnumTest, AbsentBusDevicesAreReadForTheirPortNameOnly) {
    // One key per adapter ever plugged in: only the present one is read in
    // full. A half-written key of an absent port holds nothing up either.
    Registry().SetString(kMap, "\\Device\\VCP0", "COM5");
    AddBusDevice("Stale1", "Lintra (COM7)", "COM7");
    AddBusDevice("Present", "Lintra (COM5)", "COM5");
    AddBusDevice("Stale2", "Lintra (COM8)", "COM8");
    AddBusDevice("StaleHalf", nullptr, "COM9");
    EnumerateCommPorts();
    const std::vector<std::string> arPresent = {"Present|COM5|\\Device\\VCP0|Lintra (COM5)|1"};
    EXPECT_EQ(arPresent, AdapterPorts());
    for (const std::string& strPath : Registry().GetOpenedPaths()) {
        if (strPath.find("Stale") == std::string::npos) continue;
        EXPECT_NE(std::string::npos, strPath.find("\\Device Parameters")) << "opened " << strPath;
    }
    EXPECT_EQ(kRebuildUnchanged, RebuildCommPorts(false));
    EXPECT_EQ(arPresent, AdapterPorts());
}

TEST_F(CommEnumTest, BusThatCannotBeOpenedAddsNothing) {
    AddBusDevice("A", "A (COM1)", "COM1");
    Registry().DenyOpen(kBus);
    ReadFtdiBusPorts();
    EXPECT_EQ(0, g_arVirtualComm.GetCount());
    // A registry with other devices but no bus.
    NewRegistry().AddKey("SYSTEM\\CurrentControlSet\\Enum\\USB\\A\\0000");
    ReadFtdiBusPorts();
    EXPECT_EQ(0, g_arVirtualComm.GetCount());
    EXPECT_EQ(0, Registry().GetOpenCount());
}

// ---- the single-device paths

TEST_F(CommEnumTest, SingleDevicePathStoresOneRecordWithThePortNameOfItsFriendlyName) {
    const std::string strPathA = kEnum + EnumKeyA;
    const struct {
        const char* pszCase;
        const char* pszInstanceWritten;  // null: no instance key
        const char* pszFriendlyName;     // null: no FriendlyName value
        bool bPathKey;
        bool bStored;
        const char* pszPortName;
    } cases[] = {
        {"friendly name with the port in parentheses", "0000", "Onboard (COM7)", true, true, "COM7"},
        {"friendly name without parentheses", "0000", "Onboard", true, true, ""},
        {"empty friendly name", "0000", "", true, true, ""},
        {"no FriendlyName", "0000", nullptr, true, false, ""},
        {"another instance only", "0001", "Onboard (COM7)", true, false, ""},
        {"no instance key", nullptr, nullptr, true, false, ""},
        {"no path key", nullptr, nullptr, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeRegistry& registry = NewRegistry();
        // An earlier record, from path B, that the read of path A must keep.
        registry.SetString(kEnum + EnumKeyB + "\\0002", "FriendlyName", "Earlier");
        ReadEnumPort(EnumKeyB, "0002", "earlier");
        ASSERT_EQ(1, g_arVirtualComm.GetCount());
        if (c.bPathKey) registry.AddKey(strPathA);
        if (c.pszInstanceWritten != nullptr) {
            registry.AddKey(strPathA + "\\" + c.pszInstanceWritten);
            if (c.pszFriendlyName != nullptr)
                registry.SetString(strPathA + "\\" + c.pszInstanceWritten, "FriendlyName", c.pszFriendlyName);
        }
        ReadEnumPort(EnumKeyA, "0000", EnumDeviceNameA);
        if (c.bStored) {
            ASSERT_EQ(2, g_arVirtualComm.GetCount());
            EXPECT_EQ(std::string(EnumDeviceNameA) + "|" + c.pszPortName + "||" + c.pszFriendlyName + "|0",
                      AdapterPorts()[1]);
        } else {
            EXPECT_EQ(1, g_arVirtualComm.GetCount());
        }
        ExpectTidy();
    }
}

TEST_F(CommEnumTest, SingleDevicePathRejectsNullArguments) {
    EXPECT_THROW(ReadEnumPort(nullptr, "0000", "key"), CInvalidArgException);
    EXPECT_THROW(ReadEnumPort(EnumKeyA, nullptr, "key"), CInvalidArgException);
    EXPECT_THROW(ReadEnumPort(EnumKeyA, "0000", nullptr), CInvalidArgException);
    EXPECT_EQ(0, g_arVirtualComm.GetCount());
}

// ---- the whole build

TEST_F(CommEnumTest, BuildReadsBusThenPathAThenPathBAndMatchesThem) {
    Registry().SetString(kMap, "\\Device\\Serial0", "COM1");
    Registry().SetString(kMap, "\\Device\\VCP0", "COM5");
    Registry().SetString(kMap, "\\Device\\VCP1", "COM6");
    Registry().SetString(kMap, "\\Device\\PathA", "COM7");
    Registry().SetString(kMap, "\\Device\\PathB", "COM8");
    AddBusDevice("Dev2", "Lintra B (COM6)", "COM6");
    AddBusDevice("Dev1", "Lintra A (COM5)", "COM5");
    const std::string strPathA = kEnum + EnumKeyA, strPathB = kEnum + EnumKeyB;
    Registry().SetString(strPathA + "\\0000", "FriendlyName", "Onboard (COM7)");
    // Path B is read at its instance 0002; its 0000 names another port.
    Registry().SetString(strPathB + "\\0000", "FriendlyName", "Wrong (COM1)");
    Registry().SetString(strPathB + "\\0002", "FriendlyName", "Virtual (COM8)");

    EnumerateCommPorts();

    EXPECT_EQ(
        (std::vector<std::string>{"\\Device\\Serial0=COM1", "\\Device\\VCP0=COM5", "\\Device\\VCP1=COM6",
                                  "\\Device\\PathA=COM7", "\\Device\\PathB=COM8"}),
        SerialPorts());
    EXPECT_EQ((std::vector<std::string>{
                  "Dev2|COM6|\\Device\\VCP1|Lintra B (COM6)|1",
                  "Dev1|COM5|\\Device\\VCP0|Lintra A (COM5)|1",
                  std::string(EnumDeviceNameA) + "|COM7|\\Device\\PathA|Onboard (COM7)|1",
                  std::string(EnumKeyB) + "|COM8|\\Device\\PathB|Virtual (COM8)|1",
              }),
              AdapterPorts());
}

TEST_F(CommEnumTest, MatchingTakesTheFirstEqualPortNameAndPrunesTheRest) {
    const struct {
        const char* pszCase;
        std::vector<std::pair<std::string, std::string>> arMap;      // device name, port name
        std::vector<std::pair<std::string, std::string>> arDevices;  // device key, port name
        std::vector<std::string> arExpected;                         // "key|device name"
    } cases[] = {
        {"the first of two serial records with the same port name",
         {{"\\Device\\First", "COM5"}, {"\\Device\\Second", "COM5"}},
         {{"D", "COM5"}},
         {"D|\\Device\\First"}},
        {"letter case counts", {{"\\Device\\A", "com5"}}, {{"D", "COM5"}}, {}},
        {"no trimming", {{"\\Device\\A", "COM5 "}}, {{"D", "COM5"}}, {}},
        {"pruning keeps the order of the rest",
         {{"\\Device\\A", "COM1"}, {"\\Device\\C", "COM3"}, {"\\Device\\E", "COM5"}},
         {{"A", "COM1"}, {"B", "COM2"}, {"C", "COM3"}, {"D", "COM4"}, {"E", "COM5"}},
         {"A|\\Device\\A", "C|\\Device\\C", "E|\\Device\\E"}},
        {"an empty port name is pruned",
         {{"\\Device\\A", "COM1"}},
         {{"A", ""}, {"B", "COM1"}},
         {"B|\\Device\\A"}},
        {"an empty port name stays when the map holds empty data",
         {{"\\Device\\A", "COM1"}, {"\\Device\\Empty", ""}},
         {{"A", ""}, {"B", "COM1"}},
         {"A|\\Device\\Empty", "B|\\Device\\A"}},
        {"two devices on one port both stay",
         {{"\\Device\\A", "COM1"}},
         {{"A", "COM1"}, {"B", "COM1"}},
         {"A|\\Device\\A", "B|\\Device\\A"}},
        {"no adapter port in the map", {{"\\Device\\A", "COM1"}}, {{"A", "COM2"}}, {}},
        {"no serial-port map at all", {}, {{"A", "COM1"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeRegistry& registry = NewRegistry();
        for (const auto& v : c.arMap) registry.SetString(kMap, v.first, v.second);
        for (const auto& d : c.arDevices) {
            const std::string strInstance = std::string(kBus) + "\\" + d.first + "\\0000";
            registry.SetString(strInstance, "FriendlyName", "Lintra " + d.first);
            registry.SetString(strInstance + "\\Device Parameters", "PortName", d.second);
        }
        EnumerateCommPorts();
        EXPECT_EQ(static_cast<int>(c.arMap.size()), g_arSerialComm.GetCount());
        std::vector<std::string> arActual;
        for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
            const SVirtualCommList& r = g_arVirtualComm.ElementAt(i);
            EXPECT_TRUE(r.bFound);
            arActual.push_back(r.strDeviceKey + "|" + r.strDeviceName);
        }
        EXPECT_EQ(c.arExpected, arActual);
        ExpectTidy();
    }
}

TEST_F(CommEnumTest, SamePortUnderTheBusAndAPathGivesTwoRecords) {
    Registry().SetString(kMap, "\\Device\\VCP4", "COM4");
    AddBusDevice("Dev", "Lintra (COM4)", "COM4");
    Registry().SetString(kEnum + EnumKeyA + "\\0000", "FriendlyName", "Onboard (COM4)");
    EnumerateCommPorts();
    EXPECT_EQ(
        (std::vector<std::string>{"Dev|COM4|\\Device\\VCP4|Lintra (COM4)|1",
                                  std::string(EnumDeviceNameA) + "|COM4|\\Device\\VCP4|Onboard (COM4)|1"}),
        AdapterPorts());
}

TEST_F(CommEnumTest, EmptyRegistryGivesEmptyLists) {
    EnumerateCommPorts();
    EXPECT_EQ(0, g_arSerialComm.GetCount());
    EXPECT_EQ(0, g_arVirtualComm.GetCount());
}

TEST_F(CommEnumTest, DoubleByteFriendlyNameOfAPath) {
    CFakeDoubleByteCodePage codePage;
    SetAnsiCodePage(&codePage);
    Registry().SetString(kMap, "\\Device\\Serial3", "COM3");
    // A double-byte character whose trail byte is "(" comes before the real pair.
    Registry().SetString(kEnum + EnumKeyB + "\\0002", "FriendlyName", "\x83(\x83) (COM3)");
    EnumerateCommPorts();
    EXPECT_EQ(std::vector<std::string>{std::string(EnumKeyB) + "|COM3|\\Device\\Serial3|\x83(\x83) (COM3)|1"},
              AdapterPorts());
}

// Whatever call fails or throws, the build ends normally or with the error,
// closes every key it opened, and leaves only matched adapter records.
TEST_F(CommEnumTest, EveryKeyIsClosedWhenAnyCallFailsOrThrows) {
    Registry().SetString(kMap, "\\Device\\Serial0", "COM1");
    Registry().SetString(kMap, "\\Device\\VCP0", "COM5");
    AddBusDevice("Dev1", "Lintra A (COM5)", "COM5");
    AddBusDevice("Dev2", "Lintra B (COM6)", "COM6");
    Registry().SetString(kEnum + EnumKeyA + "\\0000", "FriendlyName", "Onboard (COM1)");
    Registry().SetString(kEnum + EnumKeyB + "\\0002", "FriendlyName", "Virtual (COM5)");
    EnumerateCommPorts();
    const int nCalls = Registry().GetCallCount();
    ASSERT_GT(nCalls, 10);
    EXPECT_EQ(Registry().GetOpenCount(), Registry().GetCloseCount());

    for (const ECallFault eFault : {ECallFault::Error, ECallFault::Crash, ECallFault::Throw}) {
        ForEachFailingCall(
            eFault,
            [&]() -> ICallFaults& {
                ResetProcessState();
                return Registry();
            },
            [&] {
                bool bThrew = false;
                try {
                    EnumerateCommPorts();
                } catch (const std::bad_alloc&) {
                    bThrew = true;
                }
                EXPECT_EQ(eFault == ECallFault::Throw && Registry().FaultReached(), bThrew);
                if (!bThrew) {
                    for (int i = 0; i < g_arVirtualComm.GetCount(); ++i)
                        EXPECT_TRUE(g_arVirtualComm.ElementAt(i).bFound);
                }
                EXPECT_EQ(0, Registry().GetOpenKeyCount());
                EXPECT_EQ(Registry().GetOpenCount(), Registry().GetCloseCount());
                EXPECT_EQ(0, Registry().GetBadCloseCount());
            });
    }
}

// ---- the port-name rule

TEST_F(CommEnumTest, PortNameRule) {
    // friendly name, port name, with the double-byte code page
    const struct {
        const char* pszFriendlyName;
        const char* pszPortName;
        bool bDoubleByte;
    } cases[] = {
        {"Port A (COM7)", "COM7", false},
        {"Port A )COM7(", "", false},
        {"COM7) Port A", "COM7", false},
        {"Port (A) (COM7)", "A", false},
        {"Port A", "", false},
        {"", "", false},
        {"Port (COM7", "", false},
        {"()", "", false},
        {"(COM7)", "COM7", false},
        {")", "", false},
        {"(", "", false},
        {"a)b)c", "a", false},
        {"x((COM7))", "(COM7", false},
        // 0x83 is a lead byte only in the double-byte code page: there it takes
        // the "(" after it, which then is no parenthesis.
        {"\x83(COM7)", "COM7", false},
        {"\x83(COM7)", "\x83(COM7", true},
        {"Port \x83( (COM7)", "COM7", true},
        {"\x83)(COM7)", "COM7", true},
        {"(\x83\x40\x83\x41)", "\x83\x40\x83\x41", true},
        {"(COM7)\x83", "COM7", true},  // a lone lead byte at the end
        {"(COM7\x83)", "", true},      // the lead byte takes the ")"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszFriendlyName) + (c.bDoubleByte ? " (double-byte)" : ""));
        CFakeDoubleByteCodePage codePage;
        SetAnsiCodePage(c.bDoubleByte ? &codePage : nullptr);
        EXPECT_EQ(c.pszPortName, PortNameFromFriendlyName(c.pszFriendlyName));
    }
}

}  // namespace

// ---- which keys of the adapter bus are offered

namespace {

const char kPresentList[] = "SYSTEM\\CurrentControlSet\\Services\\FTDIBUS\\Enum";

/// A machine as technicians leave it: two keys of adapters once set to COM1
/// and COM5 (COM1 now the PC's own port, COM5 now port A's) beside the two
/// ports of the adapter plugged in now, A (COM5) and B (COM6).
void SeedLeftKeys(CFakeRegistry& registry) {
    registry.SetString(kMap, "\\Device\\Serial0", "COM1");
    registry.SetString(kMap, "\\Device\\VCP0", "COM5");
    registry.SetString(kMap, "\\Device\\VCP1", "COM6");
    for (const auto& d :
         std::vector<std::vector<std::string>>{{"VID_0403+PID_6001+OLD1", "USB Serial Port (COM1)", "COM1"},
                                               {"VID_0403+PID_6001+OLD5", "Old Lintra (COM5)", "COM5"},
                                               {"VID_0403+PID_6010+LT1A", "Lintra A (COM5)", "COM5"},
                                               {"VID_0403+PID_6010+LT1B", "Lintra B (COM6)", "COM6"}}) {
        const std::string strInstance = std::string(kBus) + "\\" + d[0] + "\\0000";
        registry.SetString(strInstance, "FriendlyName", d[1]);
        registry.SetString(strInstance + "\\Device Parameters", "PortName", d[2]);
    }
}

std::string Dword(std::uint32_t dw) {
    return std::string{static_cast<char>(dw & 0xFF), static_cast<char>(dw >> 8 & 0xFF),
                       static_cast<char>(dw >> 16 & 0xFF), static_cast<char>(dw >> 24 & 0xFF)};
}

/// The list of present devices, Count first, as Windows keeps it.
void SeedPresentList(CFakeRegistry& registry, const std::vector<std::string>& arInstances) {
    registry.SetValue(kPresentList, "Count", CFakeRegistry::kDword,
                      Dword(static_cast<std::uint32_t>(arInstances.size())));
    for (size_t i = 0; i < arInstances.size(); ++i)
        registry.SetString(kPresentList, std::to_string(i), arInstances[i]);
}

}  // namespace

TEST_F(CommEnumTest, BusKeysOfUnpluggedAdaptersAndOfThePcsOwnPortsAreNotOffered) {
    const std::string kA = "FTDIBUS\\VID_0403+PID_6010+LT1A\\0000",
                      kB = "FTDIBUS\\VID_0403+PID_6010+LT1B\\0000";
    const std::string kOld1 = "FTDIBUS\\VID_0403+PID_6001+OLD1\\0000";
    const std::string kPortA = "VID_0403+PID_6010+LT1A|COM5|\\Device\\VCP0|Lintra A (COM5)|1";
    const std::string kPortB = "VID_0403+PID_6010+LT1B|COM6|\\Device\\VCP1|Lintra B (COM6)|1";
    const std::string kOld5 = "VID_0403+PID_6001+OLD5|COM5|\\Device\\VCP0|Old Lintra (COM5)|1";
    const struct {
        const char* pszCase;
        std::function<void(CFakeRegistry&)> seedList;
        std::vector<std::string> arExpected;
    } cases[] = {
        {"the list names the two ports plugged in",
         [&](CFakeRegistry& r) {
             SeedPresentList(r, {kA, kB});
         },
         {kPortA, kPortB}},
        {"Windows spells instance paths in any letter case",
         [&](CFakeRegistry& r) {
             SeedPresentList(r, {"ftdibus\\vid_0403+pid_6010+lt1b\\0000", kA});
         },
         {kPortA, kPortB}},
        {"a key whose other instance is present is not: the first instance is the one read",
         [&](CFakeRegistry& r) {
             SeedPresentList(r, {"FTDIBUS\\VID_0403+PID_6010+LT1A\\0001", kB});
         },
         {kPortB}},
        {"an empty list: every adapter is unplugged", [&](CFakeRegistry& r) { SeedPresentList(r, {}); }, {}},
        {"a present key on the PC's own port is still never offered",
         [&](CFakeRegistry& r) {
             SeedPresentList(r, {kOld1, kA});
         },
         {kPortA}},
        {"an entry that cannot be read counts as no device",
         [&](CFakeRegistry& r) {
             SeedPresentList(r, {kA, kB});
             r.SetValue(kPresentList, "1", CFakeRegistry::kString, std::string(129, 'x'));
         },
         {kPortA}},
        {"entries beyond Count are not looked at",
         [&](CFakeRegistry& r) {
             SeedPresentList(r, {kA, kB});
             r.SetValue(kPresentList, "Count", CFakeRegistry::kDword, Dword(1));
         },
         {kPortA}},
        // Without the list, every key stays as before, but the PC's own COM1
        // is never taken for an adapter port.
        {"no list", [](CFakeRegistry&) {}, {kOld5, kPortA, kPortB}},
        {"the list's key without Count",
         [](CFakeRegistry& r) { r.AddKey(kPresentList); },
         {kOld5, kPortA, kPortB}},
        {"a Count that is no number",
         [](CFakeRegistry& r) { r.SetString(kPresentList, "Count", "2"); },
         {kOld5, kPortA, kPortB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeRegistry& registry = NewRegistry();
        SeedLeftKeys(registry);
        c.seedList(registry);
        EnumerateCommPorts();
        EXPECT_EQ(c.arExpected, AdapterPorts());
        ExpectTidy();
    }
}

TEST_F(CommEnumTest, AKeyLeftOutByTheListIsNotReadFurther) {
    SeedLeftKeys(Registry());
    SeedPresentList(Registry(), {"FTDIBUS\\VID_0403+PID_6010+LT1A\\0000"});
    EnumerateCommPorts();
    for (const std::string& strPath : Registry().GetOpenedPaths())
        EXPECT_EQ(std::string::npos, strPath.find("OLD")) << strPath << " was opened";
}

TEST_F(CommEnumTest, ABusPortTakesTheAdaptersDeviceOfItsPortNameNeverThePcsOwn) {
    const struct {
        const char* pszCase;
        std::vector<std::pair<std::string, std::string>> arMap;
        std::vector<std::string> arExpected;  // "key|device name"
    } cases[] = {
        {"only the PC's own port has the name", {{"\\Device\\Serial0", "COM1"}}, {"P|\\Device\\EnumA"}},
        {"the adapter's port after the PC's own one of the same name",
         {{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP3", "COM1"}},
         {"B|\\Device\\VCP3", "P|\\Device\\EnumA"}},
        {"letter case aside", {{"\\DEVICE\\serial12", "COM1"}}, {"P|\\Device\\EnumA"}},
        {"a name that only begins so is no own port",
         {{"\\Device\\Serial0x", "COM1"}},
         {"B|\\Device\\Serial0x", "P|\\Device\\EnumA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeRegistry& registry = NewRegistry();
        for (const auto& v : c.arMap) registry.SetString(kMap, v.first, v.second);
        // Path A, the PC's onboard port, is no bus port: it takes its port's
        // device name, whichever it is.
        registry.SetString(kMap, "\\Device\\EnumA", "COM9");
        AddBusDevice("B", "Lintra (COM1)", "COM1");
        Registry().SetString(kEnum + EnumKeyA + "\\0000", "FriendlyName", "Onboard (COM9)");
        EnumerateCommPorts();
        std::vector<std::string> arActual;
        for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
            const SVirtualCommList& r = g_arVirtualComm.ElementAt(i);
            arActual.push_back((r.strDeviceKey == EnumDeviceNameA ? "P" : r.strDeviceKey) + "|" +
                               r.strDeviceName);
        }
        EXPECT_EQ(c.arExpected, arActual);
        ExpectTidy();
    }
}

TEST_F(CommEnumTest, OwnSerialDeviceNames) {
    for (const char* psz :
         {"\\Device\\Serial0", "\\Device\\Serial3", "\\Device\\Serial17", "\\device\\SERIAL1"})
        EXPECT_TRUE(IsOwnSerialDevice(psz)) << psz;
    for (const char* psz : {"\\Device\\Serial", "\\Device\\VCP0", "\\Device\\Serial0 ", "\\Device\\Serial-1",
                            "\\Device\\SerialA", "\\Device\\USBSER000", "Device\\Serial0", ""})
        EXPECT_FALSE(IsOwnSerialDevice(psz)) << psz;
}

TEST_F(CommEnumTest, NamesAreAlsoReadAsTheRegistrySpellsThemInUtf16) {
    // A Polish driver's port on a German Windows: the ANSI code page lacks
    // the letters, which the ANSI functions give as "?".
    const std::u16string strPolish = u"Port szeregowy \u0141\u0105cze (COM5)";
    const std::u16string strRussian =
        u"\u041F\u043E\u0441\u043B\u0435\u0434\u043E\u0432\u0430\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
        u"(COM6)";
    Registry().SetWideString(kMap, u"\\Device\\VCP0", u"COM5");
    Registry().SetWideString(kMap, u"\\Device\\\u0416CP1", u"COM6");
    const std::string strA = std::string(kBus) + "\\A\\0000", strB = std::string(kBus) + "\\B\\0000";
    Registry().SetWideString(strA, u"FriendlyName", strPolish);
    Registry().SetString(strA + "\\Device Parameters", "PortName", "COM5");
    Registry().SetWideString(strB, u"FriendlyName", strRussian);
    Registry().SetString(strB + "\\Device Parameters", "PortName", "COM6");
    Registry().SetWideString(kEnum + EnumKeyB + "\\0002", u"FriendlyName", u"Wirtualny \u0141 (COM5)");

    EnumerateCommPorts();

    ASSERT_EQ(3, g_arVirtualComm.GetCount());
    EXPECT_EQ("Port szeregowy ??cze (COM5)", g_arVirtualComm.ElementAt(0).strFriendlyName);
    EXPECT_EQ(strPolish, g_arVirtualComm.ElementAt(0).wstrFriendlyName);
    EXPECT_EQ(u"\\Device\\VCP0", g_arVirtualComm.ElementAt(0).wstrDeviceName);
    EXPECT_EQ(strRussian, g_arVirtualComm.ElementAt(1).wstrFriendlyName);
    EXPECT_EQ("\\Device\\?CP1", g_arVirtualComm.ElementAt(1).strDeviceName);
    EXPECT_EQ(u"\\Device\\\u0416CP1", g_arVirtualComm.ElementAt(1).wstrDeviceName);
    EXPECT_EQ(u"Wirtualny \u0141 (COM5)", g_arVirtualComm.ElementAt(2).wstrFriendlyName);
    EXPECT_EQ("COM5", g_arVirtualComm.ElementAt(2).strPortName);
    ASSERT_EQ(2, g_arSerialComm.GetCount());
    EXPECT_EQ(u"\\Device\\\u0416CP1", g_arSerialComm.ElementAt(1).wstrDeviceName);
}

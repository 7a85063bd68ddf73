// Building the inventory again while the program runs, after the adapter was
// plugged in or out: the new lists take the old ones' place, except when a
// device below the adapter bus is only half entered and the caller will try
// again; its last try takes the lists as the start would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"
#include "strings/AssembledStrings.h"
#include "tests/support/FailingCalls.h"
#include "tests/support/FakeRegistry.h"
#include "tests/support/PortListLines.h"
#include "tests/support/ProcessState.h"

namespace {

const char kMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char kBus[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum";

/// A device below FTDIBUS with its first instance; null leaves a value out.
void AddBusDevice(CFakeRegistry& registry, const std::string& strKey, const char* pszFriendlyName,
                  const char* pszPortName) {
    const std::string strInstance = std::string(kBus) + "\\" + strKey + "\\0000";
    registry.AddKey(strInstance);
    if (pszFriendlyName != nullptr) registry.SetString(strInstance, "FriendlyName", pszFriendlyName);
    if (pszPortName != nullptr)
        registry.SetString(strInstance + "\\Device Parameters", "PortName", pszPortName);
}

/// The machine of every case before the change: one serial port of its
/// own and one adapter port, COM5.
void SeedBefore(CFakeRegistry& registry) {
    registry.SetString(kMap, "\\Device\\Serial0", "COM1");
    registry.SetString(kMap, "\\Device\\VCP0", "COM5");
    AddBusDevice(registry, "PortA", "Lintra A (COM5)", "COM5");
}

/// The same with a second port, COM6, that the serial-port map names, while
/// its device below the bus is yet to be entered.
void SeedBeforeWithMappedCom6(CFakeRegistry& registry) {
    SeedBefore(registry);
    registry.SetString(kMap, "\\Device\\VCP1", "COM6");
}

/// The lists start as the first build over the machine before the change
/// left them; the rebuild then reads the machine after it, a registry of
/// its own for every case.
class CommRebuildTest : public ::testing::Test {
protected:
    void SetUp() override { StartFromTheMachineBefore(); }
    void TearDown() override {
        ExpectKeysClosed();
        SetRegistryReader(nullptr);
        ResetProcessState();
    }

    /// Starts the next case of a table as a test starts.
    void StartNextCase() {
        ExpectKeysClosed();
        StartFromTheMachineBefore();
    }

    /// The lists as the first build over the machine before the change left
    /// them, and an empty registry for the machine after it.
    void StartFromTheMachineBefore() {
        ResetProcessState();
        CFakeRegistry before;
        SeedBefore(before);
        SetRegistryReader(&before);
        EnumerateCommPorts();
        m_arSerialBefore = SerialPorts();
        m_arAdapterBefore = AdapterPorts();
        ASSERT_EQ(1u, m_arAdapterBefore.size());
        m_pAfter.reset(new CFakeRegistry);
        SetRegistryReader(m_pAfter.get());
    }

    CFakeRegistry& After() { return *m_pAfter; }

    /// The machine changes: the rebuild reads a new registry, seeded anew.
    void ChangeMachine(const std::function<void(CFakeRegistry&)>& seed) {
        ExpectKeysClosed();
        m_pAfter.reset(new CFakeRegistry);
        seed(*m_pAfter);
        SetRegistryReader(m_pAfter.get());
    }

    void ExpectKeysClosed() {
        EXPECT_EQ(0, After().GetOpenKeyCount()) << "keys left open";
        EXPECT_EQ(After().GetOpenCount(), After().GetCloseCount());
        EXPECT_EQ(0, After().GetBadCloseCount());
    }

    void ExpectListsAsBefore() {
        EXPECT_EQ(m_arSerialBefore, SerialPorts());
        EXPECT_EQ(m_arAdapterBefore, AdapterPorts());
    }

    std::unique_ptr<CFakeRegistry> m_pAfter;
    std::vector<std::string> m_arSerialBefore;
    std::vector<std::string> m_arAdapterBefore;
};

TEST_F(CommRebuildTest, TheNewInventoryTakesThePlaceOfTheOldAndTellsWhetherItChanged) {
    const struct {
        const char* pszCase;
        std::function<void(CFakeRegistry&)> arrange;
        int nResult;
        std::vector<std::string> arAdapter;  // the adapter list afterwards
    } cases[] = {
        {"nothing changed", SeedBefore, kRebuildUnchanged, {"PortA|COM5|\\Device\\VCP0|Lintra A (COM5)|1"}},
        {"a second port plugged in",
         [](CFakeRegistry& r) {
             SeedBefore(r);
             r.SetString(kMap, "\\Device\\VCP1", "COM6");
             AddBusDevice(r, "PortB", "Lintra B (COM6)", "COM6");
         },
         kRebuildChanged,
         {"PortA|COM5|\\Device\\VCP0|Lintra A (COM5)|1", "PortB|COM6|\\Device\\VCP1|Lintra B (COM6)|1"}},
        {"unplugged: the device's entries stay, the serial-port map no longer names it",
         [](CFakeRegistry& r) {
             r.SetString(kMap, "\\Device\\Serial0", "COM1");
             AddBusDevice(r, "PortA", "Lintra A (COM5)", "COM5");
         },
         kRebuildChanged,
         {}},
        {"the same port under another display name",
         [](CFakeRegistry& r) {
             r.SetString(kMap, "\\Device\\Serial0", "COM1");
             r.SetString(kMap, "\\Device\\VCP0", "COM5");
             AddBusDevice(r, "PortA", "Lintra Port (COM5)", "COM5");
         },
         kRebuildChanged,
         {"PortA|COM5|\\Device\\VCP0|Lintra Port (COM5)|1"}},
        {"the serial-port map alone changed",
         [](CFakeRegistry& r) {
             SeedBefore(r);
             r.SetString(kMap, "\\Device\\Serial1", "COM2");
         },
         kRebuildChanged,
         {"PortA|COM5|\\Device\\VCP0|Lintra A (COM5)|1"}},
        {"a single-device path without a port name is no half entry",
         [](CFakeRegistry& r) {
             SeedBefore(r);
             r.SetString(kEnum + EnumKeyA + "\\0000", "FriendlyName", "Onboard port");
         },
         kRebuildUnchanged,
         {"PortA|COM5|\\Device\\VCP0|Lintra A (COM5)|1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        StartNextCase();
        c.arrange(After());
        EXPECT_EQ(c.nResult, RebuildCommPorts(false));
        EXPECT_EQ(c.arAdapter, AdapterPorts());
    }
}

TEST_F(CommRebuildTest, AHalfEnteredBusDeviceKeepsTheOldLists) {
    // A device being installed: its keys and values appear one after the
    // other, and the serial-port map may name its port before they are all there.
    const struct {
        const char* pszCase;
        std::function<void(CFakeRegistry&)> arrange;
    } cases[] = {
        {"device key without its instance",
         [](CFakeRegistry& r) {
             SeedBeforeWithMappedCom6(r);
             r.AddKey(std::string(kBus) + "\\PortB");
         }},
        {"instance without a friendly name",
         [](CFakeRegistry& r) {
             SeedBeforeWithMappedCom6(r);
             AddBusDevice(r, "PortB", nullptr, "COM6");
         }},
        {"friendly name, no device parameters",
         [](CFakeRegistry& r) {
             SeedBeforeWithMappedCom6(r);
             AddBusDevice(r, "PortB", "Lintra B (COM6)", nullptr);
         }},
        {"device parameters without the port name",
         [](CFakeRegistry& r) {
             SeedBeforeWithMappedCom6(r);
             AddBusDevice(r, "PortB", "Lintra B (COM6)", nullptr);
             r.AddKey(std::string(kBus) + "\\PortB\\0000\\Device Parameters");
         }},
        {"the port that was there is being entered again",
         [](CFakeRegistry& r) {
             r.SetString(kMap, "\\Device\\Serial0", "COM1");
             r.SetString(kMap, "\\Device\\VCP0", "COM5");
             AddBusDevice(r, "PortA", "Lintra A (COM5)", nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        StartNextCase();
        c.arrange(After());
        EXPECT_EQ(kRebuildIncomplete, RebuildCommPorts(false));
        ExpectListsAsBefore();
    }
}

TEST_F(CommRebuildTest, KeysThatStayHalfWrittenAreLeftOutOnTheLastTryAndThePortsAroundThemFollowed) {
    // The bus keeps the keys of every adapter ever plugged in, half-written
    // ones among them (a driver install that stopped half way), and these
    // never complete. The last try leaves such a key out as the start does,
    // and the lists follow an unplug and a replug of the other ports.
    const struct {
        const char* pszCase;
        std::function<void(CFakeRegistry&)> addStaleKey;
    } cases[] = {
        {"device key without a 0000 instance",
         [](CFakeRegistry& r) {
             r.SetString(std::string(kBus) + "\\Old\\0001", "FriendlyName", "Lintra Old (COM9)");
             r.SetString(std::string(kBus) + "\\Old\\0001\\Device Parameters", "PortName", "COM9");
         }},
        {"instance without a port name",
         [](CFakeRegistry& r) { AddBusDevice(r, "Old", "Lintra Old (COM9)", nullptr); }},
        {"instance without a friendly name",
         [](CFakeRegistry& r) { AddBusDevice(r, "Old", nullptr, "COM9"); }},
    };
    const std::vector<std::string> plugged = {"PortA|COM5|\\Device\\VCP0|Lintra A (COM5)|1",
                                              "PortB|COM6|\\Device\\VCP1|Lintra B (COM6)|1"};
    const std::vector<std::string> unplugged = {plugged[0]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // COM5 and COM6 of the adapter, COM6 plugged in or not, and the
        // stale key; the serial-port map names COM9 too, as after a driver
        // install that stopped half way.
        auto machine = [&c](bool bCom6) {
            return [&c, bCom6](CFakeRegistry& r) {
                r.SetString(kMap, "\\Device\\Serial0", "COM1");
                r.SetString(kMap, "\\Device\\VCP0", "COM5");
                if (bCom6) r.SetString(kMap, "\\Device\\VCP1", "COM6");
                r.SetString(kMap, "\\Device\\VCP9", "COM9");
                AddBusDevice(r, "PortA", "Lintra A (COM5)", "COM5");
                c.addStaleKey(r);
                AddBusDevice(r, "PortB", "Lintra B (COM6)", "COM6");
            };
        };
        StartNextCase();
        // What the start makes of the machine in either state.
        std::vector<std::string> startLists[2];
        for (bool bCom6 : {false, true}) {
            ChangeMachine(machine(bCom6));
            ResetProcessState();
            EnumerateCommPorts();
            startLists[bCom6] = AdapterPorts();
        }
        EXPECT_EQ(plugged, startLists[true]);
        EXPECT_EQ(unplugged, startLists[false]);

        ChangeMachine(machine(false));
        EXPECT_EQ(kRebuildIncomplete, RebuildCommPorts(false)) << "unplugged, tries left";
        EXPECT_EQ(plugged, AdapterPorts());
        EXPECT_EQ(kRebuildChanged, RebuildCommPorts(true)) << "unplugged, last try";
        EXPECT_EQ(unplugged, AdapterPorts());

        ChangeMachine(machine(true));
        EXPECT_EQ(kRebuildChanged, RebuildCommPorts(true)) << "plugged in again, last try";
        EXPECT_EQ(plugged, AdapterPorts());
        const std::vector<std::string> serialPlugged = SerialPorts();
        EXPECT_EQ(kRebuildUnchanged, RebuildCommPorts(true)) << "nothing changed since";
        EXPECT_EQ(serialPlugged, SerialPorts());
    }
}

TEST_F(CommRebuildTest, ARebuildThatRunsOutOfMemoryLeavesTheOldLists) {
    auto arrange = [](CFakeRegistry& r) {
        SeedBeforeWithMappedCom6(r);
        AddBusDevice(r, "PortB", "Lintra B (COM6)", "COM6");
    };
    arrange(After());
    ASSERT_EQ(kRebuildChanged, RebuildCommPorts(false));
    const int nCalls = After().GetCallCount();
    ASSERT_GT(nCalls, 5);
    for (bool bTakeIncomplete : {false, true}) {
        SCOPED_TRACE(bTakeIncomplete ? "last try" : "tries left");
        ForEachFailingCall(
            ECallFault::Throw,
            [&]() -> ICallFaults& {
                StartNextCase();
                arrange(After());
                return After();
            },
            [&] {
                bool bThrew = false;
                try {
                    RebuildCommPorts(bTakeIncomplete);
                } catch (const std::bad_alloc&) {
                    bThrew = true;
                }
                // The run whose calls all went through rebuilds; every other one throws.
                EXPECT_EQ(After().FaultReached(), bThrew);
                if (bThrew) ExpectListsAsBefore();
            });
    }
}

}  // namespace

// Remembering adapter ports by identity, and noticing that one has moved to
// another device name while STEP 5's driver file still names the old one.
#include <gtest/gtest.h>

#include "inventory/PortMemory.h"

namespace {

/// An adapter port as the inventory holds it once matched.
SVirtualCommList Port(const char* pszKey, const char* pszFriendly, const char* pszDevice,
                      const char* pszInstance = "0000") {
    // Sets bFound and the fixed port name "COM9" so every record counts as offered; callers vary
    // only the key, friendly name, device name and instance.
    SVirtualCommList port;
    port.strDeviceKey = pszKey;
    port.strInstance = pszInstance;
    port.strFriendlyName = pszFriendly;
    port.strPortName = "COM9";
    port.strDeviceName = pszDevice;
    port.bFound = true;
    return port;
}

// StoreAtEnd copies each record in the order given, so list positions follow the initializer
// order.
CPortList<SVirtualCommList> Ports(std::initializer_list<SVirtualCommList> ports) {
    CPortList<SVirtualCommList> list;
    for (const SVirtualCommList& port : ports) list.StoreAtEnd(port);
    return list;
}

// Default device names for the four slots; cases fill slots 2 to 4 with these so that only slot 0
// matters, and RememberWrittenPorts takes them to recognise a slot put back to its default.
const std::string kDefaults[4] = {"\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2",
                                  "\\Device\\Serial3"};

// A move is reported only when a listed port has the remembered key and instance, its device name
// differs, and the slot still holds the remembered old name; an unplugged port, a slot changed
// since, or another instance gives no move.
TEST(PortMemoryTest, AMoveIsTheRememberedPortUnderANewNameWhileTheSlotKeepsTheOld) {
    const SRememberedPort portA = {"LT0001A", "0000", "\\Device\\VCP0"};
    struct SCase {
        const char* pszName;
        CPortList<SVirtualCommList> ports;
        std::string strSlot;  // COM 1's slot in the driver file
        bool bMoved;
        const char* pszNewName;
    };
    const SCase cases[] = {
        {"A moved, its old name now another device's",
         Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP2"),
                Port("LT0009A", "Other (COM7)", "\\Device\\VCP0")}),
         "\\Device\\VCP0", true, "\\Device\\VCP2"},
        {"A and B swapped",
         Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP1"),
                Port("LT0001B", "Port B (COM6)", "\\Device\\VCP0")}),
         "\\Device\\VCP0", true, "\\Device\\VCP1"},
        {"A still under its name", Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP0")}),
         "\\Device\\VCP0", false, ""},
        {"A unplugged", Ports({Port("LT0001B", "Port B (COM6)", "\\Device\\VCP1")}), "\\Device\\VCP0", false,
         ""},
        {"the slot changed since, by hand", Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP2")}),
         "\\Device\\Serial0", false, ""},
        {"same key, other instance", Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP2", "0001")}),
         "\\Device\\VCP0", false, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Only slot 0 remembers a port; the {} entries are unset and must produce no moves.
        const SRememberedPort remembered[4] = {portA, {}, {}, {}};
        const std::string slots[4] = {c.strSlot, kDefaults[1], kDefaults[2], kDefaults[3]};
        const std::vector<SPortMove> moves = FindPortMoves(remembered, slots, c.ports);
        if (!c.bMoved) {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        // The single move names slot 0, takes its friendly name from the current port, its old
        // name from memory and its new name from the list.
        ASSERT_EQ(1u, moves.size());
        EXPECT_EQ(0, moves[0].nPort);
        EXPECT_EQ("Port A (COM5)", moves[0].strFriendlyName);
        EXPECT_EQ("\\Device\\VCP0", moves[0].strOldDeviceName);
        EXPECT_EQ(c.pszNewName, moves[0].strNewDeviceName);
    }
}

// Both records carry the remembered key, yet neither is offered (not matched, or no port name), so
// neither may count as the moved port.
TEST(PortMemoryTest, APortTheListsDoNotOfferIsNoMove) {
    SVirtualCommList unmatched = Port("LT0001A", "Port A (COM5)", "");
    unmatched.bFound = false;
    SVirtualCommList noPortName = Port("LT0001A", "Port A (COM5)", "\\Device\\VCP2");
    noPortName.strPortName.clear();
    const SRememberedPort remembered[4] = {{"LT0001A", "0000", "\\Device\\VCP0"}, {}, {}, {}};
    const std::string slots[4] = {"\\Device\\VCP0", kDefaults[1], kDefaults[2], kDefaults[3]};
    EXPECT_TRUE(FindPortMoves(remembered, slots, Ports({unmatched})).empty());
    EXPECT_TRUE(FindPortMoves(remembered, slots, Ports({noPortName})).empty());
}

// Slots 0 and 3 remember the same port and both still hold its old name, so each is reported; slot
// 1 is unset and gives nothing.
TEST(PortMemoryTest, EveryPortIsJudgedOnItsOwn) {
    const SRememberedPort remembered[4] = {{"LT0001A", "0000", "\\Device\\VCP0"},
                                           {},
                                           {"LT0001B", "0000", "\\Device\\VCP1"},
                                           {"LT0001A", "0000", "\\Device\\VCP0"}};
    const std::string slots[4] = {"\\Device\\VCP0", kDefaults[1], "\\Device\\VCP1", "\\Device\\VCP0"};
    const auto ports = Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP1"),
                              Port("LT0001B", "Port B (COM6)", "\\Device\\VCP0")});
    const std::vector<SPortMove> moves = FindPortMoves(remembered, slots, ports);
    // Moves come back in slot order: 0 and 3 for port A, and 2 for port B, which now sits at VCP0.
    ASSERT_EQ(3u, moves.size());
    EXPECT_EQ(0, moves[0].nPort);
    EXPECT_EQ(2, moves[1].nPort);
    EXPECT_EQ("\\Device\\VCP0", moves[1].strNewDeviceName);
    EXPECT_EQ(3, moves[2].nPort);
}

// A written name owned by a listed port stores that port's key, instance and name; a default name
// clears the entry; a name that no listed port has leaves the old entry unchanged.
TEST(PortMemoryTest, AWriteRemembersAdapterPortsForgetsDefaultsAndKeepsTheRest) {
    const auto ports = Ports({Port("LT0001A", "Port A (COM5)", "\\Device\\VCP0"),
                              Port("LT0001B", "Port B (COM6)", "\\Device\\VCP1")});
    const SRememberedPort old = {"LT0009A", "0000", "\\Device\\Gone"};
    SRememberedPort remembered[4] = {old, old, old, {}};
    // COM 1 an adapter port, COM 2 back to its default, COM 3 a missing
    // device kept as it was, COM 4 another adapter port.
    const std::string written[4] = {"\\Device\\VCP1", kDefaults[1], "\\Device\\Gone", "\\Device\\VCP0"};
    RememberWrittenPorts(remembered, written, kDefaults, ports);
    // Slot 0 was written VCP1, which belongs to port B, so it now remembers B and not the old
    // entry.
    EXPECT_EQ((SRememberedPort{"LT0001B", "0000", "\\Device\\VCP1"}), remembered[0]);
    EXPECT_FALSE(remembered[1].IsSet());
    EXPECT_EQ(old, remembered[2]);
    EXPECT_EQ((SRememberedPort{"LT0001A", "0000", "\\Device\\VCP0"}), remembered[3]);

    // Writing the defaults into every slot must clear every entry, including those set by the
    // first call.
    const std::string allDefaults[4] = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3]};
    RememberWrittenPorts(remembered, allDefaults, kDefaults, ports);
    for (const SRememberedPort& entry : remembered) EXPECT_FALSE(entry.IsSet());
}

}  // namespace

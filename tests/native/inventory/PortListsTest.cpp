/*
 * Checks the CPortList container of port records and two helpers that read it: PortDisplayName and
 * FindOfferedPort. Keys and ListOf turn a list into its device keys and back, so most cases state
 * both the expected contents and their order as one vector of keys. A position outside the list
 * must raise CInvalidArgException from reading through either constness and from removal, and the
 * list must be left exactly as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "inventory/PortLists.h"

namespace {

// Only the inventory build writes the two lists; everyone else reads them
// and cannot write them.
static_assert(std::is_const_v<std::remove_reference_t<decltype(g_arSerialComm)>> &&
              std::is_const_v<std::remove_reference_t<decltype(g_arVirtualComm)>>);

// Reads strDeviceKey of each record in position order, so comparing the result with an expected
// vector checks the order as well as the contents.
std::vector<std::string> Keys(const CPortList<SVirtualCommList>& list) {
    std::vector<std::string> arKeys;
    for (int i = 0; i < list.GetCount(); ++i) arKeys.push_back(list.ElementAt(i).strDeviceKey);
    return arKeys;
}

// Appends one record per key and sets only its strDeviceKey; an empty vector gives an empty list,
// which the zero-count position cases rely on.
CPortList<SVirtualCommList> ListOf(const std::vector<std::string>& arKeys) {
    CPortList<SVirtualCommList> list;
    for (const std::string& strKey : arKeys) list.Append().strDeviceKey = strKey;
    return list;
}

// Append must hand back the record now stored in the list, so a write through that reference shows
// up in ElementAt.
TEST(PortList, AppendAddsAtTheEndAndGivesTheStoredRecord) {
    CPortList<SSerialCommList> list;
    EXPECT_EQ(0, list.GetCount());
    SSerialCommList& first = list.Append();
    first.strDeviceName = "\\Device\\Serial0";
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ("\\Device\\Serial0", list.ElementAt(0).strDeviceName);
    list.Append().strDeviceName = "\\Device\\Serial1";
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ("\\Device\\Serial0", list.ElementAt(0).strDeviceName);
    EXPECT_EQ("\\Device\\Serial1", list.ElementAt(1).strDeviceName);
}

// Changing the source record after StoreAtEnd must not change the stored one, so StoreAtEnd keeps
// its own copy of every field checked below.
TEST(PortList, StoreAtEndCopiesTheWholeRecord) {
    CPortList<SVirtualCommList> list = ListOf({"A"});
    SVirtualCommList record{"KEY", "COM7", "\\Device\\Serial7", "Port (COM7)",
                            true,  "0000", u"Port (COM7)",      u"\\Device\\Serial7"};
    list.StoreAtEnd(record);
    record.strPortName = "COM8";  // the stored copy does not follow
    record.bFound = false;
    ASSERT_EQ(2, list.GetCount());
    const SVirtualCommList& stored = list.ElementAt(1);
    EXPECT_EQ("KEY", stored.strDeviceKey);
    EXPECT_EQ("COM7", stored.strPortName);
    EXPECT_EQ("\\Device\\Serial7", stored.strDeviceName);
    EXPECT_EQ("Port (COM7)", stored.strFriendlyName);
    EXPECT_TRUE(stored.bFound);
    EXPECT_EQ(u"Port (COM7)", stored.wstrFriendlyName);
    EXPECT_EQ(u"\\Device\\Serial7", stored.wstrDeviceName);
    // Writing through ElementAt changes the list's record.
    list.ElementAt(1).strFriendlyName = "Other";
    EXPECT_EQ("Other", list.ElementAt(1).strFriendlyName);
}

// Each case builds a fresh A, B, C list, so one removal never carries over to the next case.
TEST(PortList, RemoveAtKeepsTheOrderOfTheOthers) {
    // position removed, remaining keys
    const struct {
        int nIndex;
        std::vector<std::string> arRemaining;
    } cases[] = {
        {0, {"B", "C"}},
        {1, {"A", "C"}},
        {2, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nIndex);
        CPortList<SVirtualCommList> list = ListOf({"A", "B", "C"});
        list.RemoveAt(c.nIndex);
        EXPECT_EQ(c.arRemaining, Keys(list));
    }
    // Removing the only record leaves an empty list rather than throwing.
    CPortList<SVirtualCommList> list = ListOf({"A"});
    list.RemoveAt(0);
    EXPECT_EQ(0, list.GetCount());
}

TEST(PortList, PositionsOutsideTheListRaiseInvalidArgument) {
    // list size, position
    const struct {
        int nCount;
        int nIndex;
    } cases[] = {{0, 0}, {0, -1}, {3, 3}, {3, -1}, {3, 1000}, {3, -2147483647 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nCount) + " records, position " + std::to_string(c.nIndex));
        std::vector<std::string> arKeys;
        // Keys are single letters "A", "B", "C" from 'A' + i, which gives distinct keys to compare
        // after a refused call.
        for (int i = 0; i < c.nCount; ++i) arKeys.push_back(std::string(1, static_cast<char>('A' + i)));
        CPortList<SVirtualCommList> list = ListOf(arKeys);
        // A const reference makes the second check go through the const overload of ElementAt.
        const CPortList<SVirtualCommList>& constList = list;
        EXPECT_THROW(list.ElementAt(c.nIndex), CInvalidArgException);
        EXPECT_THROW(constList.ElementAt(c.nIndex), CInvalidArgException);
        EXPECT_THROW(list.RemoveAt(c.nIndex), CInvalidArgException);
        // Runs after all three throwing calls, so a RemoveAt that changed the list before refusing
        // would fail here.
        EXPECT_EQ(arKeys, Keys(list)) << "a refused position changes nothing";
    }
}

}  // namespace

// The narrow friendly name holds question marks where the wide one has non-ASCII letters, so the
// expected result shows that the wide form is the one returned.
TEST(PortList, AnAdapterPortShowsItsFriendlyNameAsTheRegistrySpellsItOrElseItsPortName) {
    SVirtualCommList port;
    port.strPortName = "COM5";
    port.strFriendlyName = "Port szeregowy ??cze (COM5)";
    port.wstrFriendlyName = u"Port szeregowy \u0141\u0105cze (COM5)";
    EXPECT_EQ(u"Port szeregowy \u0141\u0105cze (COM5)", PortDisplayName(port));
    port.strFriendlyName.clear();
    port.wstrFriendlyName.clear();
    // With both friendly names empty, the port name is returned as a wide string.
    EXPECT_EQ(u"COM5", PortDisplayName(port));
}

// The cases show that a record is offered only when bFound is set and its port name is not empty,
// that device names must match case for case, and that among records sharing a name the first
// offered one wins.
TEST(PortList, TheOfferedPortOfADeviceNameIsTheFirstOfferedRecordWithIt) {
    // Records: port name, device name, matched. Two records may share a device
    // name; the one offered is the first the combos show.
    struct SRecord {
        const char* pszPortName;
        const char* pszDeviceName;
        bool bFound;
    };
    const struct {
        const char* pszCase;
        std::vector<SRecord> records;
        const char* pszSought;
        int nExpected;  ///< position of the record found, -1 for none
    } cases[] = {
        {"one offered", {{"COM5", "\\Device\\VCP0", true}}, "\\Device\\VCP0", 0},
        {"names compared exactly", {{"COM5", "\\Device\\VCP0", true}}, "\\DEVICE\\vcp0", -1},
        {"no record with the name", {{"COM5", "\\Device\\VCP0", true}}, "\\Device\\VCP1", -1},
        {"the only one not matched", {{"COM5", "\\Device\\VCP0", false}}, "\\Device\\VCP0", -1},
        {"the only one without port name", {{"", "\\Device\\VCP0", true}}, "\\Device\\VCP0", -1},
        {"shared, both offered",
         {{"COM5", "\\Device\\VCP0", true}, {"COM5", "\\Device\\VCP0", true}},
         "\\Device\\VCP0",
         0},
        {"shared, the first not matched",
         {{"COM5", "\\Device\\VCP0", false}, {"COM5", "\\Device\\VCP0", true}},
         "\\Device\\VCP0",
         1},
        {"shared, the first without port name",
         {{"", "\\Device\\VCP0", true}, {"COM5", "\\Device\\VCP0", true}},
         "\\Device\\VCP0",
         1},
        {"shared, neither offered",
         {{"", "\\Device\\VCP0", true}, {"COM5", "\\Device\\VCP0", false}},
         "\\Device\\VCP0",
         -1},
        {"an empty name finds no unmatched record", {{"COM5", "", false}}, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CPortList<SVirtualCommList> list;
        for (const SRecord& record : c.records) {
            SVirtualCommList& port = list.Append();
            port.strPortName = record.pszPortName;
            port.strDeviceName = record.pszDeviceName;
            port.bFound = record.bFound;
        }
        // The result is compared by address with ElementAt, so it must point at the record stored
        // in the list, not at a copy.
        const SVirtualCommList* pFound = FindOfferedPort(list, c.pszSought);
        if (c.nExpected < 0) {
            EXPECT_EQ(nullptr, pFound);
        } else {
            EXPECT_EQ(&list.ElementAt(c.nExpected), pFound);
        }
    }
}

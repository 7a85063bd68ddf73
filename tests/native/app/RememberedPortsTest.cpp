// What is remembered of STEP 5's ports, machine-wide, over an in-memory store.
#include <gtest/gtest.h>

#include <string>

#include "app/RememberedPorts.h"
#include "app/Settings.h"
#include "tests/support/FakeSettingsStore.h"

namespace {

// This key path is shared by the writes and by the lookups in Machine.
const char kKey[] = "SOFTWARE\\Velkor Sandrel GmbH\\VelkorusbConfig";

class RememberedPortsTest : public ::testing::Test {
protected:
    // Every test puts its in-memory store in place of the settings store and removes it
    // afterwards, so the remembered-port functions read and write only m_store.
    void SetUp() override { SetSettingsStore(&m_store); }
    void TearDown() override { SetSettingsStore(nullptr); }

    std::string Machine(const char* pszName) const {
        const CFakeSettingsStore::SValue* pValue = m_store.Find(kKey, pszName, ESettingsScope::kMachine);
        return pValue != nullptr ? pValue->strBytes : "<none>";
    }

    CFakeSettingsStore m_store;
};

// Slots 1 and 4 are set and slots 2 and 3 are empty. Each set slot writes three machine-wide
// strings named Com<n>Adapter..., with n counted from 1, each ending in a zero byte (25 characters
// plus 1 make 26). Empty slots write nothing, so 2 × 3 = 6 values.
TEST_F(RememberedPortsTest, EntriesAreWrittenAsTextBelowTheMachineAndReadBack) {
    const SRememberedPort written[4] = {{"VID_0403+PID_6010+LT0001A", "0000", "\\Device\\VCP0"},
                                        {},
                                        {},
                                        {"LT0001B", "0000", "\\Device\\VCP1"}};
    ASSERT_TRUE(WriteRememberedPorts(kKey, written));
    EXPECT_EQ(std::string("VID_0403+PID_6010+LT0001A\0", 26), Machine("Com1AdapterDeviceKey"));
    EXPECT_EQ(std::string("0000\0", 5), Machine("Com1AdapterInstance"));
    EXPECT_EQ(std::string("\\Device\\VCP0\0", 13), Machine("Com1AdapterDeviceName"));
    EXPECT_EQ(kSettingTypeString,
              m_store.Find(kKey, "Com4AdapterDeviceName", ESettingsScope::kMachine)->dwType);
    EXPECT_EQ("<none>", Machine("Com2AdapterDeviceKey"));
    EXPECT_EQ(nullptr, m_store.Find(kKey, "Com1AdapterDeviceKey")) << "nothing below the user's key";
    EXPECT_EQ(6u, m_store.ValueCount());

    SRememberedPort read[4];
    ReadRememberedPorts(kKey, read);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(written[i], read[i]) << i;
}

// Writing empty entries removes the values written before but leaves the unrelated LanguageID.
// Reading then clears even entries that held text beforehand.
TEST_F(RememberedPortsTest, AForgottenPortLosesItsValuesAndNothingElseChanges) {
    m_store.Put(kKey, "LanguageID", kSettingTypeDword, std::string("\x07\x04\0\0", 4),
                ESettingsScope::kMachine);
    const SRememberedPort both[4] = {
        {"A", "0000", "\\Device\\VCP0"}, {"B", "0000", "\\Device\\VCP1"}, {}, {}};
    ASSERT_TRUE(WriteRememberedPorts(kKey, both));
    const SRememberedPort none[4] = {};
    ASSERT_TRUE(WriteRememberedPorts(kKey, none));
    EXPECT_EQ(1u, m_store.ValueCount()) << "only the value that was there before stays";
    SRememberedPort read[4] = {{"x", "x", "x"}, {}, {}, {}};
    ReadRememberedPorts(kKey, read);
    for (const SRememberedPort& entry : read) EXPECT_FALSE(entry.IsSet());
}

// Slot 1 lacks its device name, slot 2 has an empty one, and slot 3's key is 300 bytes with no
// terminating zero. All three must read as unset. Slot 4 is then checked with reads made to fail.
TEST_F(RememberedPortsTest, AnIncompleteOrUnreadableEntryIsNoEntry) {
    m_store.Put(kKey, "Com1AdapterDeviceKey", kSettingTypeString, std::string("A\0", 2),
                ESettingsScope::kMachine);
    m_store.Put(kKey, "Com1AdapterInstance", kSettingTypeString, std::string("0000\0", 5),
                ESettingsScope::kMachine);
    m_store.Put(kKey, "Com2AdapterDeviceKey", kSettingTypeString, std::string("B\0", 2),
                ESettingsScope::kMachine);
    m_store.Put(kKey, "Com2AdapterInstance", kSettingTypeString, std::string("0000\0", 5),
                ESettingsScope::kMachine);
    m_store.Put(kKey, "Com2AdapterDeviceName", kSettingTypeString, std::string("", 0),
                ESettingsScope::kMachine);
    // A name that fills the read buffer without a terminating zero.
    m_store.Put(kKey, "Com3AdapterDeviceKey", kSettingTypeString, std::string(300, 'k'),
                ESettingsScope::kMachine);
    m_store.Put(kKey, "Com3AdapterInstance", kSettingTypeString, std::string("0000\0", 5),
                ESettingsScope::kMachine);
    m_store.Put(kKey, "Com3AdapterDeviceName", kSettingTypeString, std::string("\\Device\\VCP0\0", 13),
                ESettingsScope::kMachine);
    SRememberedPort read[4];
    ReadRememberedPorts(kKey, read);
    EXPECT_FALSE(read[0].IsSet()) << "no device name";
    EXPECT_FALSE(read[1].IsSet()) << "an empty device name";
    EXPECT_FALSE(read[2].IsSet()) << "a key too long to read";
    m_store.FailReads(5);
    ReadRememberedPorts(kKey, read);
    EXPECT_FALSE(read[3].IsSet());
}

// When writes fail, WriteRememberedPorts returns false and the store stays empty.
TEST_F(RememberedPortsTest, AFailedWriteIsReported) {
    const SRememberedPort one[4] = {{"A", "0000", "\\Device\\VCP0"}, {}, {}, {}};
    m_store.FailWrites(5);
    EXPECT_FALSE(WriteRememberedPorts(kKey, one));
    EXPECT_EQ(0u, m_store.ValueCount());
}

}  // namespace

// The per-user settings over an in-memory store: how "LanguageID" and
// "WindowPlacement" are read and written, and which stored placements may be
// applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/Settings.h"
#include "tests/support/FakeSettingsStore.h"

namespace {

const char kKey[] = "SOFTWARE\\Velkor Sandrel GmbH\\VelkorusbConfig";

std::string Le32(uint32_t dwValue) {
    std::string strBytes(4, '\0');
    for (int i = 0; i < 4; ++i) strBytes[static_cast<size_t>(i)] = static_cast<char>(dwValue >> (8 * i));
    return strBytes;
}

/// A placement record whose normal position is the given rectangle; its
/// other fields hold marks of their own.
std::string PlacementRecord(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
    std::string strRecord;
    const uint32_t fields[11] = {44,
                                 0,
                                 1,
                                 0xFFFFFFFFu,
                                 0xFFFFFFFFu,
                                 0xFFFFFFFFu,
                                 0xFFFFFFFFu,
                                 static_cast<uint32_t>(nLeft),
                                 static_cast<uint32_t>(nTop),
                                 static_cast<uint32_t>(nRight),
                                 static_cast<uint32_t>(nBottom)};
    for (uint32_t dwField : fields) strRecord += Le32(dwField);
    return strRecord;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsStore(&m_store); }
    void TearDown() override { SetSettingsStore(nullptr); }

    CFakeSettingsStore m_store;
};

TEST_F(SettingsTest, TheLanguageIsAnyValueThatFitsFourBytesWhateverItsType) {
    struct SCase {
        const char* pszName;
        bool bStored;
        uint32_t dwType;
        std::string strBytes;
        bool bRead;
        uint32_t nLanguage;  // afterwards; 99 is the value before the read
    };
    const SCase cases[] = {
        {"nothing stored", false, 0, "", false, 99},
        {"German as REG_DWORD", true, kSettingTypeDword, Le32(1031), true, 1031},
        {"English as REG_BINARY", true, kSettingTypeBinary, Le32(1033), true, 1033},
        {"another language", true, kSettingTypeDword, Le32(7), true, 7},
        {"two bytes, the high ones zero", true, kSettingTypeBinary, std::string("\x07\x04", 2), true, 1031},
        {"empty", true, kSettingTypeBinary, "", true, 0},
        {"five bytes do not fit", true, kSettingTypeBinary, Le32(1033) + "x", false, 99},
        {"a string with its terminating zero", true, 1, std::string("1033", 5), false, 99},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeSettingsStore store;
        SetSettingsStore(&store);
        if (c.bStored) store.Put(kKey, "LanguageID", c.dwType, c.strBytes);
        uint32_t nLanguage = 99;
        EXPECT_EQ(c.bRead, ReadLanguageSetting(kKey, nLanguage));
        EXPECT_EQ(c.nLanguage, nLanguage);
        EXPECT_EQ(0, store.WriteCount()) << "reading wrote";
    }
}

TEST_F(SettingsTest, TheLanguageIsStoredAsADwordAndAFailedWriteIsReported) {
    ASSERT_TRUE(WriteLanguageSetting(kKey, 1033));
    const CFakeSettingsStore::SValue* pValue = m_store.Find(kKey, "LanguageID");
    ASSERT_NE(nullptr, pValue);
    EXPECT_EQ(kSettingTypeDword, pValue->dwType);
    EXPECT_EQ(Le32(1033), pValue->strBytes);
    uint32_t nLanguage = 0;
    EXPECT_TRUE(ReadLanguageSetting(kKey, nLanguage));
    EXPECT_EQ(1033u, nLanguage);

    m_store.FailWrites(CFakeSettingsStore::kAccessDenied);
    EXPECT_FALSE(WriteLanguageSetting(kKey, 1031));
    EXPECT_EQ(Le32(1033), m_store.Find(kKey, "LanguageID")->strBytes);
}

TEST_F(SettingsTest, APlacementIsReadOnlyWhenItIsTheWholeRecord) {
    const std::string strRecord = PlacementRecord(10, 20, 300, 200);
    struct SCase {
        const char* pszName;
        bool bStored;
        std::string strBytes;
        bool bRead;
    };
    const SCase cases[] = {
        {"nothing stored", false, "", false},
        {"the record", true, strRecord, true},
        {"four bytes short", true, strRecord.substr(0, 40), false},
        {"four bytes over", true, strRecord + "abcd", false},
        {"empty", true, "", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeSettingsStore store;
        SetSettingsStore(&store);
        if (c.bStored) store.Put(kKey, "WindowPlacement", kSettingTypeBinary, c.strBytes);
        uint8_t record[kWindowPlacementSize];
        for (uint8_t& b : record) b = 0xEE;
        EXPECT_EQ(c.bRead, ReadWindowPlacementSetting(kKey, record));
        const std::string strRead(reinterpret_cast<const char*>(record), sizeof record);
        EXPECT_EQ(c.bRead ? strRecord : std::string(44, '\xEE'), strRead) << "a refused record was taken";
    }
}

TEST_F(SettingsTest, APlacementIsStoredAsBinaryAndReadBackUnchanged) {
    const std::string strRecord = PlacementRecord(-50, 7, 561, 384);
    uint8_t record[kWindowPlacementSize];
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(strRecord[i]);
    WriteWindowPlacementSetting(kKey, record);
    const CFakeSettingsStore::SValue* pValue = m_store.Find(kKey, "WindowPlacement");
    ASSERT_NE(nullptr, pValue);
    EXPECT_EQ(kSettingTypeBinary, pValue->dwType);
    EXPECT_EQ(strRecord, pValue->strBytes);
    EXPECT_EQ(1u, m_store.ValueCount());
}

TEST_F(SettingsTest, AStoredPlacementIsOnScreenUnlessItLiesBeyondOrHasNoSize) {
    // Two screens of 1024 x 768: left edges up to 2047 and top edges up to
    // 767 pass, negative ones too.
    struct SCase {
        const char* pszName;
        int32_t nLeft, nTop, nRight, nBottom;
        int nMonitors;
        bool bOnScreen;
    };
    const SCase cases[] = {
        {"on the first screen", 100, 120, 700, 500, 2, true},
        {"on the second screen", 1500, 120, 2100, 500, 2, true},
        {"negative edges", -50, -20, 550, 380, 2, true},
        {"left just inside", 2047, 100, 2600, 400, 2, true},
        {"left at the right edge of all screens", 2048, 100, 2600, 400, 2, false},
        {"left beyond a single screen", 1024, 100, 1600, 400, 1, false},
        {"top just inside", 100, 767, 600, 1000, 2, true},
        {"top at the bottom edge", 100, 768, 600, 1000, 2, false},
        {"no monitor", 100, 120, 700, 500, 0, false},
        {"no width", 100, 120, 100, 500, 2, false},
        {"no height", 100, 120, 700, 120, 2, false},
        {"right left of left", 100, 120, 50, 500, 2, false},
        {"most negative left", INT32_MIN, 0, 100, 500, 2, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strRecord = PlacementRecord(c.nLeft, c.nTop, c.nRight, c.nBottom);
        uint8_t record[kWindowPlacementSize];
        for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(strRecord[i]);
        EXPECT_EQ(c.bOnScreen, IsPlacementOnScreen(record, c.nMonitors, 1024, 768));
    }
}

}  // namespace

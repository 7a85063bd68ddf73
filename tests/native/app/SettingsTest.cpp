// The per-user settings over an in-memory store: how "LanguageID" and
// "WindowPlacement" are read and written, and where a stored placement puts
// the dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/Settings.h"
#include "tests/support/FakeSettingsStore.h"

namespace {

// This key path is shared by every read and write below.
const char kKey[] = "SOFTWARE\\Velkor Sandrel GmbH\\VelkorusbConfig";

// Gives the four little-endian bytes of a value: 1031 = 0x407 becomes 07 04 00 00.
std::string Le32(uint32_t dwValue) {
    std::string strBytes(4, '\0');
    for (int i = 0; i < 4; ++i) strBytes[static_cast<size_t>(i)] = static_cast<char>(dwValue >> (8 * i));
    return strBytes;
}

/// A placement record whose normal position is the given rectangle; its
/// other fields hold marks of their own.
std::string PlacementRecord(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
    // Eleven 4-byte fields make 44 bytes. The last four hold the rectangle, and negative
    // coordinates are stored in two's complement through the casts.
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
    // Each test installs its in-memory store as the settings store and removes it afterwards.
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
    // Any type is accepted if the value has at most four bytes, and shorter values are widened
    // with zeros: 07 04 reads as 1031, and an empty value reads as 0. Five bytes are refused
    // whatever the type, leaving 99 untouched. The string "1033" with its terminator is also 5
    // bytes long.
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
    // Every case installs a fresh store of its own, so values stored in one case cannot reach the
    // next.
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

// The language is stored as a 4-byte DWORD and reads back unchanged. A refused write returns false
// and leaves the stored 1033 in place.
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
    // The buffer is filled with 0xEE first. A refused read must leave all 44 bytes as they were,
    // so even a partial copy would show in the comparison.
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

// The record is stored as one binary value, byte for byte, and nothing else is written.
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

TEST_F(SettingsTest, AStoredPlacementGivesItsPositionWithTheSizeOfNow) {
    // The stored size stands for another DPI or template; only the corner counts.
    struct SCase {
        const char* pszName;
        int32_t nLeft, nTop, nRight, nBottom;
        int32_t cx, cy;
        int32_t nWantLeft, nWantTop;
    };
    // Only the stored top-left corner is used; the size comes from the current cx and cy. For
    // example, a stored 100,120 to 719,503 with a current 700 × 413 gives 100,120 to 800,533.
    // Corners at the int32 limits are clamped to ±0x100000.
    const SCase cases[] = {
        {"smaller stored size", 100, 120, 719, 503, 700, 413, 100, 120},
        {"larger stored size", 100, 120, 1500, 1000, 619, 383, 100, 120},
        {"no stored size", 100, 120, 100, 120, 619, 383, 100, 120},
        {"right left of left", 100, 120, 50, 20, 619, 383, 100, 120},
        {"negative corner", -50, -300, 569, 83, 619, 383, -50, -300},
        {"most negative corner", INT32_MIN, INT32_MIN, 0, 0, 619, 383, -0x100000, -0x100000},
        {"most positive corner", INT32_MAX, INT32_MAX, 0, 0, 619, 383, 0x100000, 0x100000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strRecord = PlacementRecord(c.nLeft, c.nTop, c.nRight, c.nBottom);
        uint8_t record[kWindowPlacementSize];
        for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(strRecord[i]);
        const SScreenRect rc = StoredWindowRect(record, c.cx, c.cy);
        EXPECT_EQ(c.nWantLeft, rc.nLeft);
        EXPECT_EQ(c.nWantTop, rc.nTop);
        EXPECT_EQ(c.cx, rc.nRight - rc.nLeft);
        EXPECT_EQ(c.cy, rc.nBottom - rc.nTop);
    }
}

TEST_F(SettingsTest, TheWholeTitleBarIsKeptOnTheWorkArea) {
    // A work area of 1280 x 984 right of a 1024-pixel screen, above a task
    // bar; windows of 700 x 413 with a title bar 30 high.
    const SScreenRect rcWork = {1024, 0, 2304, 984};
    struct SCase {
        const char* pszName;
        int32_t nLeft, nTop;
        int32_t cx;
        int32_t nWantLeft, nWantTop;
    };
    // The left edge is clamped to between 1024 and 2304 − cx, which is 1604 for 700 wide. The top
    // is clamped to between 0 and 984 − 30 = 954. A window wider than the work area goes to its
    // left edge, 1024, because 2304 − 1500 = 804 lies left of it.
    const SCase cases[] = {
        {"inside", 1100, 100, 700, 1100, 100},
        {"at the top-left corner", 1024, 0, 700, 1024, 0},
        {"at the bottom-right corner", 1604, 954, 700, 1604, 954},
        {"above the screen", 1100, -300, 700, 1100, 0},
        {"one row above", 1100, -1, 700, 1100, 0},
        {"title bar one row into the task bar", 1100, 955, 700, 1100, 954},
        {"below the screen", 1100, 5000, 700, 1100, 954},
        {"left of the work area", 100, 100, 700, 1024, 100},
        {"one column right", 1605, 100, 700, 1604, 100},
        {"far right and above", 9000, -9000, 700, 1604, 0},
        {"wider than the work area", 1500, 100, 1500, 1024, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // All windows here are 413 high, so the clamping can only move a window, never resize it.
        const SScreenRect rcWindow = {c.nLeft, c.nTop, c.nLeft + c.cx, c.nTop + 413};
        const SScreenRect rc = KeepTitleBarOnWorkArea(rcWindow, 30, rcWork);
        EXPECT_EQ(c.nWantLeft, rc.nLeft);
        EXPECT_EQ(c.nWantTop, rc.nTop);
        EXPECT_EQ(c.cx, rc.nRight - rc.nLeft) << "the size never changes";
        EXPECT_EQ(413, rc.nBottom - rc.nTop) << "the size never changes";
    }
}

}  // namespace

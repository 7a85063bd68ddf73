/*
 * Keeps the language and the main dialog's placement as values of the user's settings key, and
 * turns a stored placement into a window rectangle. Each read and write goes through
 * SettingsStore(). Numbers go to and from the store as little-endian bytes, whatever the host's
 * byte order. StoredWindowRect takes the corner from the record and the size from its caller, and
 * pulls far-off values in. KeepTitleBarOnWorkArea can then move such a rectangle onto a work area
 * without changing its size.
 */
#include "app/Settings.h"

#include <algorithm>

#include "base/Seam.h"

namespace {

// Starts with the platform's default store; SetSettingsStore replaces it, and null puts the
// default back.
CSeam<ISettingsStore> g_settingsStore(DefaultSettingsStore);

// Offsets of the normal position's top-left corner in the placement record.
constexpr uint32_t kNormalLeftOffset = 28;
constexpr uint32_t kNormalTopOffset = 32;

uint32_t ReadLe32(const uint8_t* p) {
    // Byte 0 is the lowest: {0x07, 0x04, 0, 0} gives 0x0407, that is 1031.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/// A signed field of the placement record.
int64_t ReadSigned32(const uint8_t* p) {
    const uint32_t dwValue = ReadLe32(p);
    // Two's complement by hand: 0xFFFFFFF6 is 4294967286, and less 0x100000000 that gives -10.
    return dwValue < 0x80000000u ? static_cast<int64_t>(dwValue)
                                 : static_cast<int64_t>(dwValue) - 0x100000000;
}

/// A coordinate or size pulled in to lie within far beyond the largest
/// virtual screen, where sums of two of them cannot overflow.
int32_t PulledIn(int64_t nValue) {
    // 0x100000 is 1048576, so a coordinate plus a size stays within ±2097152, far inside int32_t;
    // -5000000 becomes -1048576.
    constexpr int64_t kFarthest = 0x100000;
    return static_cast<int32_t>(std::min(std::max(nValue, -kFarthest), kFarthest));
}

}  // namespace

ISettingsStore& SettingsStore() { return g_settingsStore.Get(); }

void SetSettingsStore(ISettingsStore* pStore) { g_settingsStore.Install(pStore); }

bool ReadLanguageSetting(const std::string& strKeyPath, uint32_t& nLanguageID) {
    uint8_t data[4] = {};
    uint32_t cbData = sizeof data;
    // A value shorter than four bytes leaves the rest of data at zero from its initialiser.
    if (SettingsStore().ReadValue(ESettingsScope::kUser, strKeyPath.c_str(), kSettingLanguageID, data,
                                  cbData) != kSettingsSuccess)
        return false;
    nLanguageID = ReadLe32(data);
    return true;
}

bool WriteLanguageSetting(const std::string& strKeyPath, uint32_t nLanguageID) {
    // 1033, which is 0x0409, is stored as {0x09, 0x04, 0, 0}.
    const uint8_t data[4] = {static_cast<uint8_t>(nLanguageID), static_cast<uint8_t>(nLanguageID >> 8),
                             static_cast<uint8_t>(nLanguageID >> 16),
                             static_cast<uint8_t>(nLanguageID >> 24)};
    return SettingsStore().WriteValue(ESettingsScope::kUser, strKeyPath.c_str(), kSettingLanguageID,
                                      kSettingTypeDword, data, sizeof data) == kSettingsSuccess;
}

bool ReadWindowPlacementSetting(const std::string& strKeyPath, uint8_t (&record)[kWindowPlacementSize]) {
    uint8_t data[kWindowPlacementSize] = {};
    uint32_t cbData = sizeof data;
    if (SettingsStore().ReadValue(ESettingsScope::kUser, strKeyPath.c_str(), kSettingWindowPlacement, data,
                                  cbData) != kSettingsSuccess ||
        cbData != kWindowPlacementSize) {
        return false;
    }
    // record is left untouched unless all 44 bytes were read.
    for (uint32_t i = 0; i < kWindowPlacementSize; ++i) record[i] = data[i];
    return true;
}

void WriteWindowPlacementSetting(const std::string& strKeyPath,
                                 const uint8_t (&record)[kWindowPlacementSize]) {
    SettingsStore().WriteValue(ESettingsScope::kUser, strKeyPath.c_str(), kSettingWindowPlacement,
                               kSettingTypeBinary, record, kWindowPlacementSize);
}

SScreenRect StoredWindowRect(const uint8_t (&record)[kWindowPlacementSize], int32_t cx, int32_t cy) {
    SScreenRect rc;
    rc.nLeft = PulledIn(ReadSigned32(record + kNormalLeftOffset));
    rc.nTop = PulledIn(ReadSigned32(record + kNormalTopOffset));
    // A negative size counts as zero, so right and bottom never lie before left and top.
    rc.nRight = rc.nLeft + PulledIn(std::max(cx, 0));
    rc.nBottom = rc.nTop + PulledIn(std::max(cy, 0));
    return rc;
}

SScreenRect KeepTitleBarOnWorkArea(const SScreenRect& rcWindow, int32_t cyTitleBar,
                                   const SScreenRect& rcWorkArea) {
    // On a work area from 0 to 1920, left 1800 with width 400 gives min(1800, 1520) = 1520; with
    // width 2000 it gives -80, and then max with 0 gives 0.
    const int64_t cx = static_cast<int64_t>(rcWindow.nRight) - rcWindow.nLeft;
    const int64_t cy = static_cast<int64_t>(rcWindow.nBottom) - rcWindow.nTop;
    // The left end first: a title bar wider than the work area starts at its left edge.
    const int64_t nLeft =
        std::max<int64_t>(std::min<int64_t>(rcWindow.nLeft, rcWorkArea.nRight - cx), rcWorkArea.nLeft);
    // The top may move down only until cyTitleBar rows remain above the work area's bottom: a
    // bottom of 1040 and 30 rows cap it at 1010.
    const int64_t nTop = std::max<int64_t>(
        std::min<int64_t>(rcWindow.nTop, static_cast<int64_t>(rcWorkArea.nBottom) - cyTitleBar),
        rcWorkArea.nTop);
    SScreenRect rc;
    rc.nLeft = static_cast<int32_t>(nLeft);
    rc.nTop = static_cast<int32_t>(nTop);
    rc.nRight = static_cast<int32_t>(nLeft + cx);
    rc.nBottom = static_cast<int32_t>(nTop + cy);
    return rc;
}

#include "app/Settings.h"

#include "base/Seam.h"

namespace {

CSeam<ISettingsStore> g_settingsStore(DefaultSettingsStore);

// Offsets of the normal position's edges in the placement record.
constexpr uint32_t kNormalLeftOffset = 28;
constexpr uint32_t kNormalTopOffset = 32;
constexpr uint32_t kNormalRightOffset = 36;
constexpr uint32_t kNormalBottomOffset = 40;

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/// A signed field of the placement record.
int64_t ReadSigned32(const uint8_t* p) {
    const uint32_t dwValue = ReadLe32(p);
    return dwValue < 0x80000000u ? static_cast<int64_t>(dwValue)
                                 : static_cast<int64_t>(dwValue) - 0x100000000;
}

}  // namespace

ISettingsStore& SettingsStore() { return g_settingsStore.Get(); }

void SetSettingsStore(ISettingsStore* pStore) { g_settingsStore.Install(pStore); }

bool ReadLanguageSetting(const std::string& strKeyPath, uint32_t& nLanguageID) {
    uint8_t data[4] = {};
    uint32_t cbData = sizeof data;
    if (SettingsStore().ReadValue(strKeyPath.c_str(), kSettingLanguageID, data, cbData) != kSettingsSuccess)
        return false;
    nLanguageID = ReadLe32(data);
    return true;
}

bool WriteLanguageSetting(const std::string& strKeyPath, uint32_t nLanguageID) {
    const uint8_t data[4] = {static_cast<uint8_t>(nLanguageID), static_cast<uint8_t>(nLanguageID >> 8),
                             static_cast<uint8_t>(nLanguageID >> 16),
                             static_cast<uint8_t>(nLanguageID >> 24)};
    return SettingsStore().WriteValue(strKeyPath.c_str(), kSettingLanguageID, kSettingTypeDword, data,
                                      sizeof data) == kSettingsSuccess;
}

bool ReadWindowPlacementSetting(const std::string& strKeyPath, uint8_t (&record)[kWindowPlacementSize]) {
    uint8_t data[kWindowPlacementSize] = {};
    uint32_t cbData = sizeof data;
    if (SettingsStore().ReadValue(strKeyPath.c_str(), kSettingWindowPlacement, data, cbData) !=
            kSettingsSuccess ||
        cbData != kWindowPlacementSize) {
        return false;
    }
    for (uint32_t i = 0; i < kWindowPlacementSize; ++i) record[i] = data[i];
    return true;
}

void WriteWindowPlacementSetting(const std::string& strKeyPath,
                                 const uint8_t (&record)[kWindowPlacementSize]) {
    SettingsStore().WriteValue(strKeyPath.c_str(), kSettingWindowPlacement, kSettingTypeBinary, record,
                               kWindowPlacementSize);
}

bool IsPlacementOnScreen(const uint8_t (&record)[kWindowPlacementSize], int nMonitors, int cxScreen,
                         int cyScreen) {
    const int64_t nLeft = ReadSigned32(record + kNormalLeftOffset);
    const int64_t nTop = ReadSigned32(record + kNormalTopOffset);
    // An empty normal position would make the dialog invisible.
    if (ReadSigned32(record + kNormalRightOffset) <= nLeft ||
        ReadSigned32(record + kNormalBottomOffset) <= nTop)
        return false;
    if (nMonitors <= 0) return false;
    return nLeft < static_cast<int64_t>(nMonitors) * cxScreen && nTop < cyScreen;
}

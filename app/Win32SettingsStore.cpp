// The settings store over the ANSI registry functions, below HKEY_CURRENT_USER.
#include <windows.h>

#include "app/Settings.h"

static_assert(kSettingsSuccess == ERROR_SUCCESS, "success result");
static_assert(kSettingTypeBinary == REG_BINARY && kSettingTypeDword == REG_DWORD, "value types");
// These checks tie the portable constants and the placement size to their Win32 values, so
// results, value types and the stored record pass through the registry calls unchanged.
static_assert(kWindowPlacementSize == sizeof(WINDOWPLACEMENT), "the stored placement is the 44-byte record");

namespace {

class CWin32SettingsStore final : public ISettingsStore {
public:
    long ReadValue(const char* pszKeyPath, const char* pszName, void* pData, uint32_t& cbData) override {
        HKEY hKey = nullptr;
        LONG lResult = RegOpenKeyExA(HKEY_CURRENT_USER, pszKeyPath, 0, KEY_READ, &hKey);
        if (lResult != ERROR_SUCCESS) return lResult;
        // On the way in, cbData gives the buffer's size; on the way out, it holds the size the
        // registry reports for the value, even when the buffer was too small.
        DWORD cb = cbData;
        lResult = RegQueryValueExA(hKey, pszName, nullptr, nullptr, static_cast<BYTE*>(pData), &cb);
        cbData = cb;
        RegCloseKey(hKey);
        return lResult;
    }

    long WriteValue(const char* pszKeyPath, const char* pszName, uint32_t dwType, const void* pData,
                    uint32_t cbData) override {
        HKEY hKey = nullptr;
        // This opens the key when it exists and creates it otherwise, so the first write of a
        // setting needs no earlier step.
        LONG lResult = RegCreateKeyExA(HKEY_CURRENT_USER, pszKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_WRITE, nullptr, &hKey, nullptr);
        if (lResult != ERROR_SUCCESS) return lResult;
        lResult = RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData);
        RegCloseKey(hKey);
        return lResult;
    }
};

}  // namespace

ISettingsStore& DefaultSettingsStore() {
    // A single store, created on the first call, serves every caller.
    static CWin32SettingsStore s_store;
    return s_store;
}

// The settings store over the ANSI registry functions, below HKEY_CURRENT_USER
// for the user's settings and HKEY_LOCAL_MACHINE for the machine's.
#include <windows.h>

#include "app/Settings.h"

static_assert(kSettingsSuccess == ERROR_SUCCESS, "success result");
static_assert(kSettingTypeBinary == REG_BINARY && kSettingTypeDword == REG_DWORD, "value types");
static_assert(kWindowPlacementSize == sizeof(WINDOWPLACEMENT), "the stored placement is the 44-byte record");

namespace {

HKEY RootOf(ESettingsScope scope) {
    return scope == ESettingsScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class CWin32SettingsStore final : public ISettingsStore {
public:
    long ReadValue(ESettingsScope scope, const char* pszKeyPath, const char* pszName, void* pData,
                   uint32_t& cbData) override {
        HKEY hKey = nullptr;
        LONG lResult = RegOpenKeyExA(RootOf(scope), pszKeyPath, 0, KEY_READ, &hKey);
        if (lResult != ERROR_SUCCESS) return lResult;
        DWORD cb = cbData;
        lResult = RegQueryValueExA(hKey, pszName, nullptr, nullptr, static_cast<BYTE*>(pData), &cb);
        cbData = cb;
        RegCloseKey(hKey);
        return lResult;
    }

    long WriteValue(ESettingsScope scope, const char* pszKeyPath, const char* pszName, uint32_t dwType,
                    const void* pData, uint32_t cbData) override {
        HKEY hKey = nullptr;
        LONG lResult = RegCreateKeyExA(RootOf(scope), pszKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_WRITE, nullptr, &hKey, nullptr);
        if (lResult != ERROR_SUCCESS) return lResult;
        lResult = RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData);
        RegCloseKey(hKey);
        return lResult;
    }

    long DeleteValue(ESettingsScope scope, const char* pszKeyPath, const char* pszName) override {
        HKEY hKey = nullptr;
        LONG lResult = RegOpenKeyExA(RootOf(scope), pszKeyPath, 0, KEY_SET_VALUE, &hKey);
        if (lResult == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
        if (lResult != ERROR_SUCCESS) return lResult;
        lResult = RegDeleteValueA(hKey, pszName);
        RegCloseKey(hKey);
        return lResult == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : lResult;
    }
};

}  // namespace

ISettingsStore& DefaultSettingsStore() {
    static CWin32SettingsStore s_store;
    return s_store;
}

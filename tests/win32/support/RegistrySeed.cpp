/*
 * Seeds the registry for the Windows tests by wrapping the Win32 registry calls in functions that
 * return a gtest `AssertionResult`, whose failure names the root, the key and the system's reason.
 * `CKey` owns each handle opened here and closes it when the function returns. Each Seed function
 * first deletes what is there and then adds its entries one by one, stopping at the first failure.
 * The list of present adapters is a "Count" DWORD plus values named "0", "1" and so on.
 * `SeedPresentAdapters` writes Count as 0, and each `AddPresentAdapter` reads Count, writes the
 * value of that name and then raises Count.
 */
#include "tests/win32/support/RegistrySeed.h"

#include <shlwapi.h>

#include <cstring>

#include "strings/AssembledStrings.h"
#include "tools/win32/Win32Text.h"

namespace regseed {

const char* const kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char* const kFtdiBusKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
const char* const kEnumKey = "SYSTEM\\CurrentControlSet\\Enum";
const char* const kBusPresentKey = "SYSTEM\\CurrentControlSet\\Services\\FTDIBUS\\Enum";

namespace {

/// Closes a key when it goes.
class CKey {
public:
    CKey() = default;
    // Copying is deleted so that only one object closes a given handle.
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    // A key that was never opened stays null and is not closed.
    ~CKey() {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
    }
    // Every caller here passes this to exactly one open or create call, right after construction.
    HKEY* Out() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// Used only in failure messages; any root other than HKLM and HKCU prints as "HK?".
const char* RootName(HKEY hRoot) {
    if (hRoot == HKEY_LOCAL_MACHINE) return "HKLM";
    if (hRoot == HKEY_CURRENT_USER) return "HKCU";
    return "HK?";
}

::testing::AssertionResult Failed(const char* pszWhat, HKEY hRoot, const std::string& strKey, LONG lResult) {
    // For example, `Failed("cannot create", HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 5)` gives "cannot
    // create HKLM\SOFTWARE\X: " followed by the system's message and " (5)".
    return ::testing::AssertionFailure() << pszWhat << " " << RootName(hRoot) << "\\" << strKey << ": "
                                         << SystemReason(static_cast<DWORD>(lResult));
}

::testing::AssertionResult OpenOrCreate(HKEY hRoot, const std::string& strKey, CKey& key) {
    // Below the volatile HARDWARE key only volatile keys can be made.
    const bool bVolatile = hRoot == HKEY_LOCAL_MACHINE && _strnicmp(strKey.c_str(), "HARDWARE\\", 9) == 0;
    // The prefix test compares the 9 characters of "HARDWARE\" case-insensitively, so "hardware\x"
    // is made volatile but "HARDWARE" alone is not. An existing key is only opened, and it keeps
    // the options it was made with. `KEY_ALL_ACCESS` lets callers set, enumerate and delete values
    // through this one handle.
    const LONG lResult = RegCreateKeyExA(hRoot, strKey.c_str(), 0, nullptr,
                                         bVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
    if (lResult != ERROR_SUCCESS) return Failed("cannot create", hRoot, strKey, lResult);
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult CreateRegistryKey(HKEY hRoot, const std::string& strKey) {
    // Only the key's creation matters here; the handle closes when `key` goes out of scope.
    CKey key;
    return OpenOrCreate(hRoot, strKey, key);
}

::testing::AssertionResult SetRegistryValue(HKEY hRoot, const std::string& strKey, const std::string& strName,
                                            DWORD dwType, const void* pData, DWORD cbData) {
    CKey key;
    // Opening or creating the key first means callers never have to make its parents.
    if (auto r = OpenOrCreate(hRoot, strKey, key); !r) return r;
    const LONG lResult =
        RegSetValueExA(key.Get(), strName.c_str(), 0, dwType, static_cast<const BYTE*>(pData), cbData);
    if (lResult != ERROR_SUCCESS)
        return Failed(("cannot set " + strName + " in").c_str(), hRoot, strKey, lResult);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SetRegistryString(HKEY hRoot, const std::string& strKey,
                                             const std::string& strName, const std::string& strText) {
    // The size counts the terminating zero, so "COM3" is stored as 5 bytes.
    return SetRegistryValue(hRoot, strKey, strName, REG_SZ, strText.c_str(),
                            static_cast<DWORD>(strText.size() + 1));
}

::testing::AssertionResult SetRegistryStringWide(HKEY hRoot, const std::string& strKey,
                                                 const std::wstring& strName, const std::wstring& strText) {
    CKey key;
    if (auto r = OpenOrCreate(hRoot, strKey, key); !r) return r;
    // The size is (characters + 1) × `sizeof(wchar_t)`; with 2-byte `wchar_t` on Windows, L"COM3"
    // takes 10 bytes.
    const LONG lResult =
        RegSetValueExW(key.Get(), strName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(strText.c_str()),
                       static_cast<DWORD>((strText.size() + 1) * sizeof(wchar_t)));
    if (lResult != ERROR_SUCCESS) return Failed("cannot set a UTF-16 value in", hRoot, strKey, lResult);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DeleteRegistryValue(HKEY hRoot, const std::string& strKey,
                                               const std::string& strName) {
    CKey key;
    // This opens the key without creating it. A missing key or a missing value both come back as
    // `ERROR_FILE_NOT_FOUND`, which the check below accepts.
    LONG lResult = RegOpenKeyExA(hRoot, strKey.c_str(), 0, KEY_SET_VALUE, key.Out());
    if (lResult == ERROR_SUCCESS) lResult = RegDeleteValueA(key.Get(), strName.c_str());
    if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND)
        return Failed(("cannot delete " + strName + " from").c_str(), hRoot, strKey, lResult);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DeleteRegistryTree(HKEY hRoot, const std::string& strKey) {
    // `SHDeleteKeyA` removes the key together with all of its subkeys.
    const DWORD dwResult = SHDeleteKeyA(hRoot, strKey.c_str());
    if (dwResult != ERROR_SUCCESS && dwResult != ERROR_FILE_NOT_FOUND)
        return Failed("cannot delete", hRoot, strKey, static_cast<LONG>(dwResult));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClearSerialCommMap() {
    CKey key;
    if (auto r = OpenOrCreate(HKEY_LOCAL_MACHINE, kSerialCommKey, key); !r) return r;
    // This always reads index 0, because each deletion moves the remaining values down. The loop
    // ends at the first enumeration error, including when no values are left.
    for (;;) {
        char szName[512];
        // The size must be reset on each pass, because `RegEnumValueA` overwrites it with the
        // length of the name it returned.
        DWORD cchName = sizeof(szName);
        if (RegEnumValueA(key.Get(), 0, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const LONG lResult = RegDeleteValueA(key.Get(), szName);
        if (lResult != ERROR_SUCCESS)
            return Failed((std::string("cannot delete ") + szName + " from").c_str(), HKEY_LOCAL_MACHINE,
                          kSerialCommKey, lResult);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AddSerialPort(const std::string& strDeviceName, const std::string& strPortName) {
    return SetRegistryString(HKEY_LOCAL_MACHINE, kSerialCommKey, strDeviceName, strPortName);
}

::testing::AssertionResult RemoveSerialPort(const std::string& strDeviceName) {
    return DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSerialCommKey, strDeviceName);
}

::testing::AssertionResult SeedSerialCommMap(const std::vector<std::pair<std::string, std::string>>& ports) {
    // Clearing also removes Wine's own entry. A device name given twice keeps the last port, since
    // setting the value again overwrites it.
    if (auto r = ClearSerialCommMap(); !r) return r;
    for (const auto& port : ports) {
        if (auto r = AddSerialPort(port.first, port.second); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AddAdapterPort(const std::string& strDeviceKey, const char* pszFriendlyName,
                                          const char* pszPortName) {
    // For device key "X", this gives `SYSTEM\CurrentControlSet\Enum\FTDIBUS\X\0000`.
    const std::string strInstance = std::string(kFtdiBusKey) + "\\" + strDeviceKey + "\\0000";
    // The instance key is made even when both names are null.
    if (auto r = CreateRegistryKey(HKEY_LOCAL_MACHINE, strInstance); !r) return r;
    if (pszFriendlyName != nullptr) {
        if (auto r = SetRegistryString(HKEY_LOCAL_MACHINE, strInstance, "FriendlyName", pszFriendlyName); !r)
            return r;
    }
    if (pszPortName != nullptr) {
        // `SetRegistryString` creates the "Device Parameters" subkey if it is missing.
        if (auto r = SetRegistryString(HKEY_LOCAL_MACHINE, strInstance + "\\Device Parameters", "PortName",
                                       pszPortName);
            !r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SeedPresentAdapters(const std::vector<std::string>& arDeviceKeys) {
    // Deleting the whole list removes stale numbered values, and the list is then rebuilt starting
    // from Count 0.
    if (auto r = DeletePresentAdapters(); !r) return r;
    if (auto r = CreateRegistryKey(HKEY_LOCAL_MACHINE, kBusPresentKey); !r) return r;
    const DWORD dwZero = 0;
    if (auto r =
            SetRegistryValue(HKEY_LOCAL_MACHINE, kBusPresentKey, "Count", REG_DWORD, &dwZero, sizeof dwZero);
        !r)
        return r;
    for (const std::string& strDeviceKey : arDeviceKeys) {
        if (auto r = AddPresentAdapter(strDeviceKey); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AddPresentAdapter(const std::string& strDeviceKey) {
    std::vector<BYTE> data;
    DWORD dwCount = 0;
    // A missing Count, or one that is not 4 bytes long, counts as 0. For example, with Count 2
    // this writes "2" = "FTDIBUS\X\0000" and then sets Count to 3.
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, kBusPresentKey, "Count", data) && data.size() == sizeof dwCount)
        memcpy(&dwCount, data.data(), sizeof dwCount);
    if (auto r = SetRegistryString(HKEY_LOCAL_MACHINE, kBusPresentKey, std::to_string(dwCount),
                                   "FTDIBUS\\" + strDeviceKey + "\\0000");
        !r)
        return r;
    // Count is raised only after its entry is stored, so a failed entry leaves Count unchanged.
    ++dwCount;
    return SetRegistryValue(HKEY_LOCAL_MACHINE, kBusPresentKey, "Count", REG_DWORD, &dwCount, sizeof dwCount);
}

::testing::AssertionResult DeletePresentAdapters() {
    return DeleteRegistryTree(HKEY_LOCAL_MACHINE, kBusPresentKey);
}

::testing::AssertionResult ClearAdapterBus() {
    if (auto r = DeletePresentAdapters(); !r) return r;
    // `EnumKeyA` and `EnumKeyB` are appended to the Enum path exactly as they are.
    for (const std::string& strKey :
         {std::string(kFtdiBusKey), std::string(kEnumKey) + EnumKeyA, std::string(kEnumKey) + EnumKeyB}) {
        if (auto r = DeleteRegistryTree(HKEY_LOCAL_MACHINE, strKey); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SeedAdapterBus(const std::vector<SAdapterPort>& ports) {
    // This also leaves no present-device list; a caller that needs one calls `SeedPresentAdapters`
    // afterwards.
    if (auto r = ClearAdapterBus(); !r) return r;
    for (const SAdapterPort& port : ports) {
        // `c_str()` is never null, so an empty `strFriendlyName` or `strPortName` is stored as an
        // empty string rather than skipped.
        if (auto r =
                AddAdapterPort(port.strDeviceKey, port.strFriendlyName.c_str(), port.strPortName.c_str());
            !r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

bool ReadRegistryValue(HKEY hRoot, const std::string& strKey, const std::string& strName,
                       std::vector<BYTE>& data, DWORD* pdwType) {
    CKey key;
    // Any failure to open the key returns false, not only a missing key.
    if (RegOpenKeyExA(hRoot, strKey.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return false;
    DWORD dwType = 0;
    DWORD cbData = 0;
    // The first query, with no buffer, only reports the size needed.
    if (RegQueryValueExA(key.Get(), strName.c_str(), nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS)
        return false;
    data.assign(cbData, 0);
    if (RegQueryValueExA(key.Get(), strName.c_str(), nullptr, &dwType, data.data(), &cbData) != ERROR_SUCCESS)
        return false;
    // The data is trimmed to the byte count that the second query reports.
    data.resize(cbData);
    if (pdwType != nullptr) *pdwType = dwType;
    return true;
}

std::string ReadRegistryText(HKEY hRoot, const std::string& strKey, const std::string& strName,
                             const std::string& strMissing) {
    std::vector<BYTE> data;
    if (!ReadRegistryValue(hRoot, strKey, strName, data)) return strMissing;
    // REG_SZ data keep their terminating zero, so "COM3\0" reads back as "COM3". Data with no zero
    // is returned whole, because `find` then returns `npos`.
    const std::string strData(data.begin(), data.end());
    return strData.substr(0, strData.find('\0'));
}

}  // namespace regseed

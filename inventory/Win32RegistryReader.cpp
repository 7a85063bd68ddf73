// The registry reader over the registry functions: ANSI, apart from the
// names read in UTF-16.
#include <windows.h>

#include <string>

#include "inventory/RegistryReader.h"

// Implements the registry reader over the Win32 registry API. Each method copies its in/out
// lengths and types into DWORDs, makes one registry call and copies the results back. Key handles
// are HKEYs reinterpreted as the opaque handle type, so the root and opened keys pass through
// unchanged. The static asserts tie the interface's constants to the system's, so callers can
// compare against either.
static_assert(kRegistryTypeString == REG_SZ, "string value type");
static_assert(kRegistryTypeDword == REG_DWORD, "number value type");
static_assert(kRegistrySuccess == ERROR_SUCCESS, "success result");

namespace {

// Pointer reinterpretation round-trips, so a handle made by FromHkey converts back to the same
// HKEY.
HKEY ToHkey(RegistryKeyHandle hKey) { return reinterpret_cast<HKEY>(hKey); }
RegistryKeyHandle FromHkey(HKEY hKey) { return reinterpret_cast<RegistryKeyHandle>(hKey); }

class CWin32RegistryReader final : public IRegistryReader {
public:
    RegistryKeyHandle MachineRoot() override { return FromHkey(HKEY_LOCAL_MACHINE); }

    long OpenToRead(RegistryKeyHandle hParent, const char* pszPath, RegistryKeyHandle& hKey) override {
        HKEY hOpened = nullptr;
        const LONG lResult = RegOpenKeyExA(ToHkey(hParent), pszPath, 0, KEY_READ, &hOpened);
        // On failure hKey is set to null rather than left as whatever the call wrote, so a caller
        // never holds a handle that must not be closed.
        hKey = lResult == ERROR_SUCCESS ? FromHkey(hOpened) : nullptr;
        return lResult;
    }

    long ReadEntryAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName, std::uint32_t& cchName,
                     std::uint32_t& dwType, unsigned char* pData, std::uint32_t& cbData) override {
        // The DWORD copies bridge the interface's uint32 references and the API's DWORD pointers;
        // sizes go in as buffer sizes and come back as the API set them.
        DWORD cch = cchName;
        DWORD type = dwType;
        DWORD cb = cbData;
        const LONG lResult = RegEnumValueA(ToHkey(hKey), nIndex, pszName, &cch, nullptr, &type, pData, &cb);
        cchName = cch;
        dwType = type;
        cbData = cb;
        return lResult;
    }

    long ReadSubKeyNameAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName,
                          std::uint32_t& cchName) override {
        DWORD cch = cchName;
        const LONG lResult =
            RegEnumKeyExA(ToHkey(hKey), nIndex, pszName, &cch, nullptr, nullptr, nullptr, nullptr);
        cchName = cch;
        return lResult;
    }

    long ReadValue(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                   unsigned char* pData, std::uint32_t& cbData) override {
        DWORD type = dwType;
        DWORD cb = cbData;
        const LONG lResult = RegQueryValueExA(ToHkey(hKey), pszValueName, nullptr, &type, pData, &cb);
        dwType = type;
        cbData = cb;
        return lResult;
    }

    long ReadEntryNameAtWide(RegistryKeyHandle hKey, std::uint32_t nIndex, char16_t* pszName,
                             std::uint32_t& cchName) override {
        DWORD cch = cchName;
        // On Windows wchar_t is a 16-bit UTF-16 unit like char16_t, so the buffer is passed as is.
        const LONG lResult = RegEnumValueW(ToHkey(hKey), nIndex, reinterpret_cast<wchar_t*>(pszName), &cch,
                                           nullptr, nullptr, nullptr, nullptr);
        cchName = cch;
        return lResult;
    }

    long ReadValueWide(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                       char16_t* pData, std::uint32_t& cbData) override {
        // The value names the inventory asks for are ASCII.
        std::wstring strName;
        // Each byte is widened to the same code unit, which matches the name's meaning only for
        // ASCII; for example "Name" becomes L"Name".
        for (const char* p = pszValueName; *p != '\0'; ++p)
            strName += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        DWORD type = dwType;
        DWORD cb = cbData;
        const LONG lResult = RegQueryValueExW(ToHkey(hKey), strName.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(pData), &cb);
        dwType = type;
        cbData = cb;
        return lResult;
    }

    long Close(RegistryKeyHandle hKey) override { return RegCloseKey(ToHkey(hKey)); }
};

}  // namespace

// Constructed on first call; every call returns the same object, which lives until program exit.
IRegistryReader& DefaultRegistryReader() {
    static CWin32RegistryReader s_reader;
    return s_reader;
}

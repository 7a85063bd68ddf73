// The system's libraries, loaded by their full path in the system directory,
// so that a file of the same name beside the program or in the current
// directory is never picked up instead. Works on every Windows from XP on
// (the newer LoadLibraryEx search flags do not).
#include <windows.h>

#include <cstring>

#include "base/SystemLibraries.h"

static_assert(sizeof(LibraryHandle) == sizeof(HMODULE), "library handle");

namespace {

/// Loads pszName (a bare file name) from the system directory; null when
/// the directory is unknown, the path would not fit or the library is absent.
HMODULE LoadSystemLibrary(const char* pszName) {
    char szPath[MAX_PATH];
    const UINT cchDir = GetSystemDirectoryA(szPath, MAX_PATH);
    if (cchDir == 0 || cchDir >= MAX_PATH) return nullptr;
    const size_t cchName = std::strlen(pszName);
    const bool bNeedSlash = szPath[cchDir - 1] != '\\';
    if (cchDir + (bNeedSlash ? 1 : 0) + cchName >= MAX_PATH) return nullptr;
    char* p = szPath + cchDir;
    if (bNeedSlash) *p++ = '\\';
    std::memcpy(p, pszName, cchName + 1);
    return LoadLibraryA(szPath);
}

class CWin32SystemLibraries final : public ISystemLibraries {
public:
    LibraryHandle Load(const char* pszName) override { return LoadSystemLibrary(pszName); }
    ProcAddress Lookup(LibraryHandle hLibrary, const char* pszName) override {
        return reinterpret_cast<ProcAddress>(GetProcAddress(static_cast<HMODULE>(hLibrary), pszName));
    }
    void Free(LibraryHandle hLibrary) override { FreeLibrary(static_cast<HMODULE>(hLibrary)); }
};

}  // namespace

ISystemLibraries& DefaultSystemLibraries() {
    static CWin32SystemLibraries s_system;
    return s_system;
}

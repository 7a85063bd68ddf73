// The system libraries whose functions may be absent: every such function is
// looked up by name at run time through the installed seam, so the program
// starts whether or not the function exists. Windows builds start with the
// system's libraries, loaded from the system directory only; other builds
// with none present. Tests install a fake to present other systems.
//
// Binding reads the same everywhere: load the library (CScopedLibrary, or
// Load for one kept longer), then BindFunction for each function; a missing
// library or function is a result, never an error.
#pragma once

// The system functions use the stdcall convention on 32-bit Windows; on
// 64-bit Windows and elsewhere there is only one convention. Function types
// of system functions are declared with it, so that a call through a bound
// pointer matches the callee.
#if defined(_WIN32) && !defined(_WIN64)
#define LINTRA_WINAPI __stdcall
#else
#define LINTRA_WINAPI
#endif

/// A loaded library; null when it did not load.
using LibraryHandle = void*;
/// Any function looked up by name; cast to its real type before calling.
using ProcAddress = void (*)();

class ISystemLibraries {
public:
    virtual ~ISystemLibraries() = default;
    /// Loads the system library of that bare file name from the system
    /// directory, never from beside the program; null when it is not present.
    virtual LibraryHandle Load(const char* pszName) = 0;
    /// The function of that name in a loaded library; null when it has none.
    virtual ProcAddress Lookup(LibraryHandle hLibrary, const char* pszName) = 0;
    /// Releases one load of the library.
    virtual void Free(LibraryHandle hLibrary) = 0;
};

/// The installed system libraries.
ISystemLibraries& SystemLibraries();

/// Installs a seam, or with null the start-up one again. Not owned.
void SetSystemLibraries(ISystemLibraries* pLibraries);

/// The platform's own: defined by Win32SystemLibraries.cpp in Windows
/// builds, by AbsentSystemLibraries.cpp elsewhere.
ISystemLibraries& DefaultSystemLibraries();

/// Looks a function up in a loaded library and stores it under its real
/// type; false, with pfn null, when the library did not load or lacks it.
template <typename Function>
bool BindFunction(ISystemLibraries& libraries, LibraryHandle hLibrary, const char* pszName, Function& pfn) {
    pfn = hLibrary != nullptr ? reinterpret_cast<Function>(libraries.Lookup(hLibrary, pszName)) : nullptr;
    return pfn != nullptr;
}

/// Holds one load of a library and frees it when it goes.
class CScopedLibrary {
public:
    CScopedLibrary(ISystemLibraries& libraries, const char* pszName)
        : m_libraries(libraries), m_hLibrary(libraries.Load(pszName)) {}
    ~CScopedLibrary() {
        if (m_hLibrary != nullptr) m_libraries.Free(m_hLibrary);
    }
    CScopedLibrary(const CScopedLibrary&) = delete;
    CScopedLibrary& operator=(const CScopedLibrary&) = delete;
    LibraryHandle Get() const { return m_hLibrary; }

private:
    ISystemLibraries& m_libraries;
    LibraryHandle m_hLibrary;
};

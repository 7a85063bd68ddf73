// System libraries for tests that offer only the image checksum function,
// under the system's names (imagehlp.dll, CheckSumMappedFile). It computes
// the PE checksum with our own ComputeImageChecksum, as the system's function
// does, so that the driver file routines patch natively as on Windows; a test
// can have it deliver a chosen value instead, or leave the library or the
// function out. Loads, frees, the names asked for and the calls are recorded,
// so that a test can see the library freed on every path.
//
// The function is a plain system-shaped function: its calls go to the fake
// whose library was loaded last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/SystemLibraries.h"

class CFakeChecksumLibrary final : public ISystemLibraries {
public:
    CFakeChecksumLibrary() = default;
    ~CFakeChecksumLibrary() override;
    CFakeChecksumLibrary(const CFakeChecksumLibrary&) = default;
    CFakeChecksumLibrary& operator=(const CFakeChecksumLibrary&) = default;

    bool m_bLibraryPresent = true;
    bool m_bFunctionPresent = true;
    bool m_bChosenChecksum = false;      ///< deliver m_dwChecksum, not the PE checksum
    uint32_t m_dwChecksum = 0x12345678;  ///< the chosen value

    int m_nLoads = 0;
    int m_nFrees = 0;
    std::vector<std::string> m_strLoadedNames;    ///< every name asked for, loaded or not
    std::vector<std::string> m_strFunctionNames;  ///< every function asked for, found or not
    /// Per call: the length and the values the two output variables held on entry.
    struct SCall {
        uint32_t cbImage;
        uint32_t dwHeaderSumOnEntry;
        uint32_t dwChecksumOnEntry;
    };
    std::vector<SCall> m_calls;

    LibraryHandle Load(const char* pszName) override;
    ProcAddress Lookup(LibraryHandle hLibrary, const char* pszName) override;
    void Free(LibraryHandle hLibrary) override;

private:
    static void* LINTRA_WINAPI FakeCheckSumMappedFile(void* pBase, std::uint32_t cbFile,
                                                      std::uint32_t* pdwHeaderSum,
                                                      std::uint32_t* pdwChecksum);
    static CFakeChecksumLibrary* s_pLoaded;
};

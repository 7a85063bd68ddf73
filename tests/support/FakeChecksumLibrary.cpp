#include "tests/support/FakeChecksumLibrary.h"

#include <cassert>
#include <cstring>

#include "driverfile/ChecksumApi.h"
#include "driverfile/PeImage.h"
#include "strings/AnsiText.h"
#include "tests/support/PeChecksum.h"

namespace {

// The handle of the fake library; any non-null value does. Library names
// compare without regard to letter case, function names exactly.
LibraryHandle const kImagehlpHandle = reinterpret_cast<LibraryHandle>(static_cast<std::uintptr_t>(0x70000));

}  // namespace

CFakeChecksumLibrary* CFakeChecksumLibrary::s_pLoaded = nullptr;

CFakeChecksumLibrary::~CFakeChecksumLibrary() {
    if (&SystemLibraries() == this) SetSystemLibraries(nullptr);
    if (s_pLoaded == this) s_pLoaded = nullptr;
}

LibraryHandle CFakeChecksumLibrary::Load(const char* pszName) {
    m_strLoadedNames.push_back(pszName);
    if (!m_bLibraryPresent || !TextEqualsNoCase(pszName, "imagehlp.dll")) return nullptr;
    ++m_nLoads;
    s_pLoaded = this;
    return kImagehlpHandle;
}

ProcAddress CFakeChecksumLibrary::Lookup(LibraryHandle hLibrary, const char* pszName) {
    m_strFunctionNames.push_back(pszName);
    if (hLibrary != kImagehlpHandle || m_nLoads == m_nFrees) return nullptr;
    if (!m_bFunctionPresent || std::strcmp(pszName, "CheckSumMappedFile") != 0) return nullptr;
    // Checked against the portable shape, so a change of either shows here.
    const PFN_CheckSumMappedFile pfn = &FakeCheckSumMappedFile;
    return reinterpret_cast<ProcAddress>(pfn);
}

void CFakeChecksumLibrary::Free(LibraryHandle hLibrary) {
    if (hLibrary == kImagehlpHandle) ++m_nFrees;
}

void* LINTRA_WINAPI CFakeChecksumLibrary::FakeCheckSumMappedFile(void* pBase, std::uint32_t cbFile,
                                                                 std::uint32_t* pdwHeaderSum,
                                                                 std::uint32_t* pdwChecksum) {
    assert(s_pLoaded != nullptr && "called without a loaded fake library");
    CFakeChecksumLibrary& self = *s_pLoaded;
    self.m_calls.push_back({cbFile, *pdwHeaderSum, *pdwChecksum});
    const uint8_t* pImage = static_cast<const uint8_t*>(pBase);
    size_t nField = 0;
    *pdwHeaderSum = FindChecksumField(pImage, cbFile, nField) ? ReadLe32(pImage + nField) : 0;
    *pdwChecksum = self.m_bChosenChecksum ? self.m_dwChecksum : ComputeImageChecksum(pImage, cbFile);
    // The image's headers, which the checksum update does not read.
    return nullptr;
}

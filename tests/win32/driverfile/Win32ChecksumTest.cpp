// Our PE checksum against the system's imagehlp.dll and against the value
// the linker stored, on the PE files of the prefix and on patched images.
#include <cstdlib>
#include <iostream>

#include "base/SystemLibraries.h"
#include "driverfile/ChecksumApi.h"
#include "driverfile/PeImage.h"
#include "tests/support/DriverImage.h"
#include "tests/support/PeChecksum.h"
#include "tests/win32/driverfile/Win32DriverFiles.h"

namespace {

// Signature of CheckSumMappedFile as these tests call it: the image's base and size go in, the
// header's stored checksum and the computed checksum come out, and a pointer to the NT headers is
// returned.
typedef PIMAGE_NT_HEADERS(WINAPI* PfnCheckSumMappedFile)(PVOID, DWORD, PDWORD, PDWORD);

// Each test loads imagehlp.dll through SystemLibraries and binds CheckSumMappedFile into
// m_pfnCheckSum. A failed load or bind ends the test inside SetUp, and TearDown still runs, which
// is why it checks the handle for null.
class Win32ChecksumTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_hImagehlp = SystemLibraries().Load("imagehlp.dll");
        ASSERT_NE(nullptr, m_hImagehlp) << LastErrorText();
        ASSERT_TRUE(BindFunction(SystemLibraries(), m_hImagehlp, "CheckSumMappedFile", m_pfnCheckSum));
    }
    void TearDown() override {
        if (m_hImagehlp != nullptr) SystemLibraries().Free(m_hImagehlp);
    }

    /// The system's checksum of the image. Wine's function reads an odd
    /// last byte as a whole word, so it gets the zero byte it reads past
    /// the end.
    uint32_t SystemChecksum(const std::vector<uint8_t>& image) {
        // Only the copy gets the extra zero, and the size passed on stays the image's own. The
        // padding therefore matters only for that read past the end, and the caller's vector is
        // never changed.
        std::vector<uint8_t> padded = image;
        padded.push_back(0);
        DWORD dwHeaderSum = 0;
        DWORD dwChecksum = 0;
        m_pfnCheckSum(padded.data(), static_cast<DWORD>(image.size()), &dwHeaderSum, &dwChecksum);
        return dwChecksum;
    }

    LibraryHandle m_hImagehlp = nullptr;
    PfnCheckSumMappedFile m_pfnCheckSum = nullptr;
};

// GetSystemDirectoryA returns the number of characters copied, without the terminator, and zero on
// failure, which gives an empty string.
std::string SystemDirectory() {
    char sz[MAX_PATH];
    const UINT cch = GetSystemDirectoryA(sz, MAX_PATH);
    return std::string(sz, cch);
}

/// The PE files of a directory, with the offset of their checksum field.
std::vector<std::string> PeFilesIn(const std::string& strPattern) {
    // Each found name is joined to the directory part of the pattern, everything up to and
    // including its last backslash. With no match the list is empty, and only paths come back; the
    // checksum field is found later by FindChecksumField.
    std::vector<std::string> paths;
    const std::string strDirectory = strPattern.substr(0, strPattern.find_last_of('\\') + 1);
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(strPattern.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE) return paths;
    do {
        paths.push_back(strDirectory + data.cFileName);
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    return paths;
}

// Every DLL of the system directory and every .sys file below drivers must get the same checksum
// from us and from the system. Files that FindChecksumField rejects are skipped and not counted.
// Stored checksums are only counted and reported, never asserted.
TEST_F(Win32ChecksumTest, AgreesWithSystemOnPrefixFiles) {
    const std::string strSystem = SystemDirectory();
    std::vector<std::string> paths = PeFilesIn(strSystem + "\\*.dll");
    for (const std::string& strPath : PeFilesIn(strSystem + "\\drivers\\*.sys")) paths.push_back(strPath);
    int nFiles = 0;
    int nStored = 0;
    int nStoredMatching = 0;
    for (const std::string& strPath : paths) {
        std::vector<uint8_t> image = ReadRealFile(strPath);
        size_t nField = 0;
        if (!FindChecksumField(image.data(), image.size(), nField)) continue;
        ++nFiles;
        const uint32_t dwOurs = ComputeImageChecksum(image.data(), image.size());
        EXPECT_EQ(SystemChecksum(image), dwOurs) << strPath << ", " << image.size() << " bytes";
        const uint32_t dwStored = ReadLe32(&image[nField]);
        if (dwStored != 0) ++nStored;
        if (dwStored != 0 && dwStored == dwOurs) ++nStoredMatching;
    }
    std::cout << "prefix PE files: " << nFiles << ", with a stored checksum: " << nStored
              << ", of which match their content: " << nStoredMatching << std::endl;
    RecordProperty("PrefixPeFiles", nFiles);
    RecordProperty("PrefixStoredChecksums", nStored);
    RecordProperty("PrefixStoredChecksumsMatching", nStoredMatching);
    EXPECT_GT(nFiles, 0);
}

// The variable holds '|'-separated Unix paths, each turned into a Z: path with backslashes. The
// loop runs while nStart <= size so the last segment is taken: "a|b" yields Z:a, then Z:b, then
// stops at nStart 4. Empty segments, as in "a||b" or after a trailing '|', are dropped.
TEST_F(Win32ChecksumTest, AgreesWithSystemAndLinkerOnLinkedFiles) {
    const char* pszList = std::getenv("LINTRA_LINKED_PE_FILES");
    if (pszList == nullptr || *pszList == '\0') GTEST_SKIP() << "no linked PE files named";
    std::vector<std::string> paths;
    std::string strList = pszList;
    for (size_t nStart = 0; nStart <= strList.size();) {
        size_t nEnd = strList.find('|', nStart);
        if (nEnd == std::string::npos) nEnd = strList.size();
        std::string strPath = "Z:" + strList.substr(nStart, nEnd - nStart);
        for (char& ch : strPath) ch = ch == '/' ? '\\' : ch;
        if (nEnd > nStart) paths.push_back(strPath);
        nStart = nEnd + 1;
    }
    int nPe32 = 0;
    int nPe32Plus = 0;
    for (const std::string& strPath : paths) {
        std::vector<uint8_t> image = ReadRealFile(strPath);
        size_t nField = 0;
        ASSERT_TRUE(FindChecksumField(image.data(), image.size(), nField)) << strPath;
        const uint32_t dwStored = ReadLe32(&image[nField]);
        // A zero field means no checksum was stored, so the file is neither compared nor counted.
        if (dwStored == 0) continue;
        (ReadLe16(&image[nField - 64]) == 0x10B ? nPe32 : nPe32Plus)++;
        const uint32_t dwOurs = ComputeImageChecksum(image.data(), image.size());
        EXPECT_EQ(dwStored, dwOurs) << strPath;
        EXPECT_EQ(SystemChecksum(image), dwOurs) << strPath;
    }
    std::cout << "linked PE files with a stored checksum: " << nPe32 << " PE32, " << nPe32Plus << " PE32+"
              << std::endl;
    RecordProperty("LinkedPe32", nPe32);
    RecordProperty("LinkedPe32Plus", nPe32Plus);
    EXPECT_GT(nPe32 + nPe32Plus, 0);
}

// Each seed gives a different synthetic image, with the case's name in all four slots of both
// table copies, the empty name and a non-ASCII character included.
TEST_F(Win32ChecksumTest, PatchedImagesGetTheSystemsChecksum) {
    // Through the real binding: imagehlp.dll from the system directory.
    // case seed, names written into the table
    const struct {
        uint32_t dwSeed;
        const char16_t* pszName;
    } cases[] = {
        {1, u"\\Device\\VCP0"},    {2, u"\\Device\\Serial16"}, {3, u""},
        {4, u"\\Device\\Serial0"}, {5, u"\\\u00ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwSeed);
        SDriverImageOptions options;
        options.dwSeed = c.dwSeed;
        for (int i = 0; i < 4; ++i) options.astrFirstCopy[i] = options.astrSecondCopy[i] = c.pszName;
        std::vector<uint8_t> image = MakeDriverImage(options);
        // The system takes the synthetic image for a PE image: it finds its headers.
        DWORD dwHeaderSum = 0;
        DWORD dwChecksum = 0;
        // The synthetic image has its NT headers at offset 128, so the system's function must
        // return that address. dwHeaderSum must be the checksum field as the image was made.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(image.data()) + 128,
                  reinterpret_cast<uint8_t*>(m_pfnCheckSum(image.data(), static_cast<DWORD>(image.size()),
                                                           &dwHeaderSum, &dwChecksum)));
        EXPECT_EQ(options.dwChecksumField, dwHeaderSum);
        ASSERT_TRUE(UpdateImageChecksum(image.data(), static_cast<uint32_t>(image.size())));
        const uint32_t dwStored = StoredChecksum(image);
        EXPECT_EQ(ComputeImageChecksum(image.data(), image.size()), dwStored);
        EXPECT_EQ(SystemChecksum(image), dwStored);
        EXPECT_NE(0x13385u, dwStored);
    }
}

// A library that does not exist gives a null handle. kernel32.dll has no CheckSumMappedFile, so
// that bind fails and leaves the pointer null, while imagehlp.dll binds.
TEST(Win32ChecksumBindingTest, MissingLibraryOrFunctionIsNoBinding) {
    ISystemLibraries& libraries = SystemLibraries();
    EXPECT_EQ(nullptr, libraries.Load("no-such-library-here.dll"));
    PFN_CheckSumMappedFile pfnCheckSum = nullptr;
    CScopedLibrary kernel(libraries, "kernel32.dll");
    ASSERT_NE(nullptr, kernel.Get());
    EXPECT_FALSE(BindFunction(libraries, kernel.Get(), "CheckSumMappedFile", pfnCheckSum));
    EXPECT_EQ(nullptr, pfnCheckSum);
    CScopedLibrary imagehlp(libraries, "imagehlp.dll");
    ASSERT_NE(nullptr, imagehlp.Get());
    EXPECT_TRUE(BindFunction(libraries, imagehlp.Get(), "CheckSumMappedFile", pfnCheckSum));
}

}  // namespace

// The product in dist/ carries the build's version: in the numbers and texts
// of its version resource and in its manifest's identity. The release is
// named after the same version.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LintraVersion.h"
#include "gtest/gtest.h"
#include "tests/support/PeFacts.h"

namespace {

std::string SourceDir() {
    const char* psz = std::getenv("LINTRA_SOURCE_DIR");
    return psz != nullptr ? psz : ".";
}

uint32_t U32(const std::string& str, size_t at) {
    uint32_t dw = 0;
    for (size_t i = 0; i < 4; ++i) dw |= static_cast<uint32_t>(static_cast<unsigned char>(str[at + i])) << (8 * i);
    return dw;
}

std::string Utf16(const std::string& strAscii) {
    std::string str;
    for (char c : strAscii) {
        str += c;
        str += '\0';
    }
    return str;
}

TEST(ProductVersion, ResourcesAndManifestCarryTheBuildsVersion) {
    const std::string strPath = SourceDir() + "/dist/LintraConfig.exe";
    std::ifstream file(strPath, std::ios::binary);
    ASSERT_TRUE(file) << strPath << " is missing (make build-mingw)";
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SPeFacts facts;
    std::string strError;
    ASSERT_TRUE(ReadPeFacts(image, facts, strError)) << strPath << ": " << strError;

    const std::vector<std::string>& arVersions = facts.mapResources[kResourceTypeVersion];
    ASSERT_EQ(1u, arVersions.size()) << "version resources";
    const std::string& strVersion = arVersions[0];
    // VS_FIXEDFILEINFO: its signature, then the structure version, then the
    // file version and the product version, each as most and least significant half.
    const size_t nFixed = strVersion.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(std::string::npos, nFixed) << "no VS_FIXEDFILEINFO";
    ASSERT_LE(nFixed + 24, strVersion.size());
    const uint32_t dwMs = (LINTRA_VERSION_MAJOR << 16) | LINTRA_VERSION_MINOR;
    const uint32_t dwLs = LINTRA_VERSION_PATCH << 16;
    EXPECT_EQ(dwMs, U32(strVersion, nFixed + 8)) << "file version, major.minor";
    EXPECT_EQ(dwLs, U32(strVersion, nFixed + 12)) << "file version, patch";
    EXPECT_EQ(dwMs, U32(strVersion, nFixed + 16)) << "product version, major.minor";
    EXPECT_EQ(dwLs, U32(strVersion, nFixed + 20)) << "product version, patch";
    for (const char* pszName : {"FileVersion", "ProductVersion"}) {
        // The key, its terminator and padding to four bytes, then the value.
        const std::string strKey = Utf16(pszName) + std::string(2, '\0');
        const size_t nKey = strVersion.find(strKey);
        ASSERT_NE(std::string::npos, nKey) << pszName;
        size_t nValue = nKey + strKey.size();
        while (nValue % 4 != 0 && nValue < strVersion.size() && strVersion[nValue] == '\0') ++nValue;
        EXPECT_EQ(Utf16(LINTRA_VERSION_TEXT) + std::string(2, '\0'),
                  strVersion.substr(nValue, Utf16(LINTRA_VERSION_TEXT).size() + 2))
            << pszName;
    }

    const std::vector<std::string>& arManifests = facts.mapResources[kResourceTypeManifest];
    ASSERT_EQ(1u, arManifests.size()) << "manifest resources";
    EXPECT_NE(std::string::npos,
              arManifests[0].find("name=\"Velkor.LintraConfig\" version=\"" LINTRA_VERSION_ASSEMBLY "\""))
        << arManifests[0];
}

}  // namespace

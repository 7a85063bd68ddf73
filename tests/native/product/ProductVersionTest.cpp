// The product in dist/ carries the build's version: in the numbers and texts
// of its version resource and in its manifest's identity. The release is
// named after the same version. Its copyright holder is the licence's.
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
    for (size_t i = 0; i < 4; ++i)
        dw |= static_cast<uint32_t>(static_cast<unsigned char>(str[at + i])) << (8 * i);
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

/// The value of a string of the version resource's StringFileInfo, as
/// UTF-16 with its terminator; empty when the key is not there.
std::string StringValue(const std::string& strVersion, const char* pszName, size_t cchValue) {
    // The key, its terminator and padding to four bytes, then the value.
    const std::string strKey = Utf16(pszName) + std::string(2, '\0');
    const size_t nKey = strVersion.find(strKey);
    if (nKey == std::string::npos) return std::string();
    size_t nValue = nKey + strKey.size();
    while (nValue % 4 != 0 && nValue < strVersion.size() && strVersion[nValue] == '\0') ++nValue;
    return strVersion.substr(nValue, 2 * (cchValue + 1));
}

bool ReadProduct(SPeFacts& facts, std::string& strError) {
    const std::string strPath = SourceDir() + "/dist/LintraConfig.exe";
    std::ifstream file(strPath, std::ios::binary);
    if (!file) {
        strError = strPath + " is missing (make build-mingw)";
        return false;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (ReadPeFacts(image, facts, strError)) return true;
    strError = strPath + ": " + strError;
    return false;
}

TEST(ProductVersion, ResourcesAndManifestCarryTheBuildsVersion) {
    SPeFacts facts;
    std::string strError;
    ASSERT_TRUE(ReadProduct(facts, strError)) << strError;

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
    // The text carries the development mark between releases; the numbers cannot.
    for (const char* pszName : {"FileVersion", "ProductVersion"}) {
        EXPECT_EQ(Utf16(LINTRA_VERSION_TEXT) + std::string(2, '\0'),
                  StringValue(strVersion, pszName, std::string(LINTRA_VERSION_TEXT).size()))
            << pszName;
    }

    const std::vector<std::string>& arManifests = facts.mapResources[kResourceTypeManifest];
    ASSERT_EQ(1u, arManifests.size()) << "manifest resources";
    EXPECT_NE(std::string::npos,
              arManifests[0].find("name=\"Velkor.LintraConfig\" version=\"" LINTRA_VERSION_ASSEMBLY "\""))
        << arManifests[0];
}

TEST(ProductVersion, CopyrightHolderIsTheLicencesOne) {
    std::ifstream licence(SourceDir() + "/LICENSE", std::ios::binary);
    ASSERT_TRUE(licence) << SourceDir() << "/LICENSE is missing";
    std::string strLine, strCopyright;
    while (std::getline(licence, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        if (strLine.compare(0, 10, "Copyright ") == 0) {
            strCopyright = strLine;
            break;
        }
    }
    ASSERT_FALSE(strCopyright.empty()) << "LICENSE has no line that begins with \"Copyright \"";

    SPeFacts facts;
    std::string strError;
    ASSERT_TRUE(ReadProduct(facts, strError)) << strError;
    const std::vector<std::string>& arVersions = facts.mapResources[kResourceTypeVersion];
    ASSERT_EQ(1u, arVersions.size()) << "version resources";
    EXPECT_EQ(Utf16(strCopyright) + std::string(2, '\0'),
              StringValue(arVersions[0], "LegalCopyright", strCopyright.size()))
        << "LegalCopyright of the version resource, against LICENSE's \"" << strCopyright << "\"";
}

}  // namespace

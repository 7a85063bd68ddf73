// The three driver paths and the extension swap.
#include <cstring>

#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "strings/AssembledStrings.h"
#include "strings/PathText.h"

std::string g_strDriverPath;
std::string g_strBackupPath;
std::string g_strSparePath;

namespace {

// The limits of a path and of the pieces it splits into: a 260-byte buffer
// with its terminating zero; a directory and a base name of 255 characters.
constexpr size_t kMaxPathChars = 259;
constexpr size_t kMaxPieceChars = 255;

/// Drive, directory (a separator added unless it ends in one), base name and
/// extension (a dot added unless it starts with one).
std::string ComposePath(const std::string& strDrive, const std::string& strDirectory,
                        const std::string& strBase, const std::string& strExtension) {
    std::string strPath = strDrive;
    if (!strDirectory.empty()) {
        strPath += strDirectory;
        if (!EndsInSeparator(strDirectory)) strPath += '\\';
    }
    strPath += strBase;
    if (!strExtension.empty()) {
        if (strExtension[0] != '.') strPath += '.';
        strPath += strExtension;
    }
    return strPath;
}

/// The path with another extension; false when it or its pieces exceed the
/// path limits.
bool WithExtension(const char* pszPath, const char* pszExtension, std::string& strResult) {
    const SPathParts parts = SplitPath(pszPath);
    if (parts.strDirectory.size() > kMaxPieceChars || parts.strBase.size() > kMaxPieceChars) return false;
    std::string strPath = ComposePath(parts.strDrive, parts.strDirectory, parts.strBase, pszExtension);
    if (strPath.size() > kMaxPathChars) return false;
    strResult.swap(strPath);
    return true;
}

}  // namespace

void ReplaceExtension(char* pszPath, const char* pszExtension) {
    if (pszPath == nullptr || pszExtension == nullptr) return;
    // A buffer without its terminating zero is no path; leave it alone.
    if (std::memchr(pszPath, '\0', kMaxPathChars + 1) == nullptr) return;
    std::string strResult;
    if (!WithExtension(pszPath, pszExtension, strResult)) return;
    std::memcpy(pszPath, strResult.c_str(), strResult.size() + 1);
}

bool BuildDriverPaths() {
    std::string strSystem;
    if (!DriverFileSystem().SystemDirectory(strSystem) || strSystem.empty()) return false;
    if (strSystem.find('\0') != std::string::npos) return false;
    const std::string strDirectory = strSystem + DriverDirSuffix;
    const std::string strDriver = ComposePath("", strDirectory, DriverBaseName, DriverExtension);
    if (strDriver.size() > kMaxPathChars) return false;

    // Each path must also survive the split that ReplaceExtension makes, so
    // check it by making the copies' paths through the same rule.
    std::string strSameAgain, strBackup, strSpare;
    if (!WithExtension(strDriver.c_str(), DriverExtension, strSameAgain) || strSameAgain != strDriver)
        return false;
    if (!WithExtension(strDriver.c_str(), BackupExtension, strBackup)) return false;
    if (!WithExtension(strBackup.c_str(), SpareExtension, strSpare)) return false;

    g_strDriverPath = strDriver;
    g_strBackupPath = strBackup;
    g_strSparePath = strSpare;
    return true;
}

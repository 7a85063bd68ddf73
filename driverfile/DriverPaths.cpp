// The three driver paths and the extension swap.
#include <cstring>

#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "strings/AssembledStrings.h"
#include "strings/PathText.h"

namespace {

// The three paths, private to this file: BuildDriverPaths is the one place
// that writes them; everyone else reads them through the const references of
// DriverFile.h.
std::string s_strDriverPath;
std::string s_strBackupPath;
std::string s_strSparePath;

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

}  // namespace

const std::string& g_strDriverPath = s_strDriverPath;
const std::string& g_strBackupPath = s_strBackupPath;
const std::string& g_strSparePath = s_strSparePath;

bool ReplaceExtension(char* pszPath, const char* pszExtension) {
    if (pszPath == nullptr || pszExtension == nullptr) return false;
    // A buffer without its terminating zero is no path; leave it alone.
    if (std::memchr(pszPath, '\0', kMaxPathChars + 1) == nullptr) return false;
    const SPathParts parts = SplitPath(pszPath);
    if (parts.strDirectory.size() > kMaxPieceChars || parts.strBase.size() > kMaxPieceChars) return false;
    const std::string strPath = ComposePath(parts.strDrive, parts.strDirectory, parts.strBase, pszExtension);
    if (strPath.size() > kMaxPathChars) return false;
    std::memcpy(pszPath, strPath.c_str(), strPath.size() + 1);
    return true;
}

bool BuildDriverPaths() {
    std::string strSystem;
    if (!DriverFileSystem().SystemDirectory(strSystem) || strSystem.empty()) return false;
    if (strSystem.find('\0') != std::string::npos) return false;
    const std::string strDirectory = strSystem + DriverDirSuffix;
    const std::string strDriver = ComposePath("", strDirectory, DriverBaseName, DriverExtension);
    if (strDriver.size() > kMaxPathChars) return false;

    // The copies' paths are the driver path with its extension replaced, in
    // a path buffer. The driver path itself must survive that split whole
    // (no piece beyond 255 characters), so it is put through it first.
    char szPath[kMaxPathChars + 1];
    std::memcpy(szPath, strDriver.c_str(), strDriver.size() + 1);
    if (!ReplaceExtension(szPath, DriverExtension) || strDriver != szPath) return false;
    if (!ReplaceExtension(szPath, BackupExtension)) return false;
    const std::string strBackup = szPath;
    if (!ReplaceExtension(szPath, SpareExtension)) return false;
    const std::string strSpare = szPath;

    s_strDriverPath = strDriver;
    s_strBackupPath = strBackup;
    s_strSparePath = strSpare;
    return true;
}

// Declared for the tests only, in tests/support/ProcessState.h.
void ClearDriverPaths() {
    s_strDriverPath.clear();
    s_strBackupPath.clear();
    s_strSparePath.clear();
}

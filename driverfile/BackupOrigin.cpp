// Whether the backup copy is the original of the installed driver file, and
// the way out when it is not: a backup copy left behind by another STEP 5
// installation is kept under a new name, and a fresh one is made.
#include <vector>

#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "driverfile/FileReplacement.h"
#include "driverfile/PeImage.h"

namespace {

/// The names tried, in turn, for keeping a backup copy that is not the
/// original, appended to the backup copy's path.
const char* const kKeptSuffixes[] = {".old",  ".old2", ".old3", ".old4", ".old5",
                                     ".old6", ".old7", ".old8", ".old9"};

bool ReadDriverSizedFile(const std::string& strPath, std::vector<uint8_t>& image) {
    image.assign(kDriverFileSize, 0);
    uint32_t cbRead = 0;
    return DriverFileSystem().ReadBytes(strPath.c_str(), 0, image.data(), kDriverFileSize, cbRead) &&
           cbRead == kDriverFileSize;
}

/// Whether the two images are equal outside the bytes that a patch changes:
/// the checksum field and the two copies of the device-name table.
bool SameOutsidePatchedBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const uint32_t nTableEnd = kNameTableCopyOffset + 4 * kNameSlotBytes;
    for (uint32_t i = 0; i < kDriverFileSize; ++i) {
        if (i >= kChecksumFieldOffset && i < kChecksumFieldOffset + 4) continue;
        if (i >= kNameTableOffset && i < nTableEnd) continue;
        if (a[i] != b[i]) return false;
    }
    return true;
}

/// An unpatched driver file of a known version: its stored checksum is on
/// the list and both table copies hold the default names.
bool IsUnpatchedKnownVersion(const std::vector<uint8_t>& image) {
    if (!IsKnownVersionChecksum(ReadLe32(&image[kChecksumFieldOffset]))) return false;
    for (uint32_t nCopy : {kNameTableOffset, kNameTableCopyOffset}) {
        for (int i = 0; i < 4; ++i) {
            const uint8_t* pSlot = &image[nCopy + kNameSlotBytes * static_cast<uint32_t>(i)];
            const std::string strDefault = DefaultDeviceName(i);
            for (uint32_t u = 0; u < kNameSlotUnits; ++u) {
                const uint16_t wWanted =
                    u < strDefault.size() ? static_cast<unsigned char>(strDefault[u]) : uint16_t{0};
                if (ReadLe16(pSlot + 2 * u) != wWanted) return false;
            }
        }
    }
    return true;
}

/// Renames the backup copy to the first free kept name; false when none is
/// free or the rename fails. The copy itself is not changed.
bool KeepBackupCopy(std::string& strKeptPath) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    for (const char* pszSuffix : kKeptSuffixes) {
        const std::string strCandidate = g_strBackupPath + pszSuffix;
        if (fileSystem.FileExists(strCandidate.c_str())) continue;
        // Never replacing: a file that appeared there meanwhile stays.
        if (!fileSystem.MoveIntoPlace(g_strBackupPath.c_str(), strCandidate.c_str(), false)) return false;
        strKeptPath = strCandidate;
        return true;
    }
    return false;
}

}  // namespace

int CompareBackupWithDriver() {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    SFileRecord driver;
    SFileRecord backup;
    // A driver file of another size cannot be read as a driver at all; the
    // table read says so later. Without a backup copy there is nothing to judge.
    if (!fileSystem.LookUp(g_strDriverPath.c_str(), driver) || driver.qwSize != kDriverFileSize)
        return kBackupNotCompared;
    if (!fileSystem.LookUp(g_strBackupPath.c_str(), backup)) return kBackupNotCompared;
    if (backup.qwSize != kDriverFileSize) return kBackupForeign;

    std::vector<uint8_t> driverImage;
    std::vector<uint8_t> backupImage;
    if (!ReadDriverSizedFile(g_strDriverPath, driverImage) || !ReadDriverSizedFile(g_strBackupPath, backupImage))
        return kBackupNotCompared;
    return SameOutsidePatchedBytes(driverImage, backupImage) ? kBackupOriginal : kBackupForeign;
}

int CheckBackupOrigin(std::string& strKeptPath) {
    strKeptPath.clear();
    if (CompareBackupWithDriver() != kBackupForeign) return kBackupOriginal;

    // Only an unpatched driver file can give a new backup copy; a patched or
    // unknown one is left, with the foreign copy, for the user to sort out.
    std::vector<uint8_t> driverImage;
    if (!ReadDriverSizedFile(g_strDriverPath, driverImage) || !IsUnpatchedKnownVersion(driverImage))
        return kBackupForeign;

    if (!KeepBackupCopy(strKeptPath)) return kBackupRenewFailed;
    if (!CopyAsNewFile(g_strDriverPath, g_strBackupPath, kAttributesProtected)) {
        // The old copy goes back to its name, so that nothing has changed;
        // should that fail too, it stays under the kept name, and the next
        // start makes the backup copy from the unpatched driver file.
        DriverFileSystem().MoveIntoPlace(strKeptPath.c_str(), g_strBackupPath.c_str(), false);
        strKeptPath.clear();
        return kBackupRenewFailed;
    }
    return kBackupRenewed;
}

// Whether the backup copy is the original of the installed driver file, and
// the way out when it is not: a backup copy left behind by another STEP 5
// installation is kept under a new name, and a fresh one is made.
#include <cstring>
#include <vector>

#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "driverfile/DriverImage.h"
#include "driverfile/FileReplacement.h"
#include "driverfile/PeImage.h"

namespace {

/// The names tried, in turn, for keeping a backup copy that is not the
/// original, appended to the backup copy's path.
const char* const kKeptSuffixes[] = {".old",  ".old2", ".old3", ".old4", ".old5",
                                     ".old6", ".old7", ".old8", ".old9"};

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
/// the list and both table copies hold the default names, as a patch with
/// them would write them.
bool IsUnpatchedKnownVersion(const std::vector<uint8_t>& image) {
    if (!IsKnownVersionChecksum(ReadLe32(&image[kChecksumFieldOffset]))) return false;
    for (uint32_t nCopy : {kNameTableOffset, kNameTableCopyOffset}) {
        for (int i = 0; i < 4; ++i) {
            uint8_t defaultSlot[kNameSlotBytes];
            WriteSlot(defaultSlot, DefaultDeviceName(i));
            if (std::memcmp(&image[nCopy + kNameSlotBytes * static_cast<uint32_t>(i)], defaultSlot,
                            kNameSlotBytes) != 0)
                return false;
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

/// CompareWithDriver's answer for a driver file that was found but is not
/// driver-sized: it cannot be read as a driver at all, and the table read
/// refuses it, so nothing is written whatever the backup copy is.
constexpr int kDriverNotDriverSized = -1;

/// CompareBackupWithDriver, telling kDriverNotDriverSized apart; when both
/// files were read, `driverImage` holds the driver file.
int CompareWithDriver(std::vector<uint8_t>& driverImage) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    SFileRecord driver;
    SFileRecord backup;
    // A look-up or read that fails leaves the question open: the caller
    // must not take that for either answer.
    if (!fileSystem.LookUp(g_strDriverPath.c_str(), driver)) return kBackupNotCompared;
    if (driver.qwSize != kDriverFileSize) return kDriverNotDriverSized;
    if (!fileSystem.LookUp(g_strBackupPath.c_str(), backup)) return kBackupNotCompared;
    if (backup.qwSize != kDriverFileSize) return kBackupForeign;

    std::vector<uint8_t> backupImage;
    if (!ReadDriverImage(g_strDriverPath, driverImage) || !ReadDriverImage(g_strBackupPath, backupImage)) {
        driverImage.clear();
        return kBackupNotCompared;
    }
    return SameOutsidePatchedBytes(driverImage, backupImage) ? kBackupOriginal : kBackupForeign;
}

}  // namespace

std::vector<std::string> KeptBackupPaths() {
    std::vector<std::string> arPaths;
    for (const char* pszSuffix : kKeptSuffixes) arPaths.push_back(g_strBackupPath + pszSuffix);
    return arPaths;
}

int CompareBackupWithDriver() {
    std::vector<uint8_t> driverImage;
    const int nResult = CompareWithDriver(driverImage);
    return nResult == kDriverNotDriverSized ? kBackupNotCompared : nResult;
}

int CheckBackupOrigin(std::string& strKeptPath) {
    strKeptPath.clear();
    std::vector<uint8_t> driverImage;
    const int nCompared = CompareWithDriver(driverImage);
    // A comparison that could not be made is no answer: the caller stops
    // before anything can be written beside a copy that may be foreign.
    if (nCompared == kBackupNotCompared) return kBackupNotCompared;
    if (nCompared != kBackupForeign) return kBackupOriginal;

    // Only an unpatched driver file can give a new backup copy; a patched or
    // unknown one is left, with the foreign copy, for the user to sort out.
    // A backup copy of another size was judged without reading the driver.
    if (driverImage.empty() && !ReadDriverImage(g_strDriverPath, driverImage)) return kBackupForeign;
    if (!IsUnpatchedKnownVersion(driverImage)) return kBackupForeign;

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

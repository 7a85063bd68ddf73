// The device-name table of the driver file: reading the four names,
// patching them in, and the restore shortcut.
#include <cstring>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "driverfile/DriverImage.h"
#include "driverfile/FileReplacement.h"
#include "driverfile/PeImage.h"
#include "strings/AnsiText.h"

namespace {

/// The four port assignments, private to this file: SetPortAssignment is the
/// one place that writes them; everyone else reads them through the const
/// reference of DriverFile.h.
std::string s_strPortAssignment[4];

/// Both copies of the table as ReadDeviceNameTable last read them: what the
/// lists show. Empty until a read succeeded.
std::vector<uint8_t> s_tableAsRead;

/// Both copies of the table in an image of the driver file.
std::vector<uint8_t> TableBytes(const std::vector<uint8_t>& image) {
    constexpr uint32_t cbCopy = 4 * kNameSlotBytes;
    std::vector<uint8_t> table(2 * cbCopy);
    std::memcpy(table.data(), &image[kNameTableOffset], cbCopy);
    std::memcpy(table.data() + cbCopy, &image[kNameTableCopyOffset], cbCopy);
    return table;
}

void CheckPort(int nPort) {
    if (nPort < 0 || nPort > 3) throw CInvalidArgException("port index out of range");
}

bool HasDriverFileSize(const char* pszPath, SFileRecord& record) {
    return DriverFileSystem().LookUp(pszPath, record) && record.qwSize == kDriverFileSize;
}

/// The whole driver file at strPath into image, when it has a driver's size.
bool ReadWholeDriverFile(const std::string& strPath, std::vector<uint8_t>& image) {
    SFileRecord record;
    return HasDriverFileSize(strPath.c_str(), record) && ReadDriverImage(strPath, image);
}

/// The name in one slot: its units up to the first zero unit, at most the
/// slot's 16, so a full slot never runs on into the next one.
std::string ReadSlot(const uint8_t* pSlot) {
    char16_t szWide[kNameSlotUnits + 1] = {};
    for (uint32_t i = 0; i < kNameSlotUnits; ++i) {
        szWide[i] = static_cast<char16_t>(ReadLe16(pSlot + 2 * i));
        if (szWide[i] == 0) break;
    }
    std::string strName;
    if (!AnsiCodePage().WideToNarrow(szWide, strName)) strName.clear();
    return strName;
}

/// The four names of the table copy at nOffset in an image of the driver file.
void ReadNames(const std::vector<uint8_t>& image, uint32_t nOffset, std::string (&astrNames)[4]) {
    for (uint32_t i = 0; i < 4; ++i) astrNames[i] = ReadSlot(&image[nOffset + kNameSlotBytes * i]);
}

bool AllDefaultNames() {
    for (int i = 0; i < 4; ++i) {
        if (!TextEquals(g_strPortAssignment[i], DefaultDeviceName(i))) return false;
    }
    return true;
}

/// Puts the backup copy back in place of the driver file, when it is an
/// unpatched file of the size of a driver and the comparison has found it
/// to be the installed driver's original.
bool RestoreBackupCopy() {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    if (!fileSystem.FileExists(g_strBackupPath.c_str())) return false;
    uint32_t dwChecksum = 0;
    if (!ReadImageChecksum(g_strBackupPath.c_str(), dwChecksum) || dwChecksum != kRestoreChecksum)
        return false;
    // A short backup copy would leave STEP 5 with a broken driver.
    SFileRecord backup;
    if (!HasDriverFileSize(g_strBackupPath.c_str(), backup)) return false;
    // A backup copy of another installation would give STEP 5 a driver
    // that does not belong to it. Only a positive answer copies: a
    // comparison that could not be made (a file held for a moment by a virus
    // scanner) leaves the default names to the patch, as for any other copy.
    if (CompareBackupWithDriver() != kBackupOriginal) return false;
    return ReplaceWithCopy(g_strDriverPath, g_strBackupPath);
}

/// Runs the attempt until it succeeds. A virus scanner holds a file it has
/// just seen for a moment: while an attempt fails because another program
/// holds a file, it is tried again after a pause, a bounded number of times.
/// Any other failure is final.
template <typename TAttempt>
bool RetryWhileInUse(TAttempt attempt) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    for (int nRetry = 0;; ++nRetry) {
        fileSystem.TakeInUseFailure();  // what earlier calls left
        if (attempt()) return true;
        if (nRetry == kInUseRetries || !fileSystem.TakeInUseFailure()) return false;
        fileSystem.Pause(kInUseRetryMs);
    }
}

bool PatchDriverFile() {
    SFileRecord driver;
    if (!HasDriverFileSize(g_strDriverPath.c_str(), driver)) return false;
    // The patched file takes the backup copy's times; the backup copy must
    // be there and be a whole driver file.
    SFileRecord backup;
    if (!HasDriverFileSize(g_strBackupPath.c_str(), backup)) return false;

    std::vector<uint8_t> image;
    if (!ReadDriverImage(g_strDriverPath, image)) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        WriteSlot(&image[kNameTableOffset + kNameSlotBytes * i], g_strPortAssignment[i]);
        WriteSlot(&image[kNameTableCopyOffset + kNameSlotBytes * i], g_strPortAssignment[i]);
    }
    if (!UpdateImageChecksum(image.data(), kDriverFileSize)) return false;

    // Only the low half of the creation time is tested, as in the find data's
    // dwLowDateTime: a zero there stood for a backup copy that was not found.
    const bool bSetTimes = (backup.qwCreationTime & 0xFFFFFFFFu) != 0;
    return ReplaceWithImage(g_strDriverPath, image.data(), kDriverFileSize, bSetTimes ? &backup : nullptr);
}

}  // namespace

const std::string (&g_strPortAssignment)[4] = s_strPortAssignment;

void SetPortAssignment(int nPort, std::string strDeviceName) {
    CheckPort(nPort);
    s_strPortAssignment[nPort] = std::move(strDeviceName);
}

bool IsDeviceNameWritable(const std::string& strName, const std::u16string& wstrName) {
    if (strName.size() > kNameSlotUnits || strName.size() != wstrName.size()) return false;
    for (size_t i = 0; i < strName.size(); ++i) {
        if (static_cast<unsigned char>(strName[i]) != wstrName[i]) return false;
    }
    return true;
}

bool ReadDeviceNameTables(const std::string& strPath, std::string (&astrFirst)[4],
                          std::string (&astrSecond)[4]) {
    std::vector<uint8_t> image;
    if (!ReadWholeDriverFile(strPath, image)) return false;
    ReadNames(image, kNameTableOffset, astrFirst);
    ReadNames(image, kNameTableCopyOffset, astrSecond);
    return true;
}

bool ReadDeviceNameTable() {
    std::vector<uint8_t> image;
    if (!ReadWholeDriverFile(g_strDriverPath, image)) return false;
    // Only the first copy counts; the second is written alike. Both are kept
    // as read, so that OK can tell whether another program changed them.
    std::string astrNames[4];
    ReadNames(image, kNameTableOffset, astrNames);
    std::vector<uint8_t> table = TableBytes(image);
    for (int i = 0; i < 4; ++i) SetPortAssignment(i, std::move(astrNames[i]));
    s_tableAsRead = std::move(table);
    return true;
}

int CheckDeviceNameTableUnchanged() {
    // Nothing read yet: there is nothing the lists could show of the file.
    if (s_tableAsRead.empty()) return kTableUnreadable;
    std::vector<uint8_t> image;
    // A file held for a moment is waited for here as the write waits for it:
    // OK reads the table again just before it writes.
    const bool bRead = RetryWhileInUse([&image] { return ReadWholeDriverFile(g_strDriverPath, image); });
    if (!bRead) return kTableUnreadable;
    return TableBytes(image) == s_tableAsRead ? kTableUnchanged : kTableChanged;
}

bool WriteDeviceNameTable() {
    // A name longer than a slot would be cut and point STEP 5 at another
    // device; refuse it before any file is touched.
    for (const std::string& strName : g_strPortAssignment) {
        if (strName.size() > kNameSlotUnits) return false;
    }
    // Each attempt leaves the driver file whole, so another one is safe.
    return RetryWhileInUse([] { return (AllDefaultNames() && RestoreBackupCopy()) || PatchDriverFile(); });
}

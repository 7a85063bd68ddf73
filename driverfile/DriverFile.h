// The STEP 5 serial driver file: where it lies, which version it is, its
// backup copy, and the device-name table that names the NT devices of the
// ports COM 1 to COM 4.
//
// The routines keep their state in the process-wide variables below, reach
// files through DriverFileSystem() and report through their results only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The driver file, its backup copy and its spare copy: one directory and
/// base name, three extensions. Empty until BuildDriverPaths succeeds, which
/// is the one place that writes them (their storage is private to
/// driverfile/DriverPaths.cpp). Read by the routines below and by the main
/// dialog's checks (whether the driver file exists; the backup copy's path in
/// two messages).
extern const std::string& g_strDriverPath;
extern const std::string& g_strBackupPath;
extern const std::string& g_strSparePath;

/// The NT device names assigned to COM 1 to COM 4, e.g. "\Device\Serial0".
/// Written only through SetPortAssignment (their storage is private to
/// driverfile/DeviceNameTable.cpp): by ReadDeviceNameTable with the names the
/// driver file holds, and by the main dialog's OK with the user's choices.
/// Read by WriteDeviceNameTable, which writes them into the driver file, and
/// by the main dialog, which shows them in its combos.
extern const std::string (&g_strPortAssignment)[4];

/// Sets the device name assigned to port nPort (0 to 3 for COM 1 to COM 4):
/// the one place that writes g_strPortAssignment. Another nPort raises
/// CInvalidArgException.
void SetPortAssignment(int nPort, std::string strDeviceName);

/// The default device name of port nPort (0 to 3 for COM 1 to COM 4),
/// "\Device\Serial0" to "\Device\Serial3": what an unpatched driver file
/// holds, what the default entry of a port combo stands for, and what all
/// four ports must hold for the restore shortcut. Another nPort raises
/// CInvalidArgException.
const char* DefaultDeviceName(int nPort);

/// Whether the patch writes a device name into a slot of the table exactly as
/// the system spells it, wstrName (in UTF-16): the slot takes at most 16
/// units, and the patch widens each byte of the narrow name strName into one
/// unit of the same value. A name of characters that the ANSI code page lacks,
/// or of characters that it holds beyond one byte each or on other values
/// than their own, cannot be written so; nor can a name not read in UTF-16
/// (wstrName empty while strName is not).
bool IsDeviceNameWritable(const std::string& strName, const std::u16string& wstrName);

/// Size of the driver file and its backup copy.
constexpr uint32_t kDriverFileSize = 15360;
/// Offset of the stored PE checksum (PE header at offset 128).
constexpr uint32_t kChecksumFieldOffset = 216;
/// The two copies of the device-name table: four slots of 16 UTF-16LE units each.
constexpr uint32_t kNameTableOffset = 12328;
constexpr uint32_t kNameTableCopyOffset = 12456;
constexpr uint32_t kNameSlotBytes = 32;
constexpr uint32_t kNameSlotUnits = 16;
/// The stored checksum a backup copy must hold for the restore shortcut.
/// It is not the known version 0x13385: the comparison takes the whole 32
/// bits, so a backup copy made from a known version is never copied back
/// whole; its default names are patched in instead.
constexpr uint32_t kRestoreChecksum = 0x3385;

/// Result codes of CheckDriverVersion.
enum EDriverVersionResult {
    kDriverVersionBackupPresent = 0,  ///< a backup copy existed or has just been made
    kDriverVersionNoDriver = 1,       ///< the driver file does not exist
    kDriverVersionUnreadable = 2,     ///< the driver file cannot be opened to read its checksum
    kDriverVersionCopyFailed = 3,     ///< the backup copy cannot be made
    kDriverVersionUnknown = 4,        ///< not a known version and no spare copy
};

/// Fills the three driver paths from the system directory. False, with the
/// paths left empty, when the system directory cannot be obtained or the
/// paths would not fit the 260-byte path limit.
bool BuildDriverPaths();

/// Replaces the extension of the path held in a 260-byte buffer (drive,
/// directory, base name and the new extension). A dot is put before the
/// extension unless it has one. False, with the buffer unchanged, when the
/// result would not fit the buffer or a directory or base name is beyond 255
/// characters.
bool ReplaceExtension(char* pszPath, const char* pszExtension);

/// Reads the 32-bit little-endian value at offset 216 of the file. False only
/// when the file cannot be opened; a file too short for the four bytes leaves
/// the value as it was.
bool ReadImageChecksum(const char* pszPath, uint32_t& dwChecksum);

/// Removes the temporary files that an interrupted write of the driver file
/// or of its backup copy left beside them; no other file.
void RemoveInterruptedWrites();

/// Makes sure a backup copy of the unpatched driver file exists; returns an
/// EDriverVersionResult. Removes what interrupted writes left first.
int CheckDriverVersion();

/// Whether a stored checksum is that of an unpatched driver file of one of
/// the known versions.
bool IsKnownVersionChecksum(uint32_t dwChecksum);

/// Results of CompareBackupWithDriver and CheckBackupOrigin.
enum EBackupOriginResult {
    kBackupOriginal = 0,     ///< the backup copy is the driver file's original
    kBackupForeign = 1,      ///< it is not, and stays as it is
    kBackupRenewed = 2,      ///< it was not: it was kept under a new name and a fresh copy made
    kBackupRenewFailed = 3,  ///< it is not, and keeping it or making a fresh copy failed
    kBackupNotCompared = 4,  ///< no comparison: a file is missing, unreadable or not driver-sized
};

/// Compares the backup copy with the driver file. A backup copy is the
/// original when it has the driver file's size and the same bytes outside
/// the checksum field and the two table copies, which a patch changes.
/// Returns kBackupOriginal, kBackupForeign or kBackupNotCompared; only
/// kBackupOriginal lets the restore copy the backup copy back.
int CompareBackupWithDriver();

/// Recognises a backup copy that is not the original of the installed driver
/// file, left by another STEP 5 installation. When the driver file is an
/// unpatched known version, the copy is renamed unchanged (its path then in
/// `strKeptPath`) and a fresh backup copy made from the driver file. Never
/// deletes or changes the old copy. Returns an EBackupOriginResult:
/// kBackupNotCompared when a look-up or read failed, so that nothing could be
/// told (the caller stops); kBackupOriginal also for a driver file that is
/// not driver-sized, which the table read refuses.
int CheckBackupOrigin(std::string& strKeptPath);

/// The paths at which CheckBackupOrigin keeps backup copies of another
/// installation, in the order it tries them, whether or not a file is there.
std::vector<std::string> KeptBackupPaths();

/// Reads the names of both copies of the device-name table of the file at
/// the path, COM 1 to COM 4 each, without changing anything; false when it is
/// not a whole driver file.
bool ReadDeviceNameTables(const std::string& strPath, std::string (&astrFirst)[4],
                          std::string (&astrSecond)[4]);

/// Reads the four names of the driver file's table into g_strPortAssignment
/// and remembers both copies of the table as read; on false all four, and
/// what is remembered, stay as they were.
bool ReadDeviceNameTable();

/// How often, and after how long a pause each time, WriteDeviceNameTable
/// tries again when a file was in use: about two seconds in all.
constexpr int kInUseRetries = 20;
constexpr uint32_t kInUseRetryMs = 100;
/// Results of CheckDeviceNameTableUnchanged.
enum ETableCheckResult {
    kTableUnchanged = 0,   ///< both copies of the table are as ReadDeviceNameTable last read them
    kTableChanged = 1,     ///< another program changed them since
    kTableUnreadable = 2,  ///< cannot tell: the file cannot be read, is not driver-sized, or was never read
};

/// Reads the driver file's table again and compares both copies, byte for
/// byte, with what ReadDeviceNameTable last read; an ETableCheckResult. A
/// write must go ahead only on kTableUnchanged, or it would undo the change
/// of another program (or of another instance of this tool).
int CheckDeviceNameTableUnchanged();

/// Writes g_strPortAssignment into the driver file, or puts the backup copy
/// back when all four are the default names. The driver file is replaced in
/// one step, so on false it is as it was. A write that fails because another
/// program holds a file for a moment is tried again, up to kInUseRetries
/// times after a pause of kInUseRetryMs.
bool WriteDeviceNameTable();

/// Computes the PE checksum of an image in memory through the system's image
/// checksum function and stores it at offset 216. False when the image is
/// not a PE image with its checksum field there, or the function cannot be
/// bound; the image is then unchanged.
bool UpdateImageChecksum(uint8_t* pImage, uint32_t cbImage);

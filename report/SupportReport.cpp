/*
 * Builds a plain-text support report, in CRLF lines, of bracketed sections holding "key: value"
 * lines, followed by a diagnosis list. MakeSupportReport runs one CReportWriter. Its Make first
 * builds the serial and adapter port lists, then writes the sections in a fixed order into a body
 * string: driver files, STEP 5 programs, the serial port map, adapter registry keys, STEP 5 port
 * tables and shown messages. While writing, it records flags and counters that Diagnose reads only
 * afterwards. The wrapped title, the diagnosis texts and a [Report] header with the time and the
 * diagnosis codes are then put in front of the body.
 */
#include "report/SupportReport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/RememberedPorts.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "driverfile/FileReplacement.h"
#include "driverfile/PeImage.h"
#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"
#include "inventory/RegistryPaths.h"
#include "inventory/RegistryReader.h"
#include "processes/Step5Check.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"
#include "strings/PathText.h"

// The reason written under each adapter device key or instance, and under each single-device path;
// exactly one is written per entry.
const char* const kReasonOffered = "offered";
const char* const kReasonNotInMap = "not in the serial port map: unplugged";
const char* const kReasonOtherInstance = "instance other than 0000";
const char* const kReasonNoPortName = "port name missing";
const char* const kReasonNoFriendlyName = "friendly name missing";
const char* const kReasonNotPresent = "not in the list of present devices";
const char* const kReasonOwnPort = "port name belongs to the PC's own port";
const char* const kReasonNoInstance = "no instance key";

namespace {

/// The width the title and the diagnoses are wrapped at.
constexpr size_t kWrapWidth = 76;

// Indexed by diagnosis number through DiagnosisCode, so the order of these codes must follow the
// diagnosis numbers used by Diagnose.
const char* const kDiagnosisCodes[kDiagnosisCount] = {
    "in-order",       "no-adapter-driver",  "adapter-unplugged", "incomplete-adapter-keys",
    "own-port-name",  "no-driver-file",     "unknown-driver",    "wrong-checksum",
    "foreign-backup", "no-system-directory"};

// ---------------------------------------------------------------------------
// Text

std::string Hex32(uint32_t dw) {
    // Room for "0x", eight hex digits and the terminator; 0x1A gives "0x0000001A".
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(dw));
    return sz;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

/// A file time as "YYYY-MM-DD HH:MM:SS UTC".
std::string FileTimeText(uint64_t qwTime) {
    // A file time counts 100-nanosecond units, so dividing by 10^7 gives seconds. For example,
    // 864000000000 is 86400 seconds: day 1, second 0, shown as 1601-01-02 00:00:00 UTC.
    const uint64_t qwSeconds = qwTime / 10000000u;
    const int64_t nDays = static_cast<int64_t>(qwSeconds / 86400u);
    const int nSecondOfDay = static_cast<int>(qwSeconds % 86400u);
    // 1601 begins a 400-year cycle of the Gregorian calendar (146097 days).
    int64_t nDay = nDays;
    // Whole 400-year cycles are skipped at once, so the year loop below runs at most 400 times.
    int64_t nYear = 1601 + 400 * (nDay / 146097);
    nDay %= 146097;
    auto isLeap = [](int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    // Strips whole years. For example, nDay 365 in 1601, a common year, becomes day 0 of 1602.
    while (nDay >= (isLeap(nYear) ? 366 : 365)) {
        nDay -= isLeap(nYear) ? 366 : 365;
        ++nYear;
    }
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int nMonth = 0;
    // Stops at December, so December takes whatever days remain. February (index 1) gets its extra
    // day in leap years.
    while (nMonth < 11) {
        const int nLength = kMonthDays[nMonth] + (nMonth == 1 && isLeap(nYear) ? 1 : 0);
        if (nDay < nLength) break;
        nDay -= nLength;
        ++nMonth;
    }
    char sz[40];
    // Month and day are zero-based up to here, hence the +1.
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d UTC", static_cast<int>(nYear), nMonth + 1,
                  static_cast<int>(nDay) + 1, nSecondOfDay / 3600, nSecondOfDay / 60 % 60, nSecondOfDay % 60);
    return sz;
}

// Shows the hex value, then the names of the listed bits that are set; bits outside the table show
// only in the hex. For example, 0x21 gives "0x00000021 (read-only, archive)", and 0 gives
// "0x00000000".
std::string AttributesText(uint32_t dwAttributes) {
    static const struct {
        uint32_t dwBit;
        const char* pszName;
    } kNames[] = {{0x1, "read-only"}, {0x2, "hidden"},  {0x4, "system"},      {0x10, "directory"},
                  {0x20, "archive"},  {0x80, "normal"}, {0x100, "temporary"}, {0x800, "compressed"}};
    std::string strNames;
    for (const auto& name : kNames) {
        if ((dwAttributes & name.dwBit) == 0) continue;
        if (!strNames.empty()) strNames += ", ";
        strNames += name.pszName;
    }
    return Hex32(dwAttributes) + (strNames.empty() ? "" : " (" + strNames + ")");
}

/// A registry value's data as the report shows it: text for the string
/// types, a number for a DWORD, bytes in hex otherwise.
std::string ValueText(uint32_t dwType, const unsigned char* pData, uint32_t cbData) {
    // Types 1 and 2 are the registry's string types. The text stops at the first zero byte, or
    // takes all cbData bytes when there is none.
    if (dwType == 1 || dwType == 2) {
        const void* pZero = std::memchr(pData, 0, cbData);
        const size_t cch =
            pZero ? static_cast<size_t>(static_cast<const unsigned char*>(pZero) - pData) : cbData;
        return std::string(reinterpret_cast<const char*>(pData), cch);
    }
    // A DWORD is shown as a number only when it has exactly four bytes, read little-endian. A
    // DWORD of another size falls through to the hex form.
    if (dwType == 4 && cbData == 4) return std::to_string(ReadLe32(pData)) + " (REG_DWORD)";
    // Bytes joined by blanks. For example, {0x01, 0xAB} of type 3 gives "01 AB (type 3)"; empty
    // data gives " (type 3)".
    std::string strHex;
    for (uint32_t i = 0; i < cbData; ++i) {
        char sz[4];
        std::snprintf(sz, sizeof sz, "%02X", pData[i]);
        if (!strHex.empty()) strHex += ' ';
        strHex += sz;
    }
    return strHex + " (type " + std::to_string(dwType) + ")";
}

/// UTF-8 text in lines of at most nWidth characters, broken at blanks (a
/// longer word stands alone), each line ended by CRLF.
std::string WrapUtf8(const std::string& strText, size_t nWidth) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each multi-byte
    // character counts once against the width.
    auto characters = [](const std::string& str) {
        size_t n = 0;
        for (unsigned char ch : str) n += (ch & 0xC0) != 0x80 ? 1 : 0;
        return n;
    };
    std::string strOut;
    std::string strLine;
    size_t nStart = 0;
    // The `<=` lets the text after the last blank be taken as a word. Then nStart becomes size+1
    // and the loop ends. Empty text yields one empty word and so returns "". Two blanks in a row
    // give an empty word, which keeps a double blank within a line.
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find(' ', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        const std::string strWord = strText.substr(nStart, nEnd - nStart);
        // Breaks before a word when line, blank and word together exceed the width. With width 76,
        // a 70-character line and a 6-character word make 77, so the word starts a new line. A
        // word on an empty line is never broken off, however long.
        if (!strLine.empty() && characters(strLine) + 1 + characters(strWord) > nWidth) {
            strOut += strLine + "\r\n";
            strLine.clear();
        }
        if (!strLine.empty()) strLine += ' ';
        strLine += strWord;
        nStart = nEnd + 1;
    }
    if (!strLine.empty()) strOut += strLine + "\r\n";
    return strOut;
}

// ---------------------------------------------------------------------------
// Registry

std::vector<std::string> SubKeyNames(RegistryKeyHandle hKey) {
    // Reads names by index from 0 until the reader returns anything other than success, so a
    // failure at any index also ends the list.
    std::vector<std::string> arNames;
    for (uint32_t nIndex = 0;; ++nIndex) {
        // One byte larger than the size passed and zeroed, so the name stays terminated even when
        // it fills the buffer.
        char szName[kRegistryBufferSize + 1];
        std::memset(szName, 0, sizeof szName);
        uint32_t cchName = kRegistryBufferSize;
        if (RegistryReader().ReadSubKeyNameAt(hKey, nIndex, szName, cchName) != kRegistrySuccess) break;
        arNames.push_back(szName);
    }
    return arNames;
}

struct SValueEntry {
    std::string strName;
    uint32_t dwType = 0;
    std::string strText;
};

/// Every value of the key at the path; false when the key cannot be opened.
bool ReadValues(const char* pszPath, std::vector<SValueEntry>& arValues) {
    // Opens the path below the machine root. Values are appended to arValues, which is not
    // cleared, in index order until the first unsuccessful read.
    CRegistryKey key;
    if (!key.Open(RegistryReader().MachineRoot(), pszPath)) return false;
    for (uint32_t nIndex = 0;; ++nIndex) {
        char szName[kRegistryBufferSize + 1];
        unsigned char data[kRegistryBufferSize + 1];
        std::memset(szName, 0, sizeof szName);
        std::memset(data, 0, sizeof data);
        uint32_t cchName = kRegistryBufferSize;
        uint32_t dwType = 0;
        uint32_t cbData = kRegistryBufferSize;
        if (RegistryReader().ReadEntryAt(key.Get(), nIndex, szName, cchName, dwType, data, cbData) !=
            kRegistrySuccess)
            break;
        SValueEntry entry;
        entry.strName = szName;
        entry.dwType = dwType;
        // cbData is clamped to the buffer size, so ValueText never reads past data even when the
        // reader reports more bytes.
        entry.strText = ValueText(dwType, data, cbData < kRegistryBufferSize ? cbData : kRegistryBufferSize);
        arValues.push_back(entry);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The report

class CReportWriter {
public:
    // Keeps a reference to the input, which must outlive the writer; MakeSupportReport satisfies
    // this by using the writer only within the call.
    explicit CReportWriter(const SReportInput& input) : m_input(input) {}

    SSupportReport Make();

private:
    // Without a converter the ANSI text passes through unchanged.
    std::string Utf8(const std::string& strAnsi) const {
        return m_input.ansiToUtf8 ? m_input.ansiToUtf8(strAnsi) : strAnsi;
    }
    void Heading(const char* pszHeading) {
        m_strBody += "\r\n[";
        m_strBody += pszHeading;
        m_strBody += "]\r\n";
    }
    /// A line whose value is ANSI text.
    void Line(const std::string& strKey, const std::string& strValue) {
        m_strBody += strKey + ": " + Utf8(strValue) + "\r\n";
    }
    // For values that are already UTF-8, such as the input's facts and messages. Keys are written
    // unconverted in both Line forms.
    void LineUtf8(const std::string& strKey, const std::string& strValue) {
        m_strBody += strKey + ": " + strValue + "\r\n";
    }

    void DriverFiles();
    enum EFile { kDriver, kBackup, kSpare };
    void DriverFile(const char* pszHeading, const std::string& strPath, EFile file);
    void Step5();
    void SerialPortMap();
    void AdapterKeys();
    void SingleDevicePath(const char* pszName, const char* pszSuffix, const char* pszInstance,
                          const char* pszDeviceKey);
    void Step5Ports();
    void Statuses();
    std::vector<int> Diagnose() const;

    bool IsOffered(const std::string& strDeviceKey, const std::string& strInstance) const;
    const SVirtualCommList* OfferedByDevice(const std::string& strDeviceName) const;
    bool IsOwnPortName(const std::string& strPortName) const;

    const SReportInput& m_input;
    std::string m_strBody;

    // What the diagnosis looks at.
    bool m_bPaths = false;
    // Set by DriverFile. The sized, known and checksum flags are taken from the driver file only,
    // and only when its checksum field could be read; otherwise they keep these defaults.
    bool m_bDriverPresent = false;
    bool m_bDriverSized = false;
    bool m_bDriverKnown = false;
    int m_nDriverChecksumTrue = -1;  ///< 1 true, 0 not, -1 cannot tell
    bool m_bBackupPresent = false;
    bool m_bSparePresent = false;
    // Stays kBackupNotCompared unless the backup file is present.
    int m_nBackupOrigin = kBackupNotCompared;
    int m_nKeys = 0;        ///< device keys below the bus and single-device records
    int m_nIncomplete = 0;  ///< left out for being incomplete
    int m_nOwnPort = 0;     ///< left out for the name of the PC's own port

    // Filled once by BuildCommPortLists at the start of Make, then read by the sections and by
    // Diagnose.
    CPortList<SSerialCommList> m_serial;
    CPortList<SVirtualCommList> m_adapter;
    /// The present devices as the inventory reads them, so that the report's
    /// reason follows the lists' own rule.
    SPresentDevices m_present;
};

// True only when one adapter entry matches both the device key and the instance and also has a
// port name.
bool CReportWriter::IsOffered(const std::string& strDeviceKey, const std::string& strInstance) const {
    for (int i = 0; i < m_adapter.GetCount(); ++i) {
        const SVirtualCommList& port = m_adapter.ElementAt(i);
        if (TextEquals(port.strDeviceKey, strDeviceKey) && TextEquals(port.strInstance, strInstance) &&
            !port.strPortName.empty())
            return true;
    }
    return false;
}

// The first adapter entry with that device name, whether or not it has a port name.
const SVirtualCommList* CReportWriter::OfferedByDevice(const std::string& strDeviceName) const {
    for (int i = 0; i < m_adapter.GetCount(); ++i) {
        const SVirtualCommList& port = m_adapter.ElementAt(i);
        if (TextEquals(port.strDeviceName, strDeviceName)) return &port;
    }
    return nullptr;
}

bool CReportWriter::IsOwnPortName(const std::string& strPortName) const {
    // The inventory's own rule, so that the report's reason is the one the lists follow.
    for (int i = 0; i < m_serial.GetCount(); ++i) {
        const SSerialCommList& port = m_serial.ElementAt(i);
        if (IsOwnSerialDevice(port.strDeviceName) && TextEquals(port.strPortName, strPortName)) return true;
    }
    return false;
}

// Records presence in the flag for its kind of file, then returns early for a missing file, so a
// missing file shows only its path and "present: no".
void CReportWriter::DriverFile(const char* pszHeading, const std::string& strPath, EFile file) {
    const bool bDriver = file == kDriver;
    IDriverFileSystem& fileSystem = DriverFileSystem();
    Heading(pszHeading);
    Line("path", strPath);
    SFileRecord record;
    const bool bPresent = fileSystem.LookUp(strPath.c_str(), record);
    Line("present", YesNo(bPresent));
    if (bDriver) {
        m_bDriverPresent = bPresent;
    } else if (file == kBackup) {
        m_bBackupPresent = bPresent;
    } else {
        m_bSparePresent = bPresent;
    }
    if (!bPresent) return;
    Line("size",
         std::to_string(record.qwSize) + (record.qwSize == kDriverFileSize ? "" : " (a driver has 15360)"));
    uint32_t dwAttributes = 0;
    Line("attributes", fileSystem.GetAttributes(strPath.c_str(), dwAttributes) ? AttributesText(dwAttributes)
                                                                               : "cannot be read");
    Line("last write", FileTimeText(record.qwLastWriteTime));

    // A successful read of fewer than four bytes leaves dwChecksum at 0 and bKnown false, shown as
    // "missing". A failed read returns before the driver's flags and the tables are set, so for
    // the driver m_bDriverSized stays false and Diagnose reports unknown-driver.
    uint32_t dwChecksum = 0;
    uint8_t field[4] = {};
    uint32_t cbRead = 0;
    const bool bRead =
        fileSystem.ReadBytes(strPath.c_str(), kChecksumFieldOffset, field, sizeof field, cbRead);
    if (!bRead) {
        Line("checksum field", "cannot be read");
        return;
    }
    if (cbRead == sizeof field) dwChecksum = ReadLe32(field);
    const bool bKnown = cbRead == sizeof field && IsKnownVersionChecksum(dwChecksum);
    Line("checksum field", cbRead == sizeof field ? Hex32(dwChecksum) : "missing (file too short)");
    Line("known version", YesNo(bKnown));

    // Only a file of exactly kDriverFileSize, read in full, is checked. A copy gets a freshly
    // computed checksum, which is compared with the stored one: nTrue is 1 when they are equal, 0
    // when they differ, and -1 when it cannot tell.
    std::vector<uint8_t> image(kDriverFileSize, 0);
    cbRead = 0;
    const bool bWhole = record.qwSize == kDriverFileSize &&
                        fileSystem.ReadBytes(strPath.c_str(), 0, image.data(), kDriverFileSize, cbRead) &&
                        cbRead == kDriverFileSize;
    int nTrue = -1;
    if (bWhole) {
        std::vector<uint8_t> computed = image;
        if (UpdateImageChecksum(computed.data(), kDriverFileSize)) {
            const uint32_t dwComputed = ReadLe32(&computed[kChecksumFieldOffset]);
            nTrue = dwComputed == dwChecksum ? 1 : 0;
            Line("checksum true", nTrue ? "yes" : "no (computed " + Hex32(dwComputed) + ")");
        } else {
            Line("checksum true", "cannot tell (no PE checksum field at 216, or no checksum function)");
        }
    } else {
        Line("checksum true", "cannot tell (not a whole driver file)");
    }
    // Only the driver's results feed the diagnosis; the backup and spare are shown but not judged.
    if (bDriver) {
        m_bDriverSized = record.qwSize == kDriverFileSize;
        m_bDriverKnown = bKnown;
        m_nDriverChecksumTrue = nTrue;
    }

    // Each table holds four names, shown as COM 1 to COM 4.
    std::string astrFirst[4];
    std::string astrSecond[4];
    if (ReadDeviceNameTables(strPath, astrFirst, astrSecond)) {
        for (int i = 0; i < 4; ++i) Line("table 1, COM " + std::to_string(i + 1), astrFirst[i]);
        for (int i = 0; i < 4; ++i) Line("table 2, COM " + std::to_string(i + 1), astrSecond[i]);
    } else {
        Line("tables", "cannot be read");
    }
}

void CReportWriter::DriverFiles() {
    Heading("Driver files");
    // Without the paths, no file section is written; Step5Ports checks m_bPaths again for the same
    // reason.
    m_bPaths = BuildDriverPaths();
    if (!m_bPaths) {
        Line("folder", "unknown: the system directory cannot be obtained");
        return;
    }
    const SPathParts parts = SplitPath(g_strDriverPath.c_str());
    std::string strFolder = parts.strDrive + parts.strDirectory;
    // Drops a trailing separator unless the folder is a single character. For example, "C:" plus
    // "\WINDOWS\system32\" gives "C:\WINDOWS\system32".
    if (strFolder.size() > 1 && EndsInSeparator(strFolder)) strFolder.pop_back();
    Line("folder", strFolder);
    // The file names from the assembled constants, as the paths are made.
    const std::string strBase = std::string(DriverBaseName) + ".";
    DriverFile((strBase + DriverExtension).c_str(), g_strDriverPath, kDriver);
    DriverFile((strBase + BackupExtension).c_str(), g_strBackupPath, kBackup);
    // The comparison line follows the backup's own lines, so it appears in the backup's section;
    // it is written only when a backup exists to compare.
    if (m_bBackupPresent) {
        m_nBackupOrigin = CompareBackupWithDriver();
        const char* pszOrigin = m_nBackupOrigin == kBackupOriginal  ? "yes"
                                : m_nBackupOrigin == kBackupForeign ? "no: it comes from another installation"
                                                                    : "cannot be compared";
        Line("original of the driver", pszOrigin);
    }
    DriverFile((strBase + SpareExtension).c_str(), g_strSparePath, kSpare);

    Heading("Kept and temporary files");
    int nKept = 0;
    // A kept copy is listed only when LookUp finds it; copies that are not found are skipped
    // silently.
    for (const std::string& strKept : KeptBackupPaths()) {
        SFileRecord record;
        if (!DriverFileSystem().LookUp(strKept.c_str(), record)) continue;
        ++nKept;
        Line("kept backup copy", strKept + ", " + std::to_string(record.qwSize) + " bytes, " +
                                     FileTimeText(record.qwLastWriteTime));
    }
    if (nKept == 0) Line("kept backup copies", "none");
    int nTemporary = 0;
    // Temporary files are looked for beside the driver and the backup only, not beside the spare.
    for (const std::string& strTarget : {g_strDriverPath, g_strBackupPath}) {
        const std::string strTemporary = TemporaryPathOf(strTarget);
        if (!DriverFileSystem().FileExists(strTemporary.c_str())) continue;
        ++nTemporary;
        Line("temporary file", strTemporary);
    }
    if (nTemporary == 0) Line("temporary files", "none");
}

void CReportWriter::Step5() {
    Heading("STEP 5");
    // The STEP 5 check's own listing, with the module walk for each path.
    std::vector<std::string> arPaths;
    // A failed listing is reported as "cannot tell", distinct from "running: no", which means the
    // list was read and held no match.
    if (!FindRunningExecutables(Step5ModuleName, arPaths)) {
        Line("running", "cannot tell: the list of running programs cannot be read");
        return;
    }
    Line("running", YesNo(!arPaths.empty()));
    for (const std::string& strPath : arPaths) Line("program", strPath);
}

void CReportWriter::SerialPortMap() {
    Heading("Serial port map");
    std::vector<SValueEntry> arValues;
    // A missing key is told apart from a key that has no values.
    if (!ReadValues(kSerialCommMapKey, arValues)) {
        Line("key", "missing");
        return;
    }
    if (arValues.empty()) Line("values", "none");
    for (const SValueEntry& value : arValues) Line(value.strName, value.strText);
}

void CReportWriter::AdapterKeys() {
    Heading("Present adapter devices");
    std::vector<SValueEntry> arValues;
    if (!ReadValues(kBusPresentKey, arValues)) Line("key", "missing");
    for (const SValueEntry& value : arValues) Line(value.strName, value.strText);
    // Read after the listing and regardless of whether its key is missing; the reason chain below
    // needs it for LeavesOut.
    m_present = ReadPresentBusDevices();

    Heading("Adapter bus keys");
    IRegistryReader& reader = RegistryReader();
    CRegistryKey busKey;
    if (!busKey.Open(reader.MachineRoot(), kFtdiBusKey)) {
        Line("bus key", "missing");
    } else {
        const std::vector<std::string> arDevices = SubKeyNames(busKey.Get());
        if (arDevices.empty()) Line("device keys", "none");
        for (const std::string& strDevice : arDevices) {
            // Each device key counts once, whatever its number of instances. A key with no
            // instance subkeys, or one that cannot be opened, counts as incomplete.
            ++m_nKeys;
            CRegistryKey deviceKey;
            std::vector<std::string> arInstances;
            if (deviceKey.Open(busKey.Get(), strDevice.c_str())) arInstances = SubKeyNames(deviceKey.Get());
            if (arInstances.empty()) {
                Line("device", strDevice);
                Line("  reason", kReasonNoInstance);
                ++m_nIncomplete;
                continue;
            }
            for (const std::string& strInstance : arInstances) {
                Line("device", strDevice + "\\" + strInstance);
                std::string strFriendlyName;
                std::string strPortName;
                bool bFriendly = false;
                bool bPort = false;
                CRegistryKey instanceKey;
                if (instanceKey.Open(deviceKey.Get(), strInstance.c_str())) {
                    bFriendly = ReadTextValue(instanceKey.Get(), kFriendlyNameValue, strFriendlyName);
                    CRegistryKey parametersKey;
                    if (parametersKey.Open(instanceKey.Get(), kDeviceParametersKey))
                        bPort = ReadTextValue(parametersKey.Get(), kPortNameValue, strPortName);
                }
                Line("  friendly name", bFriendly ? strFriendlyName : "missing");
                Line("  port name", bPort ? strPortName : "missing");
                // The first matching case wins, and only one counter is raised per instance. For
                // example, an instance other than kBusInstance that also lacks a port name is
                // reported only as another instance and counted once in m_nIncomplete.
                const char* pszReason = nullptr;
                if (IsOffered(strDevice, strInstance)) {
                    pszReason = kReasonOffered;
                } else if (strInstance != kBusInstance) {
                    pszReason = kReasonOtherInstance;
                    ++m_nIncomplete;
                } else if (!bFriendly || strFriendlyName.empty()) {
                    pszReason = kReasonNoFriendlyName;
                    ++m_nIncomplete;
                } else if (!bPort || strPortName.empty()) {
                    pszReason = kReasonNoPortName;
                    ++m_nIncomplete;
                } else if (m_present.LeavesOut(strDevice)) {
                    pszReason = kReasonNotPresent;
                } else if (IsOwnPortName(strPortName)) {
                    pszReason = kReasonOwnPort;
                    ++m_nOwnPort;
                } else {
                    pszReason = kReasonNotInMap;
                }
                Line("  reason", pszReason);
            }
        }
    }

    // For path B the offered check uses the same suffix as the device key; for path A it uses
    // EnumDeviceNameA.
    SingleDevicePath("single-device path A", EnumKeyA, kInstanceA, EnumDeviceNameA);
    SingleDevicePath("single-device path B", EnumKeyB, kInstanceB, EnumKeyB);
}

// Counts in m_nKeys only once the instance key opens. The port name comes from the friendly name.
// Unlike bus keys, there is no present-device check, and "not in the map" is the fallback reason.
void CReportWriter::SingleDevicePath(const char* pszName, const char* pszSuffix, const char* pszInstance,
                                     const char* pszDeviceKey) {
    const std::string strPath = std::string(kEnumKey) + pszSuffix;
    Line(pszName, strPath + "\\" + pszInstance);
    CRegistryKey pathKey;
    if (!pathKey.Open(RegistryReader().MachineRoot(), strPath.c_str())) {
        Line("  present", "no");
        return;
    }
    CRegistryKey instanceKey;
    if (!instanceKey.Open(pathKey.Get(), pszInstance)) {
        Line("  present", "no (its key is there, the instance is not)");
        return;
    }
    ++m_nKeys;
    Line("  present", "yes");
    std::string strFriendlyName;
    if (!ReadTextValue(instanceKey.Get(), kFriendlyNameValue, strFriendlyName)) {
        Line("  friendly name", "missing");
        Line("  reason", kReasonNoFriendlyName);
        ++m_nIncomplete;
        return;
    }
    const std::string strPortName = PortNameFromFriendlyName(strFriendlyName);
    Line("  friendly name", strFriendlyName);
    Line("  port name", strPortName.empty() ? "missing" : strPortName);
    const char* pszReason = kReasonNotInMap;
    if (IsOffered(pszDeviceKey, pszInstance)) {
        pszReason = kReasonOffered;
    } else if (strPortName.empty()) {
        pszReason = kReasonNoPortName;
        ++m_nIncomplete;
    } else if (IsOwnPortName(strPortName)) {
        pszReason = kReasonOwnPort;
        ++m_nOwnPort;
    }
    Line("  reason", pszReason);
}

void CReportWriter::Step5Ports() {
    Heading("STEP 5 ports");
    std::string astrFirst[4];
    std::string astrSecond[4];
    // Reads the tables again from the driver path; only the first table is used here.
    const bool bTable = m_bPaths && ReadDeviceNameTables(g_strDriverPath, astrFirst, astrSecond);
    SRememberedPort remembered[4];
    // Without a settings key the four remembered ports keep their default state.
    if (!m_input.strSettingsKey.empty()) ReadRememberedPorts(m_input.strSettingsKey, remembered);
    for (int nPort = 0; nPort < 4; ++nPort) {
        const std::string strKey = "COM " + std::to_string(nPort + 1);
        if (!bTable) {
            Line(strKey, "default (the driver file's table cannot be read)");
        } else {
            const std::string& strName = astrFirst[nPort];
            std::string strShown;
            bool bSerial = false;
            // Whether the table's name appears among the serial port map's entries.
            for (int i = 0; i < m_serial.GetCount(); ++i) {
                if (TextEquals(m_serial.ElementAt(i).strDeviceName, strName)) bSerial = true;
            }
            // Checked in order: the default name, then membership in the serial map (an adapter
            // port or an unknown one), then path A's name, then path B's name, else not available.
            if (TextEquals(strName, DefaultDeviceName(nPort))) {
                strShown = "default (" + strName + " is the default name)";
            } else if (bSerial) {
                if (const SVirtualCommList* pAdapter = OfferedByDevice(strName)) {
                    strShown = "adapter port " + pAdapter->strFriendlyName + " (" + strName + ")";
                } else {
                    strShown = "unknown port (" + strName + " is a serial port, not one of the adapter)";
                }
            } else if (TextEquals(strName, EnumDeviceNameA)) {
                strShown = "adapter port of single-device path A (" + strName + ")";
            } else if (TextEquals(strName, EnumDeviceNameB)) {
                strShown = "unknown port (" + strName + ")";
            } else {
                strShown = "port not available (" + strName + " is not in the serial port map)";
            }
            Line(strKey, strShown);
        }
        const SRememberedPort& port = remembered[nPort];
        Line(strKey + " remembered",
             port.IsSet() ? port.strDeviceKey + "\\" + port.strInstance + " as " + port.strDeviceName
                          : "none");
    }
}

void CReportWriter::Statuses() {
    Heading("Messages shown");
    if (m_input.shownStatuses.empty()) LineUtf8("messages", "none");
    for (const SShownStatus& status : m_input.shownStatuses) {
        std::string strText = status.strTextUtf8;
        // One line each, so that every message keeps its key.
        for (char& ch : strText) {
            if (ch == '\r' || ch == '\n') ch = ' ';
        }
        LineUtf8(std::to_string(status.nCode), strText);
    }
}

// Gives at most one file diagnosis, from the first failing check in order, and at most one adapter
// diagnosis when no adapter entry has a port name; "in-order" only when neither applies. For
// example, a whole known driver with no adapter keys at all gives just no-adapter-driver.
std::vector<int> CReportWriter::Diagnose() const {
    std::vector<int> arDiagnoses;
    if (!m_bPaths) {
        arDiagnoses.push_back(kDiagnosisNoSystemDirectory);
    } else if (!m_bDriverPresent) {
        arDiagnoses.push_back(kDiagnosisNoDriverFile);
    } else if (!m_bDriverSized) {
        arDiagnoses.push_back(kDiagnosisUnknownDriver);
    } else if (!m_bDriverKnown && m_nDriverChecksumTrue == 0) {
        // A known version is taken by its stored value; any other file was
        // written by this tool, which always stores the true checksum.
        arDiagnoses.push_back(kDiagnosisWrongChecksum);
    } else if (!m_bDriverKnown && !m_bBackupPresent && !m_bSparePresent) {
        arDiagnoses.push_back(kDiagnosisUnknownDriver);
    } else if (m_nBackupOrigin == kBackupForeign) {
        arDiagnoses.push_back(kDiagnosisForeignBackup);
    }

    bool bOffered = false;
    // Any adapter entry with a port name counts as offered, without matching a key as IsOffered
    // does.
    for (int i = 0; i < m_adapter.GetCount(); ++i) {
        if (!m_adapter.ElementAt(i).strPortName.empty()) bOffered = true;
    }
    if (!bOffered) {
        // m_nKeys counts bus device keys and single-device records that were found, so 0 means
        // none of either.
        if (m_nKeys == 0) {
            arDiagnoses.push_back(kDiagnosisNoAdapterDriver);
        } else if (m_nIncomplete > 0) {
            arDiagnoses.push_back(kDiagnosisIncompleteKeys);
        } else if (m_nOwnPort > 0) {
            arDiagnoses.push_back(kDiagnosisOwnPortName);
        } else {
            arDiagnoses.push_back(kDiagnosisAdapterUnplugged);
        }
    }
    if (arDiagnoses.empty()) arDiagnoses.push_back(kDiagnosisInOrder);
    return arDiagnoses;
}

SSupportReport CReportWriter::Make() {
    // Must come first: AdapterKeys, Step5Ports and Diagnose read the lists.
    BuildCommPortLists(m_serial, m_adapter);

    Heading("Tool");
    for (const SReportLine& line : m_input.toolFacts) LineUtf8(line.strKey, line.strValue);
    Heading("Windows");
    for (const SReportLine& line : m_input.windowsFacts) LineUtf8(line.strKey, line.strValue);
    DriverFiles();
    Step5();
    SerialPortMap();
    AdapterKeys();
    Step5Ports();
    Statuses();

    SSupportReport report;
    // Called only after every section, because it reads the flags and counters that the sections
    // set.
    report.arDiagnoses = Diagnose();

    // The texts in the user's language are wrapped, so that they read
    // without scrolling; the lines below them are short.
    std::string strHead = WrapUtf8(m_input.strTitleUtf8, kWrapWidth) + "\r\n";
    std::string strCodes;
    for (int nDiagnosis : report.arDiagnoses) {
        // astrDiagnosisUtf8 is indexed by diagnosis number, so every number that Diagnose returns
        // needs an entry there.
        strHead += WrapUtf8(m_input.astrDiagnosisUtf8[nDiagnosis], kWrapWidth);
        if (!strCodes.empty()) strCodes += ", ";
        strCodes += DiagnosisCode(nDiagnosis);
    }
    strHead += "\r\n[Report]\r\n";
    strHead += "time: " + m_input.strTime + "\r\n";
    strHead += "diagnosis: " + strCodes + "\r\n";
    // The head goes before the body, although the head is built last.
    report.strText = strHead + m_strBody;
    return report;
}

}  // namespace

const char* DiagnosisCode(int nDiagnosis) {
    // An out-of-range number gives an empty code rather than reading outside the table.
    if (nDiagnosis < 0 || nDiagnosis >= kDiagnosisCount) return "";
    return kDiagnosisCodes[nDiagnosis];
}

SSupportReport MakeSupportReport(const SReportInput& input) {
    CReportWriter writer(input);
    return writer.Make();
}

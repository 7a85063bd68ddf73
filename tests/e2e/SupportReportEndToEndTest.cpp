// The support report of the built LintraConfig.exe over seeded machines: the
// report's values are compared with what was seeded, each situation with its
// own diagnosis, "/report FILE" without a window, the report dialog opened
// from the system menu (also after a failed check) with Copy and Save..., and
// the drivers folder and the registry unchanged by all of it.
#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"
#include "tests/win32/support/RegistrySeed.h"

namespace e2e {
namespace {

// Seeded as the checksum field of the standard driver image; the report must show it as
// "0x00013385" with "known version: yes".
constexpr uint32_t kKnownVersion = 0x13385;
// Posted as the wParam of WM_SYSCOMMAND, as the main dialog's system-menu entry would send it, to
// open the report dialog.
constexpr WPARAM kSysCommandReport = 0x50;
// Control ids inside the report dialog: the report text, the Copy button and the Save... button.
constexpr int kIdReportText = 310;
constexpr int kIdReportCopy = 311;
constexpr int kIdReportSave = 312;
const wchar_t* const kReportCaptionEnglish = L" Velkor Lintra Configuration - Support report";
const wchar_t* const kReportCaptionGerman = L" Velkor Lintra-Konfiguration - Support-Bericht";
// Created in SetUp; every report and saved file the tests write goes below it, so SetUp can remove
// leftovers by name.
const char* const kWorkDir = "C:\\lintra-e2e";

// --- the report as text ------------------------------------------------------

/// A report split into its lines and its "key: value" entries by section.
struct SReport {
    // Lines split at CRLF; used for the paragraph checks and for comparing whole reports.
    std::string strText;  ///< without the byte-order mark
    std::vector<std::string> arLines;
    struct SEntry {
        std::string strSection, strKey, strValue;
    };
    // Only lines inside a "[section]" that contain ": " become entries, in report order, so the
    // same key may occur several times.
    std::vector<SEntry> arEntries;

    // Collects every value of that key in that section, in report order; empty when the pair is
    // absent.
    std::vector<std::string> Values(const std::string& strSection, const std::string& strKey) const {
        std::vector<std::string> arValues;
        for (const SEntry& entry : arEntries) {
            if (entry.strSection == strSection && entry.strKey == strKey) arValues.push_back(entry.strValue);
        }
        return arValues;
    }
    // Falls back to "<missing>", so an expectation of "<missing>" asserts that the entry is
    // absent. A report value that literally read "<missing>" would look the same.
    std::string Value(const std::string& strSection, const std::string& strKey) const {
        const std::vector<std::string> arValues = Values(strSection, strKey);
        return arValues.empty() ? "<missing>" : arValues.front();
    }
    /// The value of `strKey` among the lines that follow "device: strDevice"
    /// in the adapter bus section.
    std::string DeviceValue(const std::string& strDevice, const std::string& strKey) const {
        // Switches on at a "device" entry that names strDevice and off at the next "device" entry.
        // Keys are therefore looked up only within that device's block; a key before the first
        // device line is never found.
        bool bInDevice = false;
        for (const SEntry& entry : arEntries) {
            if (entry.strSection != "Adapter bus keys") continue;
            if (entry.strKey == "device") bInDevice = entry.strValue == strDevice;
            if (bInDevice && entry.strKey == strKey) return entry.strValue;
        }
        return "<missing>";
    }
    /// The lines up to the first empty one from line nFrom on, joined by
    /// blanks: a wrapped text in the user's language.
    std::string Paragraph(size_t nFrom) const {
        std::string strOut;
        for (size_t i = nFrom; i < arLines.size() && !arLines[i].empty(); ++i)
            strOut += (strOut.empty() ? "" : " ") + arLines[i];
        return strOut;
    }
    /// The first line after the first empty one: where the diagnosis begins.
    size_t DiagnosisLine() const {
        // When there is no empty line this returns arLines.size() + 1, and Paragraph of that index
        // yields an empty string.
        size_t i = 0;
        while (i < arLines.size() && !arLines[i].empty()) ++i;
        return i + 1;
    }
    /// The text without its "time" line, which differs from one report to the next.
    std::string WithoutTime() const {
        std::string strOut;
        for (const std::string& strLine : arLines) {
            // Only a line that starts with "time: " at column 0 is dropped. The rest are joined
            // with "\n", so two reports compare equal line by line.
            if (strLine.compare(0, 6, "time: ") != 0) strOut += strLine + "\n";
        }
        return strOut;
    }
};

// Splits strText at CRLF only: a lone LF stays inside a line, which IsUtf8WithBomAndCrlf rules out
// first. A final CRLF ends the loop without adding an empty last line.
SReport ParseReport(const std::string& strText) {
    SReport report;
    report.strText = strText;
    std::string strSection;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find("\r\n", nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        const std::string strLine = strText.substr(nStart, nEnd - nStart);
        report.arLines.push_back(strLine);
        nStart = nEnd + 2;
        // "[Tool]" sets the section to "Tool". The size check keeps "[]" from becoming an empty
        // section; header lines are kept in arLines but give no entry.
        if (strLine.size() > 2 && strLine.front() == '[' && strLine.back() == ']') {
            strSection = strLine.substr(1, strLine.size() - 2);
            continue;
        }
        // The split is at the first ": ", so a value may itself hold ": ". Example: "reason: not
        // in the serial port map: unplugged" gives key "reason" and the value "not in the serial
        // port map: unplugged".
        const size_t nColon = strLine.find(": ");
        if (strSection.empty() || nColon == std::string::npos) continue;
        std::string strKey = strLine.substr(0, nColon);
        // Leading blanks of indented lines such as the per-device keys are dropped, so "  port
        // name: COM5" gives key "port name".
        strKey.erase(0, strKey.find_first_not_of(' '));
        report.arEntries.push_back({strSection, strKey, strLine.substr(nColon + 2)});
    }
    return report;
}

std::string Utf8(const std::wstring& strWide) {
    if (strWide.empty()) return std::string();
    // The first call with a null buffer returns the byte count needed; the second fills a string
    // of exactly that size.
    const int cb = WideCharToMultiByte(CP_UTF8, 0, strWide.c_str(), static_cast<int>(strWide.size()), nullptr,
                                       0, nullptr, nullptr);
    std::string str(static_cast<size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, strWide.c_str(), static_cast<int>(strWide.size()), &str[0], cb, nullptr,
                        nullptr);
    return str;
}

/// Whether the bytes are UTF-8 with a byte-order mark and CRLF line ends
/// only; the text after the mark in strText.
::testing::AssertionResult IsUtf8WithBomAndCrlf(const std::vector<uint8_t>& bytes, std::string& strText) {
    // The report must start with the bytes EF BB BF. strText is filled only after this check
    // passes.
    if (bytes.size() < 3 || bytes[0] != 0xEF || bytes[1] != 0xBB || bytes[2] != 0xBF)
        return ::testing::AssertionFailure() << "no UTF-8 byte-order mark";
    strText.assign(bytes.begin() + 3, bytes.end());
    // Each LF must follow a CR and each CR must precede an LF. Example: "a\r\nb\n" fails at byte 4
    // and "a\rb" fails at byte 1.
    for (size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] == '\n' && (i == 0 || strText[i - 1] != '\r'))
            return ::testing::AssertionFailure() << "a line ends in LF alone at byte " << i;
        if (strText[i] == '\r' && (i + 1 >= strText.size() || strText[i + 1] != '\n'))
            return ::testing::AssertionFailure() << "a CR without LF at byte " << i;
    }
    // With MB_ERR_INVALID_CHARS the call returns 0 for any invalid sequence. An empty text also
    // returns 0, hence the extra check for empty text.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strText.data(), static_cast<int>(strText.size()),
                            nullptr, 0) <= 0 &&
        !strText.empty())
        return ::testing::AssertionFailure() << "not valid UTF-8";
    return ::testing::AssertionSuccess();
}

// --- what must not change ---------------------------------------------------

/// Every file of the drivers folder with its attributes, size, last-write
/// time and bytes, and every value below the keys the tool reads or keeps.
std::map<std::string, std::string> MachineSnapshot() {
    // Keys are prefixed with "file ", "key " or "value " so that the three kinds cannot collide in
    // the one map.
    std::map<std::string, std::string> snapshot;
    const std::string strDrivers = SystemDirectory() + "\\drivers";
    WIN32_FIND_DATAA find;
    HANDLE hFind = FindFirstFileA((strDrivers + "\\*").c_str(), &find);
    // A drivers folder that cannot be listed contributes nothing. Both snapshots then lack files,
    // and no change is reported for them.
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            const std::string strName = find.cFileName;
            if (strName == "." || strName == "..") continue;
            std::vector<uint8_t> bytes;
            ReadWholeFile(strDrivers + "\\" + strName, bytes);
            // Attributes, the low size word, both halves of the last-write time and the whole
            // content are joined into one string. Any change to any of them makes the two strings
            // differ.
            snapshot["file " + strName] = std::to_string(find.dwFileAttributes) + " " +
                                          std::to_string(find.nFileSizeLow) + " " +
                                          std::to_string(find.ftLastWriteTime.dwLowDateTime) + " " +
                                          std::to_string(find.ftLastWriteTime.dwHighDateTime) + " " +
                                          std::string(bytes.begin(), bytes.end());
        } while (FindNextFileA(hFind, &find));
        FindClose(hFind);
    }
    // Held in a std::function captured by reference so that the lambda can call itself for every
    // subkey.
    std::function<void(HKEY, const std::string&, const std::string&)> dumpKey =
        [&](HKEY hRoot, const std::string& strRootName, const std::string& strPath) {
            HKEY hKey = nullptr;
            if (RegOpenKeyExA(hRoot, strPath.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
                // A key that cannot be opened is recorded as "<missing>", so a key that the tool
                // creates later shows up as "changed" rather than going unnoticed.
                snapshot["key " + strRootName + strPath] = "<missing>";
                return;
            }
            snapshot["key " + strRootName + strPath] = "";
            // Values are enumerated by index until the first call that does not succeed. Each
            // value's type number and raw bytes become its snapshot text.
            for (DWORD i = 0;; ++i) {
                char szName[16384];
                DWORD cchName = sizeof szName;
                BYTE data[65536];
                DWORD cbData = sizeof data;
                DWORD dwType = 0;
                if (RegEnumValueA(hKey, i, szName, &cchName, nullptr, &dwType, data, &cbData) !=
                    ERROR_SUCCESS)
                    break;
                snapshot["value " + strRootName + strPath + "|" + szName] =
                    std::to_string(dwType) + ":" + std::string(reinterpret_cast<char*>(data), cbData);
            }
            // Subkey names are gathered first and the handle is closed before recursing, so only
            // one key handle is open at any depth.
            std::vector<std::string> arSubKeys;
            for (DWORD i = 0;; ++i) {
                char szName[256];
                DWORD cchName = sizeof szName;
                if (RegEnumKeyExA(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                arSubKeys.push_back(szName);
            }
            RegCloseKey(hKey);
            for (const std::string& strSub : arSubKeys) dumpKey(hRoot, strRootName, strPath + "\\" + strSub);
        };
    // The device enumeration tree, the adapter bus service, the hardware device map and the tool's
    // own settings under both hives are the registry parts compared.
    dumpKey(HKEY_LOCAL_MACHINE, "HKLM\\", "SYSTEM\\CurrentControlSet\\Enum");
    dumpKey(HKEY_LOCAL_MACHINE, "HKLM\\", "SYSTEM\\CurrentControlSet\\Services\\FTDIBUS");
    dumpKey(HKEY_LOCAL_MACHINE, "HKLM\\", "HARDWARE\\DEVICEMAP");
    dumpKey(HKEY_LOCAL_MACHINE, "HKLM\\", "SOFTWARE\\Velkor Sandrel GmbH");
    dumpKey(HKEY_CURRENT_USER, "HKCU\\", "SOFTWARE\\Velkor Sandrel GmbH");
    return snapshot;
}

/// The differences of two snapshots, by name, for a failure message.
std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
    // Returns an empty string exactly when both maps hold the same names with the same texts,
    // which is why the tests compare the result with "".
    std::string strChanges;
    for (const auto& entry : before) {
        auto it = after.find(entry.first);
        if (it == after.end())
            strChanges += "gone: " + entry.first + "\n";
        else if (it->second != entry.second)
            strChanges += "changed: " + entry.first + "\n";
    }
    for (const auto& entry : after) {
        // Names only in the second snapshot are reported as "new", after all "gone" and "changed"
        // lines.
        if (before.find(entry.first) == before.end()) strChanges += "new: " + entry.first + "\n";
    }
    return strChanges;
}

// --- windows of a process ------------------------------------------------------

struct SVisibleContext {
    DWORD dwPid;
    bool bFound;
};

// Returning FALSE stops EnumWindows at the first visible top-level window of that process.
BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM lParam) {
    auto& ctx = *reinterpret_cast<SVisibleContext*>(lParam);
    if (WindowProcessId(hwnd) == ctx.dwPid && IsWindowVisible(hwnd)) {
        ctx.bFound = true;
        return FALSE;
    }
    return TRUE;
}

// Only top-level windows are enumerated, so a visible child control of a hidden window does not
// count.
bool HasVisibleWindow(DWORD dwPid) {
    SVisibleContext ctx = {dwPid, false};
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&ctx));
    return ctx.bFound;
}

struct SOwnedContext {
    HWND hOwner;
    HWND hFound;
};

// "#32770" is the window class of standard dialogs and message boxes. Ownership by hOwner tells
// the dialog that hOwner opened apart from other dialogs of the same process.
BOOL CALLBACK FindOwnedDialog(HWND hwnd, LPARAM lParam) {
    auto& ctx = *reinterpret_cast<SOwnedContext*>(lParam);
    wchar_t szClass[32] = {};
    GetClassNameW(hwnd, szClass, 32);
    if (GetWindow(hwnd, GW_OWNER) == ctx.hOwner && wcscmp(szClass, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        ctx.hFound = hwnd;
        return FALSE;
    }
    return TRUE;
}

/// The common save dialog (or any dialog) that hOwner opened.
HWND WaitForOwnedDialog(HWND hOwner) {
    // Polls every 50 ms until kWaitMs has passed; returns nullptr if no such dialog appeared in
    // that time.
    for (DWORD dwWaited = 0; dwWaited < kWaitMs; dwWaited += 50) {
        SOwnedContext ctx = {hOwner, nullptr};
        EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&ctx));
        if (ctx.hFound) return ctx.hFound;
        Sleep(50);
    }
    return nullptr;
}

/// The Unicode text on the clipboard; false when there is none.
bool ClipboardText(std::wstring& strText) {
    // Another process may hold the clipboard briefly, so opening is retried up to 100 times, 20 ms
    // apart.
    for (int nTry = 0; nTry < 100; ++nTry) {
        if (OpenClipboard(nullptr)) break;
        Sleep(20);
    }
    HANDLE hData = GetClipboardData(CF_UNICODETEXT);
    bool bOk = false;
    if (hData) {
        if (const wchar_t* psz = static_cast<const wchar_t*>(GlobalLock(hData))) {
            // CF_UNICODETEXT data is a null-terminated UTF-16 string, so the assignment copies it
            // up to the terminator.
            strText = psz;
            GlobalUnlock(hData);
            bOk = true;
        }
    }
    CloseClipboard();
    return bOk;
}

// Clears the clipboard before Copy is pressed, so text already there cannot pass as the copied
// report.
void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// --- seeded machines ----------------------------------------------------------

std::string BusInstanceKey(const SAdapterPort& port) {
    // The "0000" instance below the port's device key under the adapter bus key, where the
    // half-written case deletes values.
    return std::string(regseed::kFtdiBusKey) + "\\" + port.pszDeviceKey + "\\0000";
}

// The device as the report names it in its "device: " lines, matched by DeviceValue.
std::string DeviceOf(const SAdapterPort& port) { return std::string(port.pszDeviceKey) + "\\0000"; }

// With the defaults, the image is the standard one that PrepareMachine installs in SetUp. A
// different dwSeed gives a different image for the same checksum field, as the foreign-backup case
// needs.
std::vector<uint8_t> DriverImage(uint32_t dwChecksum, bool bTrueChecksum = false, uint32_t dwSeed = 1) {
    SDriverImageOptions options;
    options.dwChecksumField = dwChecksum;
    options.bTrueChecksum = bTrueChecksum;
    options.dwSeed = dwSeed;
    // COM 2 goes to the adapter's second port, as an earlier OK left it.
    options.astrFirstCopy[1] = options.astrSecondCopy[1] = ::Widen(kAdapterPorts[1].pszDeviceName);
    return ::MakeDriverImage(options);
}

/// Types strPath into the common save dialog as its file name and presses
/// its Save button.
/// The file name that the save dialog proposes.
std::wstring ProposedFileName(HWND hSave) {
    std::wstring strProposed;
    // The first control that yields non-empty text wins, so the Explorer-style combo box is read
    // before the plain edit field.
    for (int nId : {0x47C, 0x480}) {  // cmb13 (Explorer style), edt1
        if (strProposed.empty()) strProposed = ControlText(hSave, nId);
    }
    return strProposed;
}

::testing::AssertionResult SaveAs(HWND hSave, const std::string& strPath) {
    const int kIdFileName[] = {0x47C, 0x480};  // cmb13 (Explorer style), edt1
    // Both name controls are set because which one the dialog has depends on its style.
    for (int nId : kIdFileName) SetDlgItemTextW(hSave, nId, Widen(strPath.c_str()).c_str());
    // Posted rather than sent, so the test thread is not blocked while the dialog saves or shows a
    // prompt such as the replace question.
    if (!PostMessageW(hSave, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0))
        return ::testing::AssertionFailure() << "cannot press Save";
    return ::testing::AssertionSuccess();
}

class CSupportReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path of the tool comes from the command line; without it no test can run.
        ASSERT_FALSE(E2eArgs().strTool.empty()) << "no --tool= argument: the path of LintraConfig.exe";
        ASSERT_TRUE(PrepareMachine(DriverImage(kKnownVersion)));
        ASSERT_TRUE(StoreLanguageID(kEnglish));
        // The folder may already exist from an earlier run, so the result of CreateDirectoryA is
        // not checked.
        CreateDirectoryA(kWorkDir, nullptr);
        // Leftover reports, kept backup copies and temporary files from earlier runs are removed,
        // since the standard report must say "none" for them.
        for (const std::string& strPath :
             {std::string(kWorkDir) + "\\report.txt", std::string(kWorkDir) + "\\saved.txt",
              BackupPath() + ".old", DriverPath() + ".lintra.tmp"})
            RemoveFile(strPath);
    }

    void TearDown() override {
        // The tool's processes are ended first, before the adapter keys are reseeded and the
        // leftover files removed.
        m_processes.KillAll();
        // Several cases delete adapter keys or values; reseeding here lets the next test start
        // from the standard keys.
        EXPECT_TRUE(SeedAdapterRegistry());
        for (const std::string& strPath : {BackupPath() + ".old", DriverPath() + ".lintra.tmp"})
            RemoveFile(strPath);
    }

    HANDLE Start(const std::string& strArgs) {
        std::string strError;
        // gtest's ASSERT macros work only in void functions, so a failed start is recorded with
        // EXPECT and returned as nullptr.
        HANDLE hProcess = m_processes.Start(E2eArgs().strTool, strArgs, strError);
        EXPECT_NE(hProcess, nullptr) << strError;
        return hProcess;
    }

    /// Starts the tool without arguments and waits for its main dialog,
    /// which carries this caption; the process in phTool when it is given.
    ::testing::AssertionResult StartMainDialog(const wchar_t* pszCaption, HWND& hMain,
                                               HANDLE* phTool = nullptr) {
        HANDLE hTool = Start("");
        // The handle is handed out even when it is null, so a caller never keeps a stale handle
        // from an earlier start.
        if (phTool != nullptr) *phTool = hTool;
        if (hTool == nullptr) return ::testing::AssertionFailure() << "the tool did not start";
        // The process id restricts the search to this run of the tool.
        return WaitForDialog({pszCaption, nullptr, kIdComFirst, GetProcessId(hTool)}, "the main dialog",
                             hMain);
    }

    /// Starts the tool, waits until its checks are done (whatever they
    /// showed) and opens the report dialog from the main dialog's system menu.
    ::testing::AssertionResult OpenReportAfterChecks(HWND& hMain, HWND& hReport) {
        ::testing::AssertionResult started = StartMainDialog(kCaptionEnglish, hMain);
        // Each step's failure is returned unchanged, keeping its own message for the caller's
        // ASSERT.
        if (!started) return started;
        HWND hBox = nullptr;
        ::testing::AssertionResult done = WaitForChecksDone(hMain, hBox);
        if (!done) return done;
        return OpenReportDialog(hMain, kReportCaptionEnglish, hReport);
    }

    /// Runs "/report strPath" to its end, watching that no window comes up;
    /// its exit code.
    ::testing::AssertionResult RunReportCommand(const std::string& strPath, DWORD& dwExitCode) {
        // The path is quoted so that a folder name with blanks, as in the unwritable-folder test,
        // stays one argument.
        HANDLE hTool = Start("/report \"" + strPath + "\"");
        if (!hTool) return ::testing::AssertionFailure() << "the tool did not start";
        const DWORD dwPid = GetProcessId(hTool);
        // Every 10 ms the windows are checked first, then whether the process ended. The loop
        // fails once more than kWaitMs has passed without an exit.
        for (DWORD dwWaited = 0;; dwWaited += 10) {
            if (HasVisibleWindow(dwPid)) return ::testing::AssertionFailure() << "/report showed a window";
            if (WaitForSingleObject(hTool, 10) == WAIT_OBJECT_0) break;
            if (dwWaited > kWaitMs) return ::testing::AssertionFailure() << "/report did not end";
        }
        // The exit code is read only after the process has ended, so it is never STILL_ACTIVE.
        GetExitCodeProcess(hTool, &dwExitCode);
        return ::testing::AssertionSuccess();
    }

    /// The report that "/report" writes on this machine now.
    ::testing::AssertionResult ReportOfCommand(SReport& report) {
        const std::string strPath = std::string(kWorkDir) + "\\report.txt";
        // Starts as non-zero, so a code that was never read cannot pass for success.
        DWORD dwExitCode = 1;
        if (auto r = RunReportCommand(strPath, dwExitCode); !r) return r;
        if (dwExitCode != 0) return ::testing::AssertionFailure() << "/report ended with " << dwExitCode;
        std::vector<uint8_t> bytes;
        // The same path is written on every call. SetUp removes it once, so later calls in one
        // test read whatever the latest run wrote there.
        if (!ReadWholeFile(strPath, bytes))
            return ::testing::AssertionFailure() << "no report at " << strPath;
        std::string strText;
        if (auto r = IsUtf8WithBomAndCrlf(bytes, strText); !r) return r;
        report = ParseReport(strText);
        return ::testing::AssertionSuccess();
    }

    /// Opens the report dialog from the main dialog's system menu.
    ::testing::AssertionResult OpenReportDialog(HWND hMain, const wchar_t* pszCaption, HWND& hReport) {
        // Posted so the test does not wait inside the tool's message loop; WaitForDialog then
        // looks for a dialog with the report caption and text control, owned by hMain.
        if (!PostMessageW(hMain, WM_SYSCOMMAND, kSysCommandReport, 0))
            return ::testing::AssertionFailure() << "cannot send the report command";
        return WaitForDialog({pszCaption, hMain, kIdReportText}, "the report dialog", hReport);
    }

    // Owns every process a test starts, including the extra program in the running-program test;
    // TearDown ends them all.
    CProcessGroup m_processes;
};

/// One seeded machine: what is changed from the standard one, the diagnosis
/// the report must give and the values it must show. A value ending in "*"
/// is compared as a prefix.
struct SSeededCase {
    // Shown by SCOPED_TRACE, so a failure names the machine it came from.
    const char* pszName;
    // Changes the freshly prepared standard machine. It returns a failure, and the case stops,
    // when a file or registry change cannot be made.
    std::function<::testing::AssertionResult()> seed;
    // Compared exactly with the "diagnosis" entry of the "Report" section.
    const char* pszDiagnosis;
    std::vector<std::vector<std::string>>
        arExpected;  ///< {section, key, value}, or {"device", device, key, value}
};

const std::vector<SSeededCase>& SeededCases() {
    // Built on the first call and kept. The order matters: the failed-check test takes entries 1
    // to 3, the three machines without an offered adapter.
    static const std::vector<SSeededCase> cases = {
        {"standard machine, everything in order",
         [] { return ::testing::AssertionSuccess(); },
         "in-order",
         {{"S5AS511.sys", "present", "yes"},
          {"S5AS511.sys", "size", "15360"},
          {"S5AS511.sys", "checksum field", "0x00013385"},
          {"S5AS511.sys", "known version", "yes"},
          {"S5AS511.sys", "table 1, COM 1", "\\Device\\Serial0"},
          {"S5AS511.sys", "table 1, COM 2", "\\Device\\VCP1"},
          {"S5AS511.sys", "table 2, COM 2", "\\Device\\VCP1"},
          {"S5AS511.sys", "table 2, COM 4", "\\Device\\Serial3"},
          {"S5AS511.bak", "present", "no"},
          {"S5AS511.org", "present", "no"},
          {"Kept and temporary files", "kept backup copies", "none"},
          {"Kept and temporary files", "temporary files", "none"},
          {"Serial port map", "\\Device\\VCP0", "COM5"},
          {"Serial port map", "\\Device\\VCP1", "COM6"},
          {"STEP 5", "running", "no"},
          {"device", DeviceOf(kAdapterPorts[0]), "friendly name", "USB Serial Port (COM5)"},
          {"device", DeviceOf(kAdapterPorts[0]), "port name", "COM5"},
          {"device", DeviceOf(kAdapterPorts[0]), "reason", "offered"},
          {"device", DeviceOf(kAdapterPorts[1]), "reason", "offered"},
          {"STEP 5 ports", "COM 1", "default*"},
          {"STEP 5 ports", "COM 2", "adapter port USB Serial Port (COM6) (\\Device\\VCP1)"},
          {"STEP 5 ports", "COM 1 remembered", "none"},
          {"Messages shown", "messages", "none"},
          {"Tool", "language", "English (1033)"},
          {"Windows", "program bits", "32-bit"}}},
        {"no key below the adapter bus",
         [] { return RemoveAdapterRegistry(); },
         "no-adapter-driver",
         {{"Serial port map", "\\Device\\VCP0", "<missing>"}}},
        {"keys, but the adapter is unplugged",
         [] {
             // Both ports are taken out of the serial port map while their bus keys stay, which is
             // why "port name" still reads COM6.
             if (auto r = RemoveAdapterPortFromMap(kAdapterPorts[0]); !r) return r;
             return RemoveAdapterPortFromMap(kAdapterPorts[1]);
         },
         "adapter-unplugged",
         {{"device", DeviceOf(kAdapterPorts[0]), "reason", "not in the serial port map: unplugged"},
          {"device", DeviceOf(kAdapterPorts[1]), "reason", "not in the serial port map: unplugged"},
          {"device", DeviceOf(kAdapterPorts[1]), "port name", "COM6"}}},
        {"keys half written",
         [] {
             // The first port loses its friendly name and the second its port name, so each device
             // gets a different "reason".
             if (auto r = regseed::DeleteRegistryValue(HKEY_LOCAL_MACHINE, BusInstanceKey(kAdapterPorts[0]),
                                                       "FriendlyName");
                 !r)
                 return r;
             return regseed::DeleteRegistryValue(
                 HKEY_LOCAL_MACHINE, BusInstanceKey(kAdapterPorts[1]) + "\\Device Parameters", "PortName");
         },
         "incomplete-adapter-keys",
         {{"device", DeviceOf(kAdapterPorts[0]), "friendly name", "missing"},
          {"device", DeviceOf(kAdapterPorts[0]), "reason", "friendly name missing"},
          {"device", DeviceOf(kAdapterPorts[1]), "port name", "missing"},
          {"device", DeviceOf(kAdapterPorts[1]), "reason", "port name missing"}}},
        {"the STEP 5 driver file missing",
         [] {
             // The file's absence is checked through "present: no" and the "size" entry being
             // absent altogether.
             return RemoveFile(DriverPath()) ? ::testing::AssertionSuccess()
                                             : ::testing::AssertionFailure() << "cannot remove the driver";
         },
         "no-driver-file",
         {{"S5AS511.sys", "present", "no"}, {"S5AS511.sys", "size", "<missing>"}}},
        {"an unknown driver file without backup copy",
         [] {
             // A zero checksum field with the true checksum computed gives a file the report calls
             // consistent but not a known version.
             return WriteWholeFile(DriverPath(), DriverImage(0, true)) ? ::testing::AssertionSuccess()
                                                                       : ::testing::AssertionFailure();
         },
         "unknown-driver",
         {{"S5AS511.sys", "known version", "no"}, {"S5AS511.sys", "checksum true", "yes"}}},
        {"a driver file with a checksum not its own",
         [] {
             // The field holds 0x1234 without a true checksum, so "checksum true" must start with
             // "no (computed " whatever value follows.
             return WriteWholeFile(DriverPath(), DriverImage(0x1234)) ? ::testing::AssertionSuccess()
                                                                      : ::testing::AssertionFailure();
         },
         "wrong-checksum",
         {{"S5AS511.sys", "checksum field", "0x00001234"},
          {"S5AS511.sys", "known version", "no"},
          {"S5AS511.sys", "checksum true", "no (computed *"}}},
        {"a backup copy of another installation, a kept copy and a temporary file left",
         [] {
             // The backup copy gets the known checksum field but seed 7, so its content differs
             // from the installed driver. The ".old" copy of 100 bytes and the 10-byte temporary
             // file are the leftovers the report must list.
             const bool bWritten = WriteWholeFile(BackupPath(), DriverImage(kKnownVersion, false, 7)) &&
                                   WriteWholeFile(BackupPath() + ".old", std::vector<uint8_t>(100, 1)) &&
                                   WriteWholeFile(DriverPath() + ".lintra.tmp", std::vector<uint8_t>(10, 2));
             return bWritten ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
         },
         "foreign-backup",
         {{"S5AS511.bak", "present", "yes"},
          {"S5AS511.bak", "original of the driver", "no: it comes from another installation"},
          {"Kept and temporary files", "kept backup copy", BackupPath() + ".old, 100 bytes, *"},
          {"Kept and temporary files", "temporary file", DriverPath() + ".lintra.tmp"}}},
    };
    return cases;
}

::testing::AssertionResult Matches(const std::string& strActual, const std::string& strExpected) {
    // An expected value ending in "*" matches any actual value that starts with the text before
    // the "*". Example: "default*" matches "default (COM1)". An empty expected value is compared
    // exactly.
    if (!strExpected.empty() && strExpected.back() == '*') {
        if (strActual.compare(0, strExpected.size() - 1, strExpected, 0, strExpected.size() - 1) == 0)
            return ::testing::AssertionSuccess();
    } else if (strActual == strExpected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << strActual << "\", expected \"" << strExpected << "\"";
}

TEST_F(CSupportReportTest, ReportCommandShowsWhatWasSeededWithItsDiagnosis) {
    // One test runs all cases in turn. An ASSERT failure ends the remaining cases too, while
    // EXPECT failures let them go on.
    for (const SSeededCase& seeded : SeededCases()) {
        SCOPED_TRACE(seeded.pszName);
        // SetUp prepared the machine only once, and the previous case's seed changed it, so each
        // case starts again from the standard machine.
        ASSERT_TRUE(PrepareMachine(DriverImage(kKnownVersion)));
        ASSERT_TRUE(StoreLanguageID(kEnglish));
        ASSERT_TRUE(seeded.seed());
        SReport report;
        ASSERT_TRUE(ReportOfCommand(report));
        EXPECT_EQ(report.Value("Report", "diagnosis"), seeded.pszDiagnosis) << report.strText;
        EXPECT_EQ(report.Value("Driver files", "folder"), SystemDirectory() + "\\drivers");
        EXPECT_EQ(report.Value("S5AS511.sys", "path"), DriverPath());
        for (const std::vector<std::string>& expected : seeded.arExpected) {
            if (expected[0] == "device") {
                // The four-element form is looked up within that device's block of the adapter bus
                // section.
                EXPECT_TRUE(Matches(report.DeviceValue(expected[1], expected[2]), expected[3]))
                    << expected[1] << " " << expected[2];
            } else {
                EXPECT_TRUE(Matches(report.Value(expected[0], expected[1]), expected[2]))
                    << "[" << expected[0] << "] " << expected[1];
            }
        }
    }
}

TEST_F(CSupportReportTest, ReportCommandNamesTheRunningStep5WithItsPath) {
    std::string strStep5;
    ASSERT_TRUE(PlaceStep5StandIn(strStep5));
    std::string strError;
    // The program is found by its process name; the loop below waits up to kWaitMs for that name
    // to appear, so the report sees it.
    ASSERT_NE(m_processes.Start(strStep5, "600000", strError), nullptr) << strError;
    for (DWORD dwWaited = 0; !IsProcessNameRunning("STEP5V7.EXE") && dwWaited < kWaitMs; dwWaited += 50)
        Sleep(50);
    SReport report;
    ASSERT_TRUE(ReportOfCommand(report));
    EXPECT_EQ(report.Value("STEP 5", "running"), "yes");
    const std::string strProgram = report.Value("STEP 5", "program");
    // The path is compared without regard to case, as Windows paths are.
    EXPECT_EQ(lstrcmpiA(strProgram.c_str(), strStep5.c_str()), 0) << strProgram;
}

TEST_F(CSupportReportTest, ReportCommandChangesNothingAndFailsQuietlyWhereItCannotWrite) {
    // The left-over temporary file that a normal start would remove stays.
    ASSERT_TRUE(WriteWholeFile(DriverPath() + ".lintra.tmp", std::vector<uint8_t>(10, 2)));
    const auto before = MachineSnapshot();
    SReport report;
    ASSERT_TRUE(ReportOfCommand(report));
    // The report must leave the driver files, the temporary file and the registry unchanged.
    EXPECT_EQ(SnapshotChanges(before, MachineSnapshot()), "");

    const std::string strMissing = std::string(kWorkDir) + "\\no such folder\\report.txt";
    DWORD dwExitCode = 0;
    // The folder does not exist, so the tool cannot create the file. The run must still end
    // without a window and with a non-zero code.
    ASSERT_TRUE(RunReportCommand(strMissing, dwExitCode));
    EXPECT_NE(dwExitCode, 0u);
    EXPECT_EQ(GetFileAttributesA(strMissing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SnapshotChanges(before, MachineSnapshot()), "");
}

TEST_F(CSupportReportTest, DialogCopyAndSaveGiveTheSameReportAsTheCommandAndChangeNothing) {
    HWND hMain = nullptr;
    ASSERT_TRUE(StartMainDialog(kCaptionEnglish, hMain));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForChecksDone(hMain, hBox));
    // A message box here would mean the checks failed on the standard machine, and the report
    // would then not be "in-order".
    ASSERT_EQ(hBox, nullptr);
    // The checks have made the backup copy; from here on nothing may change.
    const auto before = MachineSnapshot();

    SReport command;
    ASSERT_TRUE(ReportOfCommand(command));

    HWND hReport = nullptr;
    ASSERT_TRUE(OpenReportDialog(hMain, kReportCaptionEnglish, hReport));
    const std::wstring strShown = ControlText(hReport, kIdReportText);
    // The control text is UTF-16 and is converted to UTF-8 so it parses and compares like the file
    // of the command.
    const SReport shown = ParseReport(Utf8(strShown));
    EXPECT_EQ(shown.Value("Report", "diagnosis"), "in-order");
    // The time lines differ between the two reports; every other line must be identical.
    EXPECT_EQ(shown.WithoutTime(), command.WithoutTime());

    // Copy: the clipboard holds what the dialog shows.
    EmptyTheClipboard();
    ASSERT_TRUE(ClickButton(hReport, kIdReportCopy));
    std::wstring strClipboard;
    // The Copy click is handled by the tool's thread, so the clipboard is polled until text
    // appears or kWaitMs has passed.
    for (DWORD dwWaited = 0; !ClipboardText(strClipboard) && dwWaited < kWaitMs; dwWaited += 50) Sleep(50);
    EXPECT_EQ(strClipboard, strShown);

    // Save...: the standard save dialog proposes the report's name; the file
    // is the dialog's text in UTF-8 with byte-order mark and CRLF.
    ASSERT_TRUE(ClickButton(hReport, kIdReportSave));
    HWND hSave = WaitForOwnedDialog(hReport);
    ASSERT_NE(hSave, nullptr) << "no save dialog";
    const std::wstring strProposed = ProposedFileName(hSave);
    EXPECT_EQ(strProposed.compare(0, 20, L"LintraConfig-report-"), 0) << Utf8(strProposed);
    // The proposed name must be exactly as long as the pattern: 20 characters of prefix, 15 for
    // date and time, and ".txt", 39 in all.
    EXPECT_EQ(strProposed.size(), std::wstring(L"LintraConfig-report-YYYYMMDD-HHMMSS.txt").size());
    const std::string strSaved = std::string(kWorkDir) + "\\saved.txt";
    ASSERT_TRUE(SaveAs(hSave, strSaved));
    std::vector<uint8_t> bytes;
    for (DWORD dwWaited = 0; dwWaited < kWaitMs; dwWaited += 50) {
        // The file may exist before it is fully written; waiting for some bytes avoids reading an
        // empty file. The loop still ends after kWaitMs.
        if (ReadWholeFile(strSaved, bytes) && !bytes.empty()) break;
        Sleep(50);
    }
    std::string strText;
    ASSERT_TRUE(IsUtf8WithBomAndCrlf(bytes, strText));
    // The saved text equals the dialog text byte for byte, so the dialog already holds CRLF line
    // ends, which IsUtf8WithBomAndCrlf required.
    EXPECT_EQ(strText, Utf8(strShown));

    ASSERT_TRUE(ClickButton(hReport, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(hReport, "the report dialog"));
    // Copy, Save... and closing the dialog must leave the machine as it was after the checks.
    EXPECT_EQ(SnapshotChanges(before, MachineSnapshot()), "");
}

// The save dialog opens in the user's Documents folder: a report saved under
// the proposed name, without a path, lands there.
TEST_F(CSupportReportTest, SaveProposesTheDocumentsFolder) {
    wchar_t szDocuments[MAX_PATH] = {};
    // CSIDL_PERSONAL is the user's Documents folder, where the save dialog is expected to open.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, szDocuments)));
    HWND hMain = nullptr;
    HWND hReport = nullptr;
    ASSERT_TRUE(OpenReportAfterChecks(hMain, hReport));

    ASSERT_TRUE(ClickButton(hReport, kIdReportSave));
    HWND hSave = WaitForOwnedDialog(hReport);
    ASSERT_NE(hSave, nullptr) << "no save dialog";
    const std::wstring strProposed = ProposedFileName(hSave);
    ASSERT_EQ(strProposed.compare(0, 20, L"LintraConfig-report-"), 0) << Utf8(strProposed);
    // Save is pressed with the proposed name untouched, so the file goes to the folder the dialog
    // opened in.
    ASSERT_TRUE(PostMessageW(hSave, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));

    const std::wstring strExpected = std::wstring(szDocuments) + L"\\" + strProposed;
    bool bSaved = false;
    for (DWORD dwWaited = 0; !bSaved && dwWaited < kWaitMs; dwWaited += 50) {
        bSaved = GetFileAttributesW(strExpected.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!bSaved) Sleep(50);
    }
    EXPECT_TRUE(bSaved) << "not in Documents: " << Utf8(strExpected);
    // Removed so later runs do not find an older report in Documents.
    DeleteFileW(strExpected.c_str());
    ASSERT_TRUE(ClickButton(hReport, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(hReport, "the report dialog"));
}

TEST_F(CSupportReportTest, DialogTellsWhenTheReportCannotBeSavedAndKeepsTheFile) {
    HWND hMain = nullptr;
    HWND hReport = nullptr;
    ASSERT_TRUE(OpenReportAfterChecks(hMain, hReport));

    // A file that another program holds open without sharing cannot be replaced.
    const std::string strLocked = std::string(kWorkDir) + "\\saved.txt";
    ASSERT_TRUE(WriteWholeFile(strLocked, std::vector<uint8_t>{'o', 'l', 'd'}));
    // Share mode 0 keeps every other open of the file failing while this handle lives.
    HANDLE hLocked = CreateFileA(strLocked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hLocked, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ClickButton(hReport, kIdReportSave));
    HWND hSave = WaitForOwnedDialog(hReport);
    ASSERT_NE(hSave, nullptr) << "no save dialog";
    ASSERT_TRUE(SaveAs(hSave, strLocked));
    // The save dialog asks whether to replace the file that is there.
    HWND hReplace = nullptr;
    // The save dialog's own replace question comes first; answering Yes hands the locked path to
    // the tool.
    ASSERT_TRUE(WaitForMessageBox(hSave, hReplace));
    ASSERT_TRUE(ClickButton(hReplace, IDYES));
    HWND hFailed = nullptr;
    // The failure message is owned by the report dialog and not by the save dialog, which has
    // closed by then.
    ASSERT_TRUE(WaitForMessageBox(hReport, hFailed));
    EXPECT_EQ(ControlText(hFailed, kIdMessageBoxText),
              L"The report could not be saved. Choose another folder or file name.");
    EXPECT_EQ(WindowText(hFailed), kReportCaptionEnglish);
    ASSERT_TRUE(ClickButton(hFailed, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hFailed, "the message"));
    // The lock is released only after the failure has been shown, so the write attempt always met
    // the locked file.
    CloseHandle(hLocked);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(strLocked, bytes));
    // The old content survived, so the failed save left the existing file untouched.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(IsWindow(hReport)) << "the report dialog stays open";
}

TEST_F(CSupportReportTest, DialogAfterEachFailedCheckOf124TellsItsOwnCause) {
    // Three machines on which the main dialog says "No Velkor USB to serial
    // adaptor installed!"; the report tells them apart.
    const std::vector<const SSeededCase*> arCases = {&SeededCases()[1], &SeededCases()[2], &SeededCases()[3]};
    for (const SSeededCase* pCase : arCases) {
        SCOPED_TRACE(pCase->pszName);
        ASSERT_TRUE(PrepareMachine(DriverImage(kKnownVersion)));
        ASSERT_TRUE(StoreLanguageID(kEnglish));
        ASSERT_TRUE(pCase->seed());
        HWND hMain = nullptr;
        HANDLE hTool = nullptr;
        ASSERT_TRUE(StartMainDialog(kCaptionEnglish, hMain, &hTool));
        HWND hBox = nullptr;
        // On these machines the checks end with a message box on the main dialog, which must be
        // closed before the system menu command is posted.
        ASSERT_TRUE(WaitForMessageBox(hMain, hBox));
        EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), L"No Velkor USB to serial adaptor installed!");
        ASSERT_TRUE(ClickButton(hBox, IDOK));
        ASSERT_TRUE(WaitForWindowGone(hBox, "the message"));

        HWND hReport = nullptr;
        ASSERT_TRUE(OpenReportDialog(hMain, kReportCaptionEnglish, hReport));
        const SReport shown = ParseReport(Utf8(ControlText(hReport, kIdReportText)));
        EXPECT_EQ(shown.Value("Report", "diagnosis"), pCase->pszDiagnosis);
        // The message shown at start is listed in the report under its number.
        EXPECT_EQ(shown.Value("Messages shown", "124"), "No Velkor USB to serial adaptor installed!");
        ASSERT_TRUE(ClickButton(hReport, IDCANCEL));
        ASSERT_TRUE(WaitForWindowGone(hReport, "the report dialog"));
        ASSERT_TRUE(ClickButton(hMain, IDCANCEL));
        // The main dialog is closed and the tool must end, so the next case starts a fresh
        // process.
        EXPECT_TRUE(WaitForExit(hTool, kWaitMs));
        // Two of these seeds remove adapter keys, so the registry is seeded again before the next
        // case.
        ASSERT_TRUE(SeedAdapterRegistry());
    }
}

// The German report, read as the user reads it: its first line and its
// diagnosis keep their umlauts; run again under code page 1251.
class CSupportReportCodePageTest : public CSupportReportTest {};

TEST_F(CSupportReportCodePageTest, GermanReportKeepsItsUmlautsInFileAndDialog) {
    // Set before the report runs, so both the command and the dialog use German.
    ASSERT_TRUE(StoreLanguageID(kGerman));
    const std::string strTitle = Utf8(
        L"Support-Bericht der Velkor Lintra-Konfiguration: was das Programm auf diesem PC sieht. Lesen Sie "
        L"ihn "
        L"dem Support vor oder senden Sie ihn ihm zu.");
    const std::string strDiagnosis = Utf8(
        L"Alles ist in Ordnung: Der STEP5\u00AE-Treiber ist eine bekannte Version mit ihrer Backup-Kopie, "
        L"und die "
        L"Schnittstellen des Adapters werden angeboten. Erreicht STEP5\u00AE die Steuerung trotzdem nicht, "
        L"pr\u00FCfen Sie das Kabel und die in STEP5\u00AE gew\u00E4hlte Schnittstelle.");
    SReport report;
    ASSERT_TRUE(ReportOfCommand(report));
    EXPECT_EQ(report.Paragraph(0), strTitle);
    EXPECT_EQ(report.Paragraph(report.DiagnosisLine()), strDiagnosis);
    // With length -1, the count includes the terminating null, so each line may hold at most 99
    // UTF-16 characters.
    for (const std::string& strLine : report.arLines)
        EXPECT_LE(MultiByteToWideChar(CP_UTF8, 0, strLine.c_str(), -1, nullptr, 0), 100) << strLine;
    EXPECT_EQ(report.Value("Tool", "language"), "German (1031)");

    HWND hMain = nullptr;
    ASSERT_TRUE(StartMainDialog(kCaptionGerman, hMain));
    HWND hBox = nullptr;
    // Whatever the checks showed is ignored here; only the report's text is compared.
    ASSERT_TRUE(WaitForChecksDone(hMain, hBox));
    HWND hReport = nullptr;
    ASSERT_TRUE(OpenReportDialog(hMain, kReportCaptionGerman, hReport));
    // The dialog's text must give the same title and diagnosis paragraphs as the file, umlauts
    // included.
    const SReport shown = ParseReport(Utf8(ControlText(hReport, kIdReportText)));
    EXPECT_EQ(shown.Paragraph(0), strTitle);
    EXPECT_EQ(shown.Paragraph(shown.DiagnosisLine()), strDiagnosis);
}

}  // namespace
}  // namespace e2e

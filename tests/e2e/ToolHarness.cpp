/*
 * Implements the end-to-end harness that sets up the machine, starts and ends the programs under
 * test, and drives their windows from outside. PrepareMachine clears the settings key, seeds the
 * two adapter ports and replaces the driver file, and the language and placement helpers then read
 * or write values under that same settings key. CProcessGroup remembers each started process by
 * handle and id, so KillAll can also find and end the processes they started. Window helpers find
 * dialogs and message boxes by enumerating top-level windows, every message to another process is
 * sent with a 5-second limit, and every wait polls each 50 ms up to kWaitMs. The trace helpers
 * read the log written under kRegistryTraceEnv and count matching lines for one process id.
 */
#include "tests/e2e/ToolHarness.h"

#include <dbt.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "tests/support/DriverImage.h"
#include "tests/win32/support/RegistrySeed.h"

namespace e2e {

// Each caption starts with a space, and FindDialog compares titles exactly, so the space is part
// of the match.
const wchar_t* const kCaptionEnglish = L" Velkor Lintra Configuration";
const wchar_t* const kCaptionGerman = L" Velkor Lintra-Konfiguration";
const wchar_t* const kCaptionLanguage = L" Velkor Lintra";
// A relative key path. DeleteSettingsKey uses it under both HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE; the language and placement helpers use it under HKEY_CURRENT_USER only.
const char* const kSettingsKey = "SOFTWARE\\Velkor Sandrel GmbH\\VelkorusbConfig";

// Fields follow SLanguageTexts order: language id, caption, default combo entry, success message,
// running-program message. The strings must match the tool's text character for character,
// including line breaks and doubled spaces.
const SLanguageTexts kEnglishTexts = {kEnglish, kCaptionEnglish, L"- Default -",
                                      L" The driver was successfully installed. \n Please select the serial "
                                      L"interface \n within the orignal STEP5\u00AE "
                                      L"software. ",
                                      L"The orignal STEP5\u00AE software must be terminated first."};
const SLanguageTexts kGermanTexts = {kGerman, kCaptionGerman, L"- Standard -",
                                     L" Der Treiber wurde erfolgreich initialisiert. \n W\u00E4hlen Sie "
                                     L"innerhalb der Orignal-STEP5\u00AE-Software  \n "
                                     L"die entsprechende serielle Schnittstelle aus. ",
                                     L"Die STEP5\u00AE-Orignal-Software mu\u00DF zuerst beendet werden."};

// Any language other than kGerman, including 0 or an unknown id, yields the English texts.
const SLanguageTexts& TextsFor(DWORD dwLanguage) {
    return dwLanguage == kGerman ? kGermanTexts : kEnglishTexts;
}

// Each entry holds a device key under the bus's Enum key, a friendly name, a COM name and a kernel
// device name. The serial-port map links the device name to the COM name.
const SAdapterPort kAdapterPorts[2] = {
    {"VID_0403+PID_6010+LT4711A", "USB Serial Port (COM5)", "COM5", "\\Device\\VCP0"},
    {"VID_0403+PID_6010+LT4711B", "USB Serial Port (COM6)", "COM6", "\\Device\\VCP1"},
};

namespace {

// The interval between PollUntil checks; with a kWaitMs of 30000, one wait makes about 600 checks.
constexpr DWORD kPollMs = 50;

// Owns one kernel handle and closes it on scope exit. Copying is deleted, so the handle is closed
// exactly once. Both null and INVALID_HANDLE_VALUE count as empty, because OpenProcess returns the
// first on failure and CreateToolhelp32Snapshot the second.
class CHandle {
public:
    explicit CHandle(HANDLE h) : m_h(h) {}
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    ~CHandle() {
        if (m_h && m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    HANDLE Get() const { return m_h; }
    bool Valid() const { return m_h && m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// The lengths must be equal and each character pair must match after towlower. So "com5" matches
// "COM5", but a prefix such as "COM1" never matches "COM10".
bool TextEqualsNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// Checks the condition before the clock, so a condition that is already true returns at once even
// with a zero timeout. The elapsed time is a DWORD difference, which stays correct when
// GetTickCount wraps around.
template <typename Condition>
bool PollUntil(DWORD dwTimeoutMs, Condition condition) {
    const DWORD dwStart = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - dwStart >= dwTimeoutMs) return false;
        Sleep(kPollMs);
    }
}

// Sends with a 5000 ms limit and SMTO_ABORTIFHUNG, so a hung target cannot block the test. bOk is
// false on timeout or failure, and the returned value is then 0.
LRESULT SendWithTimeout(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bOk) {
    DWORD_PTR dwResult = 0;
    bOk = SendMessageTimeoutW(hwnd, uMsg, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &dwResult) != 0;
    return static_cast<LRESULT>(dwResult);
}

// Carries the query into MatchDialog through the LPARAM of EnumWindows, and carries the match back
// out.
struct SFindContext {
    const SDialogQuery* pQuery;
    HWND hFound;
};

// The buffer holds 15 characters plus the terminator. A longer class name is cut off and still
// cannot equal "#32770".
bool IsDialogClass(HWND hwnd) {
    wchar_t szClass[16] = L"";
    GetClassNameW(hwnd, szClass, 16);
    return wcscmp(szClass, L"#32770") == 0;
}

// Filters run cheapest first: class and owner, then process id, then marker control, and only then
// the title, which needs a message to the window. TRUE keeps EnumWindows going; FALSE stops it at
// the first match, so with several matches the first one reported wins.
BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM lParam) {
    SFindContext& ctx = *reinterpret_cast<SFindContext*>(lParam);
    const SDialogQuery& q = *ctx.pQuery;
    if (!IsDialogClass(hwnd) || GetWindow(hwnd, GW_OWNER) != q.hOwner) return TRUE;
    const DWORD dwPid = WindowProcessId(hwnd);
    if ((q.dwPid != 0 && dwPid != q.dwPid) || (q.dwNotPid != 0 && dwPid == q.dwNotPid)) return TRUE;
    if (q.nMarkerId != 0 && !GetDlgItem(hwnd, q.nMarkerId)) return TRUE;
    // An exact, case-sensitive comparison. A window whose text cannot be read within the timeout
    // reads as empty, so it never matches a non-empty title.
    if (WindowText(hwnd) != q.pszTitle) return TRUE;
    ctx.hFound = hwnd;
    return FALSE;
}

struct SBoxContext {
    HWND hOwner;
    HWND hFound;
};

// Takes the first owned dialog that has the message-box text control, whatever its title or
// process.
BOOL CALLBACK MatchMessageBox(HWND hwnd, LPARAM lParam) {
    SBoxContext& ctx = *reinterpret_cast<SBoxContext*>(lParam);
    if (IsDialogClass(hwnd) && GetWindow(hwnd, GW_OWNER) == ctx.hOwner &&
        GetDlgItem(hwnd, kIdMessageBoxText)) {
        ctx.hFound = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Returns CB_ERR (-1) when the control is missing or does not answer, so callers that test for > 0
// treat that as an empty combo.
LRESULT ComboCount(HWND hDlg, int nId) {
    bool bOk = false;
    LRESULT n = SendWithTimeout(GetDlgItem(hDlg, nId), CB_GETCOUNT, 0, 0, bOk);
    return bOk ? n : CB_ERR;
}

}  // namespace

// One instance per process, created on the first call; every helper reads the paths from here.
SE2eArgs& E2eArgs() {
    static SE2eArgs args;
    return args;
}

// Maps each byte to the code point of the same value, so bytes above 0x7F become Latin-1
// characters, not characters of the ANSI code page; for example, 0xE4 becomes U+00E4. psz must not
// be null.
std::wstring Widen(const char* psz) {
    std::wstring str;
    for (; *psz; ++psz) str += static_cast<wchar_t>(static_cast<unsigned char>(*psz));
    return str;
}

// --- files -----------------------------------------------------------------

bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& data) {
    // Cleared first, so on any failure data is either empty or holds what was read before a read
    // error.
    data.clear();
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (!pFile) return false;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pFile)) > 0) data.insert(data.end(), buffer, buffer + n);
    // A fread result of 0 ends the loop both at end of file and on an error; ferror tells the two
    // apart.
    const bool bOk = !ferror(pFile);
    fclose(pFile);
    return bOk;
}

// Creates or truncates the file; an empty vector writes an empty file. The result of fclose is
// checked too, because buffered data can fail to reach the file only when it is closed.
bool WriteWholeFile(const std::string& strPath, const std::vector<uint8_t>& data) {
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (!pFile) return false;
    const bool bOk = fwrite(data.data(), 1, data.size(), pFile) == data.size();
    return fclose(pFile) == 0 && bOk;
}

bool RemoveFile(const std::string& strPath) {
    // A path that does not exist already counts as removed.
    if (GetFileAttributesA(strPath.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    // Clears read-only, hidden and system attributes first, since DeleteFileA fails on a read-only
    // file. Success is judged by whether the file is still there, not by the result of
    // DeleteFileA.
    SetFileAttributesA(strPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(strPath.c_str());
    return GetFileAttributesA(strPath.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string SystemDirectory() {
    char szDir[MAX_PATH] = "";
    GetSystemDirectoryA(szDir, MAX_PATH);
    return szDir;
}

// The driver file, its backup and its spare copy share one directory and differ only in extension;
// PrepareMachine removes all three.
std::string DriverPath() { return SystemDirectory() + "\\drivers\\S5AS511.sys"; }
std::string BackupPath() { return SystemDirectory() + "\\drivers\\S5AS511.bak"; }
std::string SparePath() { return SystemDirectory() + "\\drivers\\S5AS511.org"; }

// --- registry --------------------------------------------------------------

::testing::AssertionResult SeedAdapterRegistry() {
    // Writes the device keys of both ports before either serial-map value, and the present-device
    // list last. The first failure is returned at once, and whatever was already written stays.
    for (const SAdapterPort& port : kAdapterPorts) {
        if (auto r = regseed::AddAdapterPort(port.pszDeviceKey, port.pszFriendlyName, port.pszPortName); !r)
            return r;
    }
    // The serial-port map lives under the volatile HARDWARE key; values added
    // here last as long as this run's wineserver.
    for (const SAdapterPort& port : kAdapterPorts) {
        if (auto r = regseed::AddSerialPort(port.pszDeviceName, port.pszPortName); !r) return r;
    }
    // Windows lists the adapter among the devices its bus's driver runs.
    return regseed::SeedPresentAdapters({kAdapterPorts[0].pszDeviceKey, kAdapterPorts[1].pszDeviceKey});
}

::testing::AssertionResult RemoveAdapterPortFromMap(const SAdapterPort& port) {
    // Only the map value is removed; the device keys stay, as for an unplugged port.
    return regseed::RemoveSerialPort(port.pszDeviceName);
}

::testing::AssertionResult RemoveAdapterRegistry() {
    // For each port, the map value goes before its device tree. The first failure stops the loop,
    // and the present-device list then stays in place.
    for (const SAdapterPort& port : kAdapterPorts) {
        if (auto r = RemoveAdapterPortFromMap(port); !r) return r;
        if (auto r = regseed::DeleteRegistryTree(
                HKEY_LOCAL_MACHINE, std::string(regseed::kFtdiBusKey) + "\\" + port.pszDeviceKey);
            !r)
            return r;
    }
    return regseed::DeletePresentAdapters();
}

::testing::AssertionResult DeleteSettingsKey() {
    // The user's settings, and what the tool remembers machine-wide of the
    // ports it assigned.
    if (auto r = regseed::DeleteRegistryTree(HKEY_CURRENT_USER, kSettingsKey); !r) return r;
    return regseed::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSettingsKey);
}

::testing::AssertionResult PrepareMachine(const std::vector<uint8_t>& driver) {
    // The steps run in this order and stop at the first failure. The driver file is removed before
    // it is written because RemoveFile clears a read-only attribute that would make the "wb" open
    // in WriteWholeFile fail.
    if (auto r = DeleteSettingsKey(); !r) return r;
    if (auto r = SeedAdapterRegistry(); !r) return r;
    // Removing the backup and spare copy makes the session start with only the fresh driver file.
    for (const std::string& strPath : {BackupPath(), SparePath(), DriverPath()}) {
        if (!RemoveFile(strPath)) return ::testing::AssertionFailure() << "cannot remove " << strPath;
    }
    if (!WriteWholeFile(DriverPath(), driver))
        return ::testing::AssertionFailure() << "cannot write " << DriverPath();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StoreLanguageID(DWORD dwLanguage) {
    // Written as REG_DWORD, four bytes, which is the form ReadLanguageID accepts.
    return regseed::SetRegistryValue(HKEY_CURRENT_USER, kSettingsKey, "LanguageID", REG_DWORD, &dwLanguage,
                                     sizeof(dwLanguage));
}

bool ReadLanguageID(DWORD& dwValue, DWORD& dwType) {
    std::vector<BYTE> data;
    dwValue = 0;
    // A value of any size other than four bytes, such as a string, reads as missing, and dwValue
    // then stays 0.
    if (!regseed::ReadRegistryValue(HKEY_CURRENT_USER, kSettingsKey, "LanguageID", data, &dwType) ||
        data.size() != sizeof(dwValue))
        return false;
    memcpy(&dwValue, data.data(), sizeof(dwValue));
    return true;
}

DWORD StoredPlacementSize() {
    std::vector<BYTE> data;
    // A missing value and an empty one both give 0.
    if (!regseed::ReadRegistryValue(HKEY_CURRENT_USER, kSettingsKey, "WindowPlacement", data)) return 0;
    return static_cast<DWORD>(data.size());
}

// --- processes -------------------------------------------------------------

HANDLE CProcessGroup::Start(const std::string& strExe, const std::string& strArgs, std::string& strError) {
    // An empty variable list makes the other overload pass nullptr, so the child inherits this
    // process's environment unchanged.
    return Start(strExe, strArgs, {}, strError);
}

namespace {

/// Whether the "NAME=value" string sets one of the variables of arEnv.
bool IsSetIn(const std::vector<std::string>& arEnv, const char* pszVariable) {
    for (const std::string& str : arEnv) {
        // cchName covers the name and its '=', for example 10 for "WINEDEBUG=+pid,+reg". So
        // "WINEDEBUG=1" matches but "WINEDEBUGX=1" does not, and the comparison ignores case.
        const size_t cchName = str.find('=') + 1;
        if (_strnicmp(str.c_str(), pszVariable, cchName) == 0) return true;
    }
    return false;
}

/// This process's environment with arEnv in place of the variables it sets,
/// as a block for CreateProcessA.
std::vector<char> EnvironmentBlock(const std::vector<std::string>& arEnv) {
    // Block layout: each "NAME=value" string with its own NUL, then one extra NUL that ends the
    // block.
    std::vector<char> block;
    char* pszStrings = GetEnvironmentStringsA();
    // Walks the NUL-separated list that ends with an empty string and copies each inherited string
    // that arEnv does not override.
    for (const char* psz = pszStrings; psz && *psz; psz += strlen(psz) + 1) {
        if (!IsSetIn(arEnv, psz)) block.insert(block.end(), psz, psz + strlen(psz) + 1);
    }
    if (pszStrings) FreeEnvironmentStringsA(pszStrings);
    // The overriding strings are appended after all the inherited ones.
    for (const std::string& str : arEnv) block.insert(block.end(), str.c_str(), str.c_str() + str.size() + 1);
    block.push_back('\0');
    return block;
}

}  // namespace

HANDLE CProcessGroup::Start(const std::string& strExe, const std::string& strArgs,
                            const std::vector<std::string>& arEnv, std::string& strError) {
    std::vector<char> environment;
    if (!arEnv.empty()) environment = EnvironmentBlock(arEnv);
    // The executable is quoted so that a path with spaces stays one argument; strArgs is appended
    // as given.
    std::string strCommandLine = "\"" + strExe + "\"";
    if (!strArgs.empty()) strCommandLine += " " + strArgs;
    // The working directory is everything before the last backslash, for example "C:\dir" for
    // "C:\dir\tool.exe".
    std::string strDir = strExe.substr(0, strExe.find_last_of('\\'));
    // CreateProcessA may write into the command line, so it gets a writable, NUL-terminated copy.
    std::vector<char> commandLine(strCommandLine.begin(), strCommandLine.end());
    commandLine.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(strExe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        environment.empty() ? nullptr : environment.data(), strDir.c_str(), &si, &pi)) {
        strError = "cannot start " + strExe + ": " + SystemReason(GetLastError());
        return nullptr;
    }
    // The thread handle is not needed. The process handle stays open in the group until KillAll
    // closes it, so callers must not close the returned handle.
    CloseHandle(pi.hThread);
    m_arProcesses.push_back(pi.hProcess);
    // Ids are kept next to handles so that KillAll can find children by their parent id.
    m_arIds.push_back(pi.dwProcessId);
    return pi.hProcess;
}

// Works like the narrow overload, but through CreateProcessW, with no arguments and the inherited
// environment. CreateProcessW needs the writable command line built below.
HANDLE CProcessGroup::Start(const std::wstring& strExe, std::string& strError) {
    std::wstring strCommandLine = L"\"" + strExe + L"\"";
    const std::wstring strDir = strExe.substr(0, strExe.find_last_of(L'\\'));
    std::vector<wchar_t> commandLine(strCommandLine.begin(), strCommandLine.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(strExe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        strDir.c_str(), &si, &pi)) {
        strError = "cannot start " + ::testing::PrintToString(strExe) + ": " + SystemReason(GetLastError());
        return nullptr;
    }
    CloseHandle(pi.hThread);
    m_arProcesses.push_back(pi.hProcess);
    m_arIds.push_back(pi.dwProcessId);
    return pi.hProcess;
}

// Gathers descendants by repeated passes over one snapshot: each pass adds the processes whose
// parent is already in arTree, until a pass adds nothing. For example, if started A starts B and B
// starts C, B is added in the first pass, C in that pass or a later one, and the loop ends after a
// pass that adds none.
void CProcessGroup::KillAll() {
    // Everything the started processes started in turn (a restarted tool),
    // found through the parent ids of this prefix's processes.
    std::vector<DWORD> arTree = m_arIds;
    // Processes created after the snapshot are not seen. If no snapshot can be taken, only the
    // directly started processes are ended.
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.Valid()) {
        bool bGrew = true;
        while (bGrew) {
            bGrew = false;
            PROCESSENTRY32 entry = {};
            entry.dwSize = sizeof(entry);
            for (BOOL b = Process32First(snapshot.Get(), &entry); b;
                 b = Process32Next(snapshot.Get(), &entry)) {
                const bool bChild =
                    std::find(arTree.begin(), arTree.end(), entry.th32ParentProcessID) != arTree.end();
                const bool bKnown =
                    std::find(arTree.begin(), arTree.end(), entry.th32ProcessID) != arTree.end();
                if (bChild && !bKnown) {
                    arTree.push_back(entry.th32ProcessID);
                    bGrew = true;
                }
            }
        }
    }
    // In arTree, the descendants follow the started ids. They are ended first, each waited for up
    // to 5 s, and one that is already gone simply fails to open.
    for (size_t i = m_arIds.size(); i < arTree.size(); ++i) {
        CHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, arTree[i]));
        if (process.Valid()) {
            TerminateProcess(process.Get(), 1);
            WaitForSingleObject(process.Get(), 5000);
        }
    }
    // A started process that is still running is ended with exit code 1. Each handle is closed
    // whether or not its process had exited, and both lists are cleared so that the group can be
    // used again.
    for (HANDLE hProcess : m_arProcesses) {
        if (WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(hProcess, 1);
            WaitForSingleObject(hProcess, 5000);
        }
        CloseHandle(hProcess);
    }
    m_arProcesses.clear();
    m_arIds.clear();
}

::testing::AssertionResult PlaceStep5StandIn(std::string& strPath) {
    // Fails before touching the disk when no sleeper path was given.
    if (E2eArgs().strSleeper.empty()) return ::testing::AssertionFailure() << "no --sleeper= argument";
    const std::string strDir = "C:\\lintra-e2e";
    // The result is ignored because an existing directory is fine; a real failure shows up when
    // CopyFileA fails.
    CreateDirectoryA(strDir.c_str(), nullptr);
    strPath = strDir + "\\STEP5V7.EXE";
    // FALSE lets the copy overwrite one left by an earlier run.
    if (!CopyFileA(E2eArgs().strSleeper.c_str(), strPath.c_str(), FALSE)) {
        return ::testing::AssertionFailure()
               << "cannot copy the sleeper to " << strPath << ": " << SystemReason(GetLastError());
    }
    return ::testing::AssertionSuccess();
}

bool WaitForExit(HANDLE hProcess, DWORD dwTimeoutMs) {
    // False both on timeout and when the wait itself fails.
    return WaitForSingleObject(hProcess, dwTimeoutMs) == WAIT_OBJECT_0;
}

DWORD WindowProcessId(HWND hwnd) {
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hwnd, &dwPid);
    return dwPid;
}

std::wstring WindowProcessImage(HWND hwnd) {
    // GetModuleFileNameExW needs both query and VM-read access; a null module gives the path of
    // the main executable.
    CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, WindowProcessId(hwnd)));
    if (!process.Valid()) return std::wstring();
    wchar_t szPath[MAX_PATH] = L"";
    if (!GetModuleFileNameExW(process.Get(), nullptr, szPath, MAX_PATH)) return std::wstring();
    return szPath;
}

// Compares only the executable file name in the snapshot, not its path, so a file of that name in
// any directory matches. Returns false when no snapshot can be taken.
bool IsProcessNameRunning(const char* pszName) {
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL b = Process32First(snapshot.Get(), &entry); b; b = Process32Next(snapshot.Get(), &entry)) {
        if (lstrcmpiA(entry.szExeFile, pszName) == 0) return true;
    }
    return false;
}

// --- windows ---------------------------------------------------------------

std::wstring WindowText(HWND hwnd) {
    bool bOk = false;
    // Asks for the length first, then for the text into a buffer one larger for the terminator.
    // Text that grows between the two messages is cut to the buffer size. A failure or no text
    // both give an empty string.
    LRESULT nLength = SendWithTimeout(hwnd, WM_GETTEXTLENGTH, 0, 0, bOk);
    if (!bOk || nLength <= 0) return std::wstring();
    std::vector<wchar_t> text(static_cast<size_t>(nLength) + 1, L'\0');
    SendWithTimeout(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), bOk);
    return bOk ? std::wstring(text.data()) : std::wstring();
}

std::wstring ControlText(HWND hDlg, int nId) {
    // A missing control reads as empty text rather than as a failure.
    HWND hControl = GetDlgItem(hDlg, nId);
    return hControl ? WindowText(hControl) : std::wstring();
}

HWND FindDialog(const SDialogQuery& query) {
    SFindContext ctx = {&query, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&ctx));
    return ctx.hFound;
}

::testing::AssertionResult WaitForDialog(const SDialogQuery& query, const char* pszWhat, HWND& hFound) {
    hFound = nullptr;
    // hFound is assigned inside the condition, so it holds the dialog on success and nullptr on
    // timeout.
    if (PollUntil(kWaitMs, [&] { return (hFound = FindDialog(query)) != nullptr; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << pszWhat << " did not appear within " << kWaitMs << " ms";
}

HWND FindMessageBox(HWND hOwner) {
    SBoxContext ctx = {hOwner, nullptr};
    EnumWindows(MatchMessageBox, reinterpret_cast<LPARAM>(&ctx));
    return ctx.hFound;
}

::testing::AssertionResult WaitForMessageBox(HWND hOwner, HWND& hBox) {
    hBox = nullptr;
    // As in WaitForDialog, hBox ends up null on timeout.
    if (PollUntil(kWaitMs, [&] { return (hBox = FindMessageBox(hOwner)) != nullptr; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "no message box owned by the dialog appeared within " << kWaitMs << " ms";
}

::testing::AssertionResult WaitForWindowGone(HWND hwnd, const char* pszWhat) {
    // IsWindow turns false once the window has been destroyed.
    if (PollUntil(kWaitMs, [&] { return !IsWindow(hwnd); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << pszWhat << " was still open after " << kWaitMs << " ms";
}

::testing::AssertionResult ClickButton(HWND hDlg, int nId) {
    HWND hButton = GetDlgItem(hDlg, nId);
    if (!hButton) return ::testing::AssertionFailure() << "the dialog has no button " << nId;
    // Posted, so that the click passes the tool's own message loop like a
    // mouse click would, and so that a message box it opens does not block us.
    if (!PostMessageW(hButton, BM_CLICK, 0, 0)) {
        return ::testing::AssertionFailure()
               << "cannot click button " << nId << ": " << SystemReason(GetLastError());
    }
    // Success means only that the click was queued; callers must wait for its effect.
    return ::testing::AssertionSuccess();
}

bool IsButtonChecked(HWND hDlg, int nId) {
    bool bOk = false;
    // A missing button or an unanswered message reads as unchecked, and so does the indeterminate
    // state.
    return SendWithTimeout(GetDlgItem(hDlg, nId), BM_GETCHECK, 0, 0, bOk) == BST_CHECKED && bOk;
}

::testing::AssertionResult WaitForButtonEnabled(HWND hDlg, int nId, bool bEnabled) {
    HWND hButton = GetDlgItem(hDlg, nId);
    if (!hButton) return ::testing::AssertionFailure() << "the dialog has no button " << nId;
    // IsWindowEnabled may return any nonzero BOOL, so its result is normalized before the
    // comparison.
    if (PollUntil(kWaitMs, [&] { return (IsWindowEnabled(hButton) != FALSE) == bEnabled; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "button " << nId << " stayed " << (bEnabled ? "disabled" : "enabled") << " for " << kWaitMs
           << " ms";
}

std::vector<std::wstring> ComboEntries(HWND hDlg, int nId) {
    std::vector<std::wstring> arEntries;
    HWND hCombo = GetDlgItem(hDlg, nId);
    // A missing combo gives CB_ERR (-1), so the loop runs zero times.
    const LRESULT nCount = ComboCount(hDlg, nId);
    for (LRESULT i = 0; i < nCount; ++i) {
        bool bOk = false;
        LRESULT nLength = SendWithTimeout(hCombo, CB_GETLBTEXTLEN, i, 0, bOk);
        // Stops at the first entry whose length cannot be read and returns the entries read so
        // far.
        if (!bOk || nLength < 0) break;
        // The buffer is zero-filled, so an entry whose CB_GETLBTEXT fails is pushed as an empty
        // string.
        std::vector<wchar_t> text(static_cast<size_t>(nLength) + 1, L'\0');
        SendWithTimeout(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), bOk);
        arEntries.push_back(text.data());
    }
    return arEntries;
}

::testing::AssertionResult ChooseComboEntry(HWND hDlg, int nId, const std::wstring& strText) {
    HWND hCombo = GetDlgItem(hDlg, nId);
    if (!hCombo) return ::testing::AssertionFailure() << "the dialog has no combo " << nId;
    bool bOk = false;
    // CB_SELECTSTRING with start index -1 searches the whole list for the first entry that begins
    // with strText, ignoring case. The check below then demands the whole text, so choosing "COM1"
    // fails when only "COM10" exists.
    LRESULT nIndex = SendWithTimeout(hCombo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(strText.c_str()), bOk);
    if (!bOk || nIndex == CB_ERR || !TextEqualsNoCase(WindowText(hCombo), strText)) {
        return ::testing::AssertionFailure()
               << "combo " << nId << " offers no entry \"" << ::testing::PrintToString(strText) << "\"";
    }
    // A selection made by message does not notify the parent, so the CBN_SELCHANGE that a user's
    // choice would send is posted by hand.
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitForChecksDone(HWND hDlg, HWND& hBox) {
    hBox = nullptr;
    // Control 164, the combo for COM 4, is the last one the start-up checks fill.
    const int nLast = kIdComFirst + 3;
    // Filled means the last combo has entries and a current selection; CB_GETCURSEL gives CB_ERR
    // (-1) when nothing is selected.
    auto bFilled = [&] {
        bool bOk = false;
        return ComboCount(hDlg, nLast) > 0 &&
               SendWithTimeout(GetDlgItem(hDlg, nLast), CB_GETCURSEL, 0, 0, bOk) >= 0 && bOk;
    };
    if (!PollUntil(kWaitMs, [&] { return (hBox = FindMessageBox(hDlg)) != nullptr || bFilled(); })) {
        return ::testing::AssertionFailure()
               << "the start-up checks neither filled the combos nor showed a message in " << kWaitMs
               << " ms";
    }
    // A failed check puts the default entry alone into each combo just before
    // its message box comes up: wait for that box.
    if (!hBox && ComboCount(hDlg, kIdComFirst) == 1) {
        // The outcome of this second wait is not checked: success is returned even when no box
        // came, with hBox still null.
        PollUntil(kWaitMs, [&] { return (hBox = FindMessageBox(hDlg)) != nullptr; });
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SendDeviceChange(HWND hDlg, WPARAM nEvent, const char* pszPort) {
    // The port's name runs on past the end of the structure. Wine hands the
    // structure to the other process as Windows does, for the events whose
    // high bit is set.
    const size_t cchPort = pszPort ? strlen(pszPort) : 0;
    // DEV_BROADCAST_PORT_A already has room for one name character, so adding the name's length
    // leaves room for the terminator. For example, "COM5" adds 4 bytes, and 5 bytes are copied
    // from dbcp_name on.
    std::vector<char> buffer(sizeof(DEV_BROADCAST_PORT_A) + cchPort, '\0');
    DEV_BROADCAST_PORT_A* pPort = reinterpret_cast<DEV_BROADCAST_PORT_A*>(buffer.data());
    pPort->dbcp_size = static_cast<DWORD>(buffer.size());
    pPort->dbcp_devicetype = DBT_DEVTYP_PORT;
    if (pszPort) memcpy(pPort->dbcp_name, pszPort, cchPort + 1);
    DWORD_PTR dwResult = 0;
    // The ANSI send matches the narrow name built here. With pszPort null, the event goes with
    // lParam 0 and the buffer is unused. The window's own result is not examined.
    if (!SendMessageTimeoutA(hDlg, WM_DEVICECHANGE, nEvent, pszPort ? reinterpret_cast<LPARAM>(pPort) : 0,
                             SMTO_ABORTIFHUNG, 5000, &dwResult)) {
        return ::testing::AssertionFailure()
               << "cannot send WM_DEVICECHANGE " << nEvent << ": " << SystemReason(GetLastError());
    }
    return ::testing::AssertionSuccess();
}

// --- Wine's trace ------------------------------------------------------------

const char* const kRegistryTraceEnv = "WINEDEBUG=+pid,+reg";

// Measured by reading the whole file; 0 when the log is unset or cannot be read.
size_t TraceLogSize() {
    std::vector<uint8_t> log;
    return ReadWholeFile(E2eArgs().strTraceLog, log) ? log.size() : 0;
}

int CountSerialMapOpens(size_t nFrom, DWORD dwPid) {
    std::vector<uint8_t> log;
    if (E2eArgs().strTraceLog.empty() || !ReadWholeFile(E2eArgs().strTraceLog, log)) return -1;
    // One line per open in the native registry layer, for example
    // 0108:010c:trace:reg:NtOpenKeyEx (0x24,L"HARDWARE\\DEVICEMAP\\SERIALCOMM",20019,0x68fe9c)
    char szHead[64];
    // Under +pid, each trace line starts with the process id in at least four hex digits; for
    // example, pid 0x108 gives "0108:".
    snprintf(szHead, sizeof(szHead), "%04lx:", static_cast<unsigned long>(dwPid));
    const std::string strOpen = ":trace:reg:NtOpenKeyEx (";
    // The trace escapes backslashes, so the key appears with a doubled backslash and must end at
    // the closing quote, which keeps longer key names from matching.
    const std::string strKey = "DEVICEMAP\\\\SERIALCOMM\"";
    int nOpens = 0;
    // An nFrom past the end is clamped to the end and counts nothing.
    size_t nLine = std::min(nFrom, log.size());
    while (nLine < log.size()) {
        const auto itEnd = std::find(log.begin() + static_cast<std::ptrdiff_t>(nLine), log.end(), '\n');
        const std::string strLine(log.begin() + static_cast<std::ptrdiff_t>(nLine), itEnd);
        if (strLine.rfind(szHead, 0) == 0 && strLine.find(strOpen) != std::string::npos &&
            strLine.find(strKey) != std::string::npos) {
            ++nOpens;
        }
        // A last line without a newline also ends the loop, since nLine then passes the size.
        nLine = static_cast<size_t>(itEnd - log.begin()) + 1;
    }
    return nOpens;
}

std::vector<uint8_t> KnownDriverImage() {
    SDriverImageOptions options;
    // Only the checksum field is set; the other options keep their defaults.
    options.dwChecksumField = 0x13385;
    return ::MakeDriverImage(options);
}

void PressOkExpectingMessage(HWND hDlg, const std::wstring& strText) {
    // Each ASSERT_* returns from this void function at the first failure. The text check uses
    // EXPECT, so the box is still closed when its text differs.
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), strText);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the message box"));
}

}  // namespace e2e

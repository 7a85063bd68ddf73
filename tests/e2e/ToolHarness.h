// Drives the built LintraConfig.exe from outside, as a user would: seeds the
// Wine prefix (driver file, serial-port registry, settings key), starts
// processes and ends them again, finds the tool's windows and message boxes by
// their titles and control ids, and presses their buttons with messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tools/win32/Win32Text.h"

namespace e2e {

/// Paths handed to the test program on its command line, as Windows paths.
struct SE2eArgs {
    std::string strTool;      ///< LintraConfig.exe of this build
    std::string strSleeper;   ///< a console program that stays alive for argv[1] ms
    std::string strProduct;   ///< dist/LintraConfig.exe, the i686 product
    std::string strTraceLog;  ///< where Wine's trace lines of the programs started go; empty: nowhere
};
SE2eArgs& E2eArgs();

/// A unix path (as CMake hands it to Wine) as a Windows path through drive Z:.
using ::ToWindowsPath;

constexpr DWORD kWaitMs = 30000;  ///< every wait for the tool gives up after this

// Titles and texts of the tool's windows.
extern const wchar_t* const kCaptionEnglish;
extern const wchar_t* const kCaptionGerman;
extern const wchar_t* const kCaptionLanguage;
extern const char* const kSettingsKey;

constexpr DWORD kGerman = 1031;
constexpr DWORD kEnglish = 1033;

/// What the tool shows in one language, as the user must read it.
struct SLanguageTexts {
    DWORD dwLanguage;
    const wchar_t* pszCaption;
    const wchar_t* pszDefaultEntry;
    const wchar_t* pszSuccess;  // IDC_STATUS_SUCCESS
    const wchar_t* pszStep5;    // IDC_STATUS_STEP5_RUNNING
};
extern const SLanguageTexts kEnglishTexts;
extern const SLanguageTexts kGermanTexts;
const SLanguageTexts& TextsFor(DWORD dwLanguage);

// Control ids of the tool's dialogs.
constexpr int kIdComFirst = 161;  ///< combos 161 to 164: COM 1 to COM 4
constexpr int kIdGermanRadio = 82;
constexpr int kIdEnglishRadio = 83;
constexpr int kIdMessageBoxText = 0xFFFF;
constexpr WPARAM kSysCommandLanguage = 0x20;

/// The simulated adapter: two FTDI ports that the serial-port map names.
struct SAdapterPort {
    const char* pszDeviceKey;
    const char* pszFriendlyName;
    const char* pszPortName;
    const char* pszDeviceName;
};
extern const SAdapterPort kAdapterPorts[2];

// --- files ---------------------------------------------------------------
bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& data);
bool WriteWholeFile(const std::string& strPath, const std::vector<uint8_t>& data);
/// Deletes a file even when it is read-only, hidden or system. True when it is gone.
bool RemoveFile(const std::string& strPath);
std::string SystemDirectory();
std::string DriverPath();
std::string BackupPath();
std::string SparePath();

// --- registry ------------------------------------------------------------
/// Writes the adapter's keys under Enum\FTDIBUS, its values into the
/// volatile serial-port map (alive while this run's wineserver lives) and
/// its two ports as the bus's present devices.
::testing::AssertionResult SeedAdapterRegistry();
/// Unplugs one port of the adapter as Windows does: its value leaves the
/// serial-port map, its keys under Enum\FTDIBUS stay.
::testing::AssertionResult RemoveAdapterPortFromMap(const SAdapterPort& port);
/// Removes every trace of the adapter: its values in the serial-port map, its
/// keys under Enum\FTDIBUS and the list of present devices.
::testing::AssertionResult RemoveAdapterRegistry();
::testing::AssertionResult DeleteSettingsKey();
/// The machine every session starts on: no settings, the adapter plugged
/// in, and `driver` as the driver file with neither backup nor spare copy.
::testing::AssertionResult PrepareMachine(const std::vector<uint8_t>& driver);
/// The driver file of the usual machine: a known version (checksum field
/// 0x13385), unpatched.
std::vector<uint8_t> KnownDriverImage();
::testing::AssertionResult StoreLanguageID(DWORD dwLanguage);
/// The start of most sessions: the usual machine (PrepareMachine with
/// KnownDriverImage, kept in m_original) with English stored.
class CUsualMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(E2eArgs().strTool.empty()) << "no --tool= argument: the path of LintraConfig.exe";
        m_original = KnownDriverImage();
        ASSERT_TRUE(PrepareMachine(m_original));
        ASSERT_TRUE(StoreLanguageID(kEnglish));
    }

    std::vector<uint8_t> m_original;
};

/// The stored "LanguageID": false when it is missing; dwType gets its type.
bool ReadLanguageID(DWORD& dwValue, DWORD& dwType);
/// Size of the stored "WindowPlacement", 0 when it is missing.
DWORD StoredPlacementSize();

// --- processes -----------------------------------------------------------
/// The processes a test started, with everything they started in turn; all
/// are ended when the group is destroyed or KillAll runs, also after a failure.
class CProcessGroup {
public:
    CProcessGroup() = default;
    CProcessGroup(const CProcessGroup&) = delete;
    CProcessGroup& operator=(const CProcessGroup&) = delete;
    ~CProcessGroup() { KillAll(); }

    /// Starts strExe (quoted, with strArgs) in its own directory. Returns the
    /// process handle owned by the group, or nullptr with the system error in strError.
    HANDLE Start(const std::string& strExe, const std::string& strArgs, std::string& strError);
    /// The same with these "NAME=value" variables added to its environment.
    HANDLE Start(const std::string& strExe, const std::string& strArgs, const std::vector<std::string>& arEnv,
                 std::string& strError);
    /// Starts strExe, a UTF-16 path (one that the ANSI code page may not
    /// spell), without arguments in its own directory.
    HANDLE Start(const std::wstring& strExe, std::string& strError);
    void KillAll();

private:
    std::vector<HANDLE> m_arProcesses;
    std::vector<DWORD> m_arIds;
};

/// Our stand-in for STEP 5: the sleeper copied as C:\lintra-e2e\STEP5V7.EXE,
/// whose path it gives; started with "600000" it runs for ten minutes.
::testing::AssertionResult PlaceStep5StandIn(std::string& strPath);

bool WaitForExit(HANDLE hProcess, DWORD dwTimeoutMs);
DWORD WindowProcessId(HWND hwnd);
/// Full path of the executable of the process that owns hwnd; empty if unknown.
std::wstring WindowProcessImage(HWND hwnd);
/// Whether a process runs whose executable file name is pszName (case-insensitive).
bool IsProcessNameRunning(const char* pszName);

// --- windows -------------------------------------------------------------
std::wstring WindowText(HWND hwnd);
std::wstring ControlText(HWND hDlg, int nId);

/// A top-level dialog (class #32770) with exactly this title, owned by hOwner
/// (nullptr: unowned), holding a control nMarkerId (0: any), whose process is
/// dwPid (0: any) and not dwNotPid (0: no exclusion).
struct SDialogQuery {
    const wchar_t* pszTitle;
    HWND hOwner = nullptr;
    int nMarkerId = 0;
    DWORD dwPid = 0;
    DWORD dwNotPid = 0;
};
HWND FindDialog(const SDialogQuery& query);
/// Polls FindDialog until it finds the dialog; fails naming pszWhat.
::testing::AssertionResult WaitForDialog(const SDialogQuery& query, const char* pszWhat, HWND& hFound);
/// Any message box (dialog with text control 0xFFFF) owned by hOwner.
HWND FindMessageBox(HWND hOwner);
::testing::AssertionResult WaitForMessageBox(HWND hOwner, HWND& hBox);
/// Presses the dialog's OK once it is enabled, expects a message box with
/// this text, and closes it.
void PressOkExpectingMessage(HWND hDlg, const std::wstring& strText);
::testing::AssertionResult WaitForWindowGone(HWND hwnd, const char* pszWhat);

/// Clicks button nId of hDlg through the tool's own message loop.
::testing::AssertionResult ClickButton(HWND hDlg, int nId);
bool IsButtonChecked(HWND hDlg, int nId);
::testing::AssertionResult WaitForButtonEnabled(HWND hDlg, int nId, bool bEnabled);

std::vector<std::wstring> ComboEntries(HWND hDlg, int nId);
/// Picks the entry with this text in combo nId as a user would, with the
/// selection-change notification to the dialog.
::testing::AssertionResult ChooseComboEntry(HWND hDlg, int nId, const std::wstring& strText);
/// Waits until the start-up checks have filled all four combos and the last
/// one shows its selection, or a message box came up instead (hBox set).
::testing::AssertionResult WaitForChecksDone(HWND hDlg, HWND& hBox);

/// Sends hDlg what Windows sends every top-level window when a port comes
/// (DBT_DEVICEARRIVAL) or goes (DBT_DEVICEREMOVECOMPLETE): WM_DEVICECHANGE
/// with the port's name; or, with pszPort null, the event alone (DBT_DEVNODES_CHANGED).
::testing::AssertionResult SendDeviceChange(HWND hDlg, WPARAM nEvent, const char* pszPort);

// --- Wine's trace ----------------------------------------------------------
/// The environment that makes Wine trace a program's registry calls, each
/// line headed by the process id, into the trace log.
extern const char* const kRegistryTraceEnv;
/// The size of the trace log now: where the lines of a program started next begin.
size_t TraceLogSize();
/// How often process dwPid opened the serial-port map, as traced in the log
/// from nFrom on: once per inventory read. -1 when there is no log.
int CountSerialMapOpens(size_t nFrom, DWORD dwPid);

std::wstring Widen(const char* psz);

}  // namespace e2e

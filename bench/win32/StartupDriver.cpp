// Drives the start-up benchmark from inside the Wine prefix: starts a
// program, watches its windows from outside until it is ready, records the
// time from just before CreateProcess to that moment, then closes it with
// Cancel and waits for it to end before the next run.
//
//   lintra_bench_driver.exe --tool=EXE --floor=EXE [--runs=N] [--warmup=N]
//                           [--phases=EXE] [--phase-runs=N]
//                           [--before=EXE] [--before-phases=EXE]
//
// Ready means the same for the tool and the floor: the main dialog is
// visible, each of the four port lists holds the default entry and the
// adapter's ports (at least two entries) with a current selection, and the
// dialog and its visible controls have been painted (none has an update
// region left). So the first paint counts for both, and the floor (which
// fills its lists at once) shows what Wine needs for that dialog alone. Runs
// of the tool and of the floor alternate, the order swapping with every
// pair. With --before, an older build of the tool runs in each round too,
// the order rotating, so that both builds meet the same load of the
// machine; its phase program then alternates with the tool's. Paths may be
// Unix paths; they are read through drive Z:.
//
// Output, one line per run: "run ROUND tool|floor|before MS", and for each
// run of a phase program "phases RUN name=MS ..." (the older build's:
// "before-phases RUN ..."). Lines starting with # are notes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/resources/ResourceIds.h"
#include "tools/win32/Win32Text.h"

namespace {

/// How long one run may take before it counts as failed.
constexpr double kRunTimeoutMs = 60000.0;
/// How long a closed program may take to end.
constexpr DWORD kExitTimeoutMs = 15000;
/// Pause between runs, so that Wine has finished with the ended process.
constexpr DWORD kSettleMs = 100;

/// The static control that holds a message box's text.
constexpr int kIdMessageBoxText = 0xFFFF;

struct SOptions {
    std::string strTool;
    std::string strFloor;
    std::string strPhases;
    std::string strBefore;
    std::string strBeforePhases;
    int nRuns = 9;
    int nWarmup = 1;
    int nPhaseRuns = 9;
};

class CProcessHandles {
public:
    CProcessHandles() = default;
    CProcessHandles(const CProcessHandles&) = delete;
    CProcessHandles& operator=(const CProcessHandles&) = delete;
    ~CProcessHandles() {
        if (m_pi.hThread) CloseHandle(m_pi.hThread);
        if (m_pi.hProcess) CloseHandle(m_pi.hProcess);
    }
    PROCESS_INFORMATION m_pi = {};
};

double g_dTicksPerMs = 0.0;

double NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / g_dTicksPerMs;
}

std::string DirectoryOf(const std::string& strPath) {
    const std::string::size_type nSlash = strPath.find_last_of('\\');
    return nSlash == std::string::npos ? std::string(".") : strPath.substr(0, nSlash);
}

bool StartProgram(const std::string& strExe, const std::string& strArgs, CProcessHandles& process,
                  std::string& strError) {
    std::string strCommandLine = "\"" + strExe + "\"";
    if (!strArgs.empty()) strCommandLine += " " + strArgs;
    const std::string strDir = DirectoryOf(strExe);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    if (!CreateProcessA(strExe.c_str(), &strCommandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        strDir.c_str(), &si, &process.m_pi)) {
        strError = "cannot start " + strExe + ": " + SystemReason(GetLastError());
        return false;
    }
    return true;
}

/// A sent message that gives up instead of waiting for a program that hangs.
bool SendQuery(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    DWORD_PTR dwResult = 0;
    if (!SendMessageTimeoutW(hWnd, nMsg, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &dwResult)) return false;
    lResult = static_cast<LRESULT>(dwResult);
    return true;
}

bool IsOfProcess(HWND hWnd, DWORD dwProcessId) {
    DWORD dwOwner = 0;
    GetWindowThreadProcessId(hWnd, &dwOwner);
    return dwOwner == dwProcessId;
}

/// The process's visible main dialog (a dialog with the fourth port list), or null.
HWND FindMainDialog(DWORD dwProcessId) {
    for (HWND hWnd = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); hWnd;
         hWnd = FindWindowExW(nullptr, hWnd, L"#32770", nullptr)) {
        if (IsOfProcess(hWnd, dwProcessId) && IsWindowVisible(hWnd) && GetDlgItem(hWnd, IDC_COMBO_COM4))
            return hWnd;
    }
    return nullptr;
}

/// A message box owned by hOwner, or null.
HWND FindMessageBox(HWND hOwner) {
    for (HWND hWnd = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); hWnd;
         hWnd = FindWindowExW(nullptr, hWnd, L"#32770", nullptr)) {
        if (GetWindow(hWnd, GW_OWNER) == hOwner && GetDlgItem(hWnd, kIdMessageBoxText)) return hWnd;
    }
    return nullptr;
}

std::string WindowTextOf(HWND hWnd) {
    char szText[512] = "";
    GetWindowTextA(hWnd, szText, sizeof(szText));
    return szText;
}

/// Whether each of the four port lists holds the adapter's ports and shows a current entry.
bool AreListsFilled(HWND hDlg) {
    for (int nId = IDC_COMBO_COM1; nId <= IDC_COMBO_COM4; ++nId) {
        HWND hCombo = GetDlgItem(hDlg, nId);
        LRESULT nCount = 0;
        LRESULT nSelected = 0;
        if (!hCombo || !SendQuery(hCombo, CB_GETCOUNT, 0, 0, nCount) || nCount < 2) return false;
        if (!SendQuery(hCombo, CB_GETCURSEL, 0, 0, nSelected) || nSelected < 0) return false;
    }
    return true;
}

/// Whether the window has nothing left to paint. Its update region is kept
/// by the window system, so another process can ask for it.
bool HasNothingToPaint(HWND hWnd) { return !GetUpdateRect(hWnd, nullptr, FALSE); }

BOOL CALLBACK FindUnpaintedControl(HWND hControl, LPARAM lParam) {
    if (!IsWindowVisible(hControl) || HasNothingToPaint(hControl)) return TRUE;
    *reinterpret_cast<bool*>(lParam) = true;
    return FALSE;
}

/// Whether the dialog and each of its visible controls have been painted.
bool IsPainted(HWND hDlg) {
    if (!HasNothingToPaint(hDlg)) return false;
    bool bUnpainted = false;
    EnumChildWindows(hDlg, FindUnpaintedControl, reinterpret_cast<LPARAM>(&bUnpainted));
    return !bUnpainted;
}

/// Cancel, as the user would close the dialog: nothing is written.
void PressCancel(HWND hDlg) {
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
}

/// Ends a run: a program that does not end by itself is terminated.
bool AwaitExit(CProcessHandles& process, std::string& strError) {
    if (WaitForSingleObject(process.m_pi.hProcess, kExitTimeoutMs) == WAIT_OBJECT_0) return true;
    TerminateProcess(process.m_pi.hProcess, 1);
    WaitForSingleObject(process.m_pi.hProcess, kExitTimeoutMs);
    if (strError.empty()) strError = "the program did not end after Cancel";
    return false;
}

/// One start to ready, in milliseconds; negative with strError on failure.
double MeasureStart(const std::string& strExe, std::string& strError) {
    CProcessHandles process;
    const double dStart = NowMs();
    if (!StartProgram(strExe, std::string(), process, strError)) return -1.0;
    const DWORD dwProcessId = process.m_pi.dwProcessId;

    HWND hDlg = nullptr;
    double dReady = -1.0;
    while (dReady < 0.0) {
        if (!hDlg) hDlg = FindMainDialog(dwProcessId);
        if (hDlg) {
            // Painted is asked first as well: it is read from the window
            // system without disturbing the program, while each question
            // about a list is a message that the program's thread has to
            // answer. Painted is asked again after the lists, since filling
            // them leaves them to be painted anew.
            if (IsPainted(hDlg) && AreListsFilled(hDlg) && IsPainted(hDlg)) {
                dReady = NowMs();
                break;
            }
            if (HWND hBox = FindMessageBox(hDlg)) {
                strError = "the tool showed a message: " + WindowTextOf(GetDlgItem(hBox, kIdMessageBoxText));
                break;
            }
        }
        if (WaitForSingleObject(process.m_pi.hProcess, 0) == WAIT_OBJECT_0) {
            strError = "the program ended before it was ready";
            return -1.0;
        }
        if (NowMs() - dStart > kRunTimeoutMs) {
            strError = "the program was not ready within a minute";
            break;
        }
        Sleep(1);
    }

    if (dReady >= 0.0) {
        PressCancel(hDlg);
    } else {
        TerminateProcess(process.m_pi.hProcess, 1);
    }
    if (!AwaitExit(process, strError) || dReady < 0.0) return -1.0;
    return dReady - dStart;
}

/// One run of the phase program; its line of phase times, or empty with strError.
std::string RunPhases(const std::string& strExe, std::string& strError) {
    char szTempDir[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, szTempDir);
    const std::string strOut = std::string(szTempDir) + "lintra-bench-phases.txt";
    DeleteFileA(strOut.c_str());

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    CProcessHandles process;
    const std::string strArgs = "--start=" + std::to_string(start.QuadPart) + " \"--out=" + strOut + "\"";
    if (!StartProgram(strExe, strArgs, process, strError)) return std::string();
    if (WaitForSingleObject(process.m_pi.hProcess, static_cast<DWORD>(kRunTimeoutMs)) != WAIT_OBJECT_0) {
        TerminateProcess(process.m_pi.hProcess, 1);
        WaitForSingleObject(process.m_pi.hProcess, kExitTimeoutMs);
        strError = "the phase program did not end within a minute";
        return std::string();
    }

    std::string strLine;
    if (FILE* pFile = std::fopen(strOut.c_str(), "r")) {
        char szLine[1024] = "";
        if (std::fgets(szLine, sizeof(szLine), pFile)) strLine = szLine;
        std::fclose(pFile);
    }
    DeleteFileA(strOut.c_str());
    while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r')) strLine.pop_back();
    DWORD dwExitCode = 1;
    GetExitCodeProcess(process.m_pi.hProcess, &dwExitCode);
    if (dwExitCode != 0 || strLine.empty()) {
        strError = "the phase program failed: " + (strLine.empty() ? std::string("no output") : strLine);
        return std::string();
    }
    return strLine;
}

bool ParseOptions(int argc, char** argv, SOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        const char* pszValue = std::strchr(pszArg, '=');
        if (!pszValue) return false;
        const std::string strName(pszArg, static_cast<size_t>(pszValue - pszArg));
        ++pszValue;
        if (strName == "--tool") {
            options.strTool = ToWindowsPath(pszValue);
        } else if (strName == "--floor") {
            options.strFloor = ToWindowsPath(pszValue);
        } else if (strName == "--phases") {
            options.strPhases = ToWindowsPath(pszValue);
        } else if (strName == "--before") {
            options.strBefore = ToWindowsPath(pszValue);
        } else if (strName == "--before-phases") {
            options.strBeforePhases = ToWindowsPath(pszValue);
        } else if (strName == "--runs") {
            options.nRuns = std::atoi(pszValue);
        } else if (strName == "--warmup") {
            options.nWarmup = std::atoi(pszValue);
        } else if (strName == "--phase-runs") {
            options.nPhaseRuns = std::atoi(pszValue);
        } else {
            return false;
        }
    }
    return !options.strTool.empty() && !options.strFloor.empty() && options.nRuns > 0 && options.nWarmup >= 0;
}

struct SContender {
    const char* pszKind;
    const std::string* pstrExe;
};

}  // namespace

int main(int argc, char** argv) {
    SOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: lintra_bench_driver --tool=EXE --floor=EXE [--runs=N] [--warmup=N] "
                     "[--phases=EXE] [--phase-runs=N] [--before=EXE] [--before-phases=EXE]\n");
        return 2;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_dTicksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;

    SContender contenders[3] = {
        {"tool", &options.strTool}, {"floor", &options.strFloor}, {"before", nullptr}};
    int nContenders = 2;
    if (!options.strBefore.empty()) contenders[nContenders++].pstrExe = &options.strBefore;
    std::string strError;

    // The first runs settle the prefix: the tool makes its backup copy and
    // stores its window placement, and Wine has its libraries in the cache.
    for (int i = 0; i < options.nWarmup; ++i) {
        for (int k = 0; k < nContenders; ++k) {
            const SContender& contender = contenders[k];
            const double dMs = MeasureStart(*contender.pstrExe, strError);
            if (dMs < 0.0) {
                std::fprintf(stderr, "%s (warm-up): %s\n", contender.pszKind, strError.c_str());
                return 1;
            }
            std::printf("# warm-up %s %.1f\n", contender.pszKind, dMs);
            Sleep(kSettleMs);
        }
    }

    for (int nPair = 1; nPair <= options.nRuns; ++nPair) {
        for (int k = 0; k < nContenders; ++k) {
            // The order rotates with every round, so that no program always runs first.
            const SContender& contender = contenders[(nPair + nContenders - 1 + k) % nContenders];
            const double dMs = MeasureStart(*contender.pstrExe, strError);
            if (dMs < 0.0) {
                std::fprintf(stderr, "%s, pair %d: %s\n", contender.pszKind, nPair, strError.c_str());
                return 1;
            }
            std::printf("run %d %s %.2f\n", nPair, contender.pszKind, dMs);
            std::fflush(stdout);
            Sleep(kSettleMs);
        }
    }

    // The older build's phase program, when given, alternates with the tool's.
    const SContender phasePrograms[2] = {{"phases", &options.strPhases},
                                         {"before-phases", &options.strBeforePhases}};
    for (int nRun = 1; nRun <= options.nPhaseRuns; ++nRun) {
        for (const SContender& program : phasePrograms) {
            if (program.pstrExe->empty()) continue;
            const std::string strLine = RunPhases(*program.pstrExe, strError);
            if (strLine.empty()) {
                std::fprintf(stderr, "%s, run %d: %s\n", program.pszKind, nRun, strError.c_str());
                return 1;
            }
            std::printf("%s %d %s\n", program.pszKind, nRun, strLine.c_str());
            std::fflush(stdout);
            Sleep(kSettleMs);
        }
    }
    return 0;
}

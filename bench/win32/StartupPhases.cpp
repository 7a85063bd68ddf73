// The start-up of the tool, phase by phase: the application's own start
// (common controls, the stored language) timed routine by routine, then the
// tool's own main dialog with a start-up observer that times its
// initialisation, the wait for the start-up timer and each named step of its
// check sequence. When the sequence ends, the dialog ends without saving
// anything.
//
//   lintra_bench_phases.exe --start=TICKS --out=FILE
//
// TICKS is the performance counter just before the process was created, so
// that the time to main and the total count from there. FILE receives one
// line of "name=ms" pairs, or "error=..." with exit code 1.
//
// The prefix is expected in the state the tool leaves after its first run:
// driver file unpatched, backup copy present, language stored, the
// simulated adapter's ports in the registry. Any message box the dialog
// shows means it is not: the box is closed at once and the run fails with
// its text.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/KombrixDlg.h"
#include "app/Language.h"
#include "app/SelectDlg.h"
#include "app/StartupObserver.h"
#include "app/resources/ResourceIds.h"

namespace {

double g_dTicksPerMs = 1.0;

double NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / g_dTicksPerMs;
}

/// Times the main dialog's start-up from what the dialog tells, and ends
/// the dialog when its check sequence has ended.
class CPhaseTimer final : public IStartupObserver {
public:
    void OnDialogInitialised(HWND hDlg) override {
        m_hDlg = hDlg;
        m_dInitDone = NowMs();
    }
    void OnStepStarted(const char* pszStep) override {
        const double dNow = NowMs();
        EndStep(dNow);
        m_steps.emplace_back(pszStep, dNow);
    }
    void OnSequenceEnded(const char* pszStoppedAt) override {
        m_dReady = NowMs();
        EndStep(m_dReady);
        if (pszStoppedAt) m_strStoppedAt = pszStoppedAt;
        // Ends without OnCancel, so no window placement is stored.
        if (m_pDlg) m_pDlg->EndDialog(IDCANCEL);
    }

    /// A message box of the dialog came up: the run has failed.
    void OnMessageBox(const std::string& strText) {
        if (!m_strBoxText.empty()) return;
        m_strBoxText = strText.empty() ? std::string("(a message box)") : strText;
        if (!m_steps.empty()) m_strBoxStep = m_steps.back().first;
    }

    /// Why the run has failed; empty when it has not.
    std::string Failure() const {
        if (!m_strStoppedAt.empty()) {
            return "stopped at step " + m_strStoppedAt + (m_strBoxText.empty() ? "" : ": " + m_strBoxText);
        }
        if (!m_strBoxText.empty()) {
            return (m_strBoxStep.empty() ? std::string("message before the checks")
                                         : "message at step " + m_strBoxStep) +
                   ": " + m_strBoxText;
        }
        if (m_dInitDone == 0.0 || m_dReady == 0.0) return "the main dialog did not run its check sequence";
        if (m_steps.front().second < m_dInitDone)
            return "the checks ran inside the initialisation (no timer)";
        return "";
    }

    CDialog* m_pDlg = nullptr;
    HWND m_hDlg = nullptr;
    double m_dInitDone = 0.0;
    double m_dReady = 0.0;
    /// Each step's name with its start, then (once ended) its time in ms.
    std::vector<std::pair<std::string, double>> m_steps;
    std::vector<double> m_stepMs;

private:
    std::string m_strStoppedAt;
    std::string m_strBoxStep;
    std::string m_strBoxText;

    void EndStep(double dNow) {
        if (m_stepMs.size() < m_steps.size()) m_stepMs.push_back(dNow - m_steps.back().second);
    }
};

CPhaseTimer g_timer;
HHOOK g_hBoxHook = nullptr;

/// Closes every message box of this thread as it comes up and takes its
/// text for the failure: a box would wait for a user who is not there.
LRESULT CALLBACK CloseMessageBoxes(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_ACTIVATE) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        char szClass[16] = {};
        GetClassNameA(hWnd, szClass, sizeof(szClass));
        // A message box: a dialog other than the main one, with the box's text control.
        if (hWnd != g_timer.m_hDlg && std::strcmp(szClass, "#32770") == 0 && GetDlgItem(hWnd, 0xFFFF)) {
            char szText[1024] = {};
            GetDlgItemTextA(hWnd, 0xFFFF, szText, sizeof(szText));
            std::string strText = szText;
            for (char& ch : strText) {
                if (ch == '\r' || ch == '\n') ch = ' ';
            }
            g_timer.OnMessageBox(strText);
            // Escape's command: it closes a box with OK alone as well, and
            // cancels the STEP 5 prompt, which ends the dialog.
            PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
        }
    }
    return CallNextHookEx(g_hBoxHook, nCode, wParam, lParam);
}

bool WriteResult(const char* pszPath, const std::string& strLine) {
    FILE* pFile = std::fopen(pszPath, "w");
    if (!pFile) return false;
    std::fprintf(pFile, "%s\n", strLine.c_str());
    return std::fclose(pFile) == 0;
}

/// How many processes run in the prefix, this one included.
int CountProcesses() {
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE) return -1;
    int nCount = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL b = Process32First(hSnapshot, &entry); b; b = Process32Next(hSnapshot, &entry)) ++nCount;
    CloseHandle(hSnapshot);
    return nCount;
}

std::string FormatMs(double dMs) {
    char szValue[32];
    std::snprintf(szValue, sizeof(szValue), "%.2f", dMs);
    return szValue;
}

}  // namespace

int main(int argc, char** argv) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_dTicksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;
    const double dMain = NowMs();

    double dStart = dMain;
    const char* pszOut = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--start=", 8) == 0) {
            dStart = static_cast<double>(std::strtoll(argv[i] + 8, nullptr, 10)) / g_dTicksPerMs;
        } else if (std::strncmp(argv[i], "--out=", 6) == 0) {
            pszOut = argv[i] + 6;
        }
    }
    if (!pszOut) {
        std::fprintf(stderr, "usage: lintra_bench_phases --start=TICKS --out=FILE\n");
        return 2;
    }

    // As the application starts: common controls, then the stored language,
    // taken without the language dialog.
    double dPhase = NowMs();
    INITCOMMONCONTROLSEX initControls = {};
    initControls.dwSize = sizeof(initControls);
    initControls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&initControls);
    const double dControlsMs = NowMs() - dPhase;

    dPhase = NowMs();
    const bool bLanguageStored = TakeStoredLanguage();
    const double dLanguageMs = NowMs() - dPhase;
    if (!bLanguageStored) {
        WriteResult(pszOut, "error=no language is stored, the language dialog would ask");
        return 1;
    }

    g_hBoxHook = SetWindowsHookExW(WH_CBT, CloseMessageBoxes, nullptr, GetCurrentThreadId());
    if (!g_hBoxHook) {
        WriteResult(pszOut, "error=no hook to close message boxes");
        return 1;
    }
    dPhase = NowMs();
    CKombrixDlg dlg(IsGerman(g_nLanguageID) ? IDD_KOMBRIX_DE : IDD_KOMBRIX_EN, &g_timer);
    g_timer.m_pDlg = &dlg;
    dlg.DoModal();
    UnhookWindowsHookEx(g_hBoxHook);
    const std::string strFailure = g_timer.Failure();
    if (!strFailure.empty()) {
        WriteResult(pszOut, "error=" + strFailure);
        return 1;
    }

    std::string strLine;
    const std::pair<const char*, double> startPhases[] = {
        {"to_main", dMain - dStart},
        {"controls", dControlsMs},
        {"language", dLanguageMs},
        {"dialog", g_timer.m_dInitDone - dPhase},
        {"timer", g_timer.m_steps.front().second - g_timer.m_dInitDone}};
    for (const auto& phase : startPhases)
        strLine += std::string(phase.first) + "=" + FormatMs(phase.second) + " ";
    for (size_t nStep = 0; nStep < g_timer.m_steps.size(); ++nStep)
        strLine += g_timer.m_steps[nStep].first + "=" + FormatMs(g_timer.m_stepMs[nStep]) + " ";
    strLine += "total=" + FormatMs(g_timer.m_dReady - dStart);
    // For comparison with the STEP 5 check: one snapshot of every process
    // with its executable's name.
    const double dSnapshot = NowMs();
    const int nProcesses = CountProcesses();
    strLine += " snapshot=" + FormatMs(NowMs() - dSnapshot) + " processes=" + std::to_string(nProcesses);
    return WriteResult(pszOut, strLine) ? 0 : 1;
}

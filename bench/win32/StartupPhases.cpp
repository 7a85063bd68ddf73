// The start-up of the tool, phase by phase: the same routines in the same
// order as the program runs them, each one timed. The language lookup runs
// the start-up language dialog, the main dialog is the tool's own; when its
// start-up timer fires, the checks run one by one on the dialog's thread,
// the four port lists are filled with the same combo operations as the
// dialog's own (private) fill, and the dialog ends without saving anything.
//
//   lintra_bench_phases.exe --start=TICKS --out=FILE
//
// TICKS is the performance counter just before the process was created, so
// that the time to main and the total count from there. FILE receives one
// line of "name=ms" pairs, or "error=..." with exit code 1.
//
// The prefix is expected in the state the tool leaves after its first run:
// driver file unpatched, backup copy present, language stored, the
// simulated adapter's ports in the registry.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/KombrixDlg.h"
#include "app/Language.h"
#include "app/SelectDlg.h"
#include "app/resources/ResourceIds.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"
#include "processes/Step5Check.h"
#include "strings/AnsiText.h"

namespace {

/// The phases in the order of the start-up, with the names of the output.
enum EPhase {
    kPhaseToMain,       ///< process creation to main: Wine's loader, DLLs, C runtime
    kPhaseControls,     ///< InitCommonControlsEx: the common control classes registered
    kPhaseLanguage,     ///< the start-up language dialog, which ends unseen
    kPhaseDialog,       ///< the main dialog created and initialised
    kPhaseTimer,        ///< shown, until the start-up timer fires
    kPhaseInventory,    ///< EnumerateCommPorts
    kPhaseDriverCheck,  ///< BuildDriverPaths, FileExists, CheckDriverVersion
    kPhaseStep5,        ///< IsStep5Running
    kPhaseNameTable,    ///< ReadDeviceNameTable
    kPhaseFill,         ///< the four port lists filled and selected
    kPhaseCount
};

const char* const kPhaseNames[kPhaseCount] = {"to_main",   "controls",     "language", "dialog", "timer",
                                              "inventory", "driver_check", "step5",    "table",  "fill"};

double g_dTicksPerMs = 1.0;
double g_arPhaseMs[kPhaseCount] = {};
std::string g_strFailure;

double NowMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / g_dTicksPerMs;
}

/// The main dialog with its start-up timer taken over: the checks run phase
/// by phase instead of in one piece.
class CPhaseDlg : public CKombrixDlg {
public:
    explicit CPhaseDlg(UINT nIDTemplate) : CKombrixDlg(nIDTemplate) {}

    double m_dInitDone = 0.0;
    double m_dReady = 0.0;
    bool m_bTimerTaken = false;

protected:
    bool OnInitDialog() override {
        const bool bDefaultFocus = CKombrixDlg::OnInitDialog();
        m_dInitDone = NowMs();
        return bDefaultFocus;
    }

    bool OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        if (nMsg == WM_TIMER && wParam == kStartupTimerId && !m_bTimerTaken) {
            m_bTimerTaken = true;
            KillTimer(m_hWnd, kStartupTimerId);
            g_arPhaseMs[kPhaseTimer] = NowMs() - m_dInitDone;
            RunTimedChecks();
            m_dReady = NowMs();
            // Ends without OnCancel, so no window placement is stored.
            EndDialog(IDCANCEL);
            return true;
        }
        return CKombrixDlg::OnMessage(nMsg, wParam, lParam, lResult);
    }

private:
    void RunTimedChecks();
    void FillLists();
};

void CPhaseDlg::RunTimedChecks() {
    double dStart = NowMs();
    EnumerateCommPorts();
    g_arPhaseMs[kPhaseInventory] = NowMs() - dStart;

    dStart = NowMs();
    const bool bDriverOk = BuildDriverPaths() && DriverFileSystem().FileExists(g_strDriverPath.c_str()) &&
                           CheckDriverVersion() == kDriverVersionBackupPresent;
    g_arPhaseMs[kPhaseDriverCheck] = NowMs() - dStart;
    if (!bDriverOk) {
        g_strFailure = "the driver file check failed (is the driver file in system32\\drivers?)";
        return;
    }
    if (g_arSerialComm.GetCount() == 0 || g_arVirtualComm.GetCount() == 0) {
        g_strFailure = "no adapter ports in the registry (is the prefix seeded and its wineserver alive?)";
        return;
    }

    dStart = NowMs();
    const bool bStep5 = IsStep5Running();
    g_arPhaseMs[kPhaseStep5] = NowMs() - dStart;
    if (bStep5) {
        g_strFailure = "STEP 5 seems to run in the prefix";
        return;
    }

    dStart = NowMs();
    const bool bTable = ReadDeviceNameTable();
    g_arPhaseMs[kPhaseNameTable] = NowMs() - dStart;
    if (!bTable) {
        g_strFailure = "the device-name table cannot be read";
        return;
    }

    dStart = NowMs();
    FillLists();
    g_arPhaseMs[kPhaseFill] = NowMs() - dStart;
}

// The same combo operations as the tool's own fill: the default entry and
// the adapter's ports in each list, the current assignment selected, and
// the shown texts read back as the state to compare with.
void CPhaseDlg::FillLists() {
    CComboBox combos[4];
    for (int nPort = 0; nPort < 4; ++nPort) combos[nPort].Attach(GetDlgItem(IDC_COMBO_COM1 + nPort));
    const std::wstring strDefault = GetDlgItemTextWide(IDC_TEXT_DEFAULT_ENTRY);
    for (CComboBox& combo : combos) combo.AddString(strDefault.c_str());
    for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
        const SVirtualCommList& port = g_arVirtualComm.ElementAt(i);
        if (port.strPortName.empty()) continue;
        for (CComboBox& combo : combos) combo.AddString(port.strFriendlyName.c_str());
    }
    for (int nPort = 0; nPort < 4; ++nPort) {
        const SVirtualCommList* pShown = nullptr;
        if (!TextEquals(g_strPortAssignment[nPort], DefaultDeviceName(nPort))) {
            for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
                const SVirtualCommList& port = g_arVirtualComm.ElementAt(i);
                if (TextEquals(port.strDeviceName, g_strPortAssignment[nPort])) pShown = &port;
            }
        }
        if (pShown) {
            combos[nPort].SelectString(-1, pShown->strFriendlyName.c_str());
        } else {
            combos[nPort].SelectString(-1, strDefault.c_str());
        }
    }
    std::string strInitialText[4];
    for (int nPort = 0; nPort < 4; ++nPort) strInitialText[nPort] = combos[nPort].GetWindowText();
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
    g_arPhaseMs[kPhaseToMain] = dMain - dStart;

    // As the application starts: common controls, then the language dialog,
    // which ends unseen because a language is stored.
    double dPhase = NowMs();
    INITCOMMONCONTROLSEX initControls = {};
    initControls.dwSize = sizeof(initControls);
    initControls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&initControls);
    g_arPhaseMs[kPhaseControls] = NowMs() - dPhase;

    dPhase = NowMs();
    CSelectDlg languageDlg(kSelectAtStartup, nullptr);
    const INT_PTR nLanguageResult = languageDlg.DoModal();
    g_arPhaseMs[kPhaseLanguage] = NowMs() - dPhase;
    if (nLanguageResult != IDOK) {
        WriteResult(pszOut, "error=no language is stored, the language dialog would ask");
        return 1;
    }

    dPhase = NowMs();
    CPhaseDlg dlg(IsGerman(g_nLanguageID) ? IDD_KOMBRIX_DE : IDD_KOMBRIX_EN);
    dlg.DoModal();
    if (dlg.m_dInitDone == 0.0 || dlg.m_dReady == 0.0) g_strFailure = "the main dialog did not run its timer";
    if (!g_strFailure.empty()) {
        WriteResult(pszOut, "error=" + g_strFailure);
        return 1;
    }
    g_arPhaseMs[kPhaseDialog] = dlg.m_dInitDone - dPhase;

    std::string strLine;
    for (int nPhase = 0; nPhase < kPhaseCount; ++nPhase) {
        strLine += std::string(kPhaseNames[nPhase]) + "=" + FormatMs(g_arPhaseMs[nPhase]) + " ";
    }
    strLine += "total=" + FormatMs(dlg.m_dReady - dStart);
    // For comparison with the STEP 5 check: one snapshot of every process
    // with its executable's name.
    const double dSnapshot = NowMs();
    const int nProcesses = CountProcesses();
    strLine += " snapshot=" + FormatMs(NowMs() - dSnapshot) + " processes=" + std::to_string(nProcesses);
    return WriteResult(pszOut, strLine) ? 0 : 1;
}

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include "app/KombrixApp.h"
#include "app/KombrixDlg.h"
#include "app/Language.h"
#include "app/Restart.h"
#include "app/SelectDlg.h"
#include "app/Settings.h"
#include "app/SupportReportDlg.h"
#include "app/resources/ResourceIds.h"

CKombrixApp::CKombrixApp() = default;

CKombrixApp::~CKombrixApp() = default;

bool CKombrixApp::InitInstance() {
    // The report command shows nothing and changes nothing: it runs before
    // any window, the language dialog included.
    if (RunReportCommand(m_nExitCode)) return false;

    // A second start in the session shows the running instance and ends,
    // before anything is read, written or shown.
    if (!m_instance.Claim()) return false;

    INITCOMMONCONTROLSEX initControls = {};
    initControls.dwSize = sizeof(initControls);
    initControls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&initControls);

    CWinApp::InitInstance();
    SetRegistryKey(kSettingsCompany);

    // A stored language is taken as it is, without creating the language
    // dialog; the dialog asks only when none is stored.
    if (!TakeStoredLanguage()) {
        CSelectDlg languageDlg(kSelectAtStartup, nullptr);
        if (languageDlg.DoModal() != IDOK) return false;
    }

    if (RunMainDialog() == kResultRestart) {
        // The new instance must find the claim free; this one writes nothing more.
        m_instance.Release();
        RestartProgram();
    }
    return false;
}

int CKombrixApp::ExitInstance() { return m_nExitCode; }

int CKombrixApp::RunMainDialog() {
    CKombrixDlg dlg(IsGerman(g_nLanguageID) ? IDD_KOMBRIX_DE : IDD_KOMBRIX_EN);
    return static_cast<int>(dlg.DoModal());
}

bool CKombrixApp::OnCmdMsg(UINT nId) {
    if (nId == ID_HELP) {
        OnHelp();
        return true;
    }
    return CWinApp::OnCmdMsg(nId);
}

bool CKombrixApp::HasCommandHandler(UINT nId) const {
    return nId == ID_HELP || CWinApp::HasCommandHandler(nId);
}

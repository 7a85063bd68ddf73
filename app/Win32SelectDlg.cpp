/*
 * Chooses the program's language in one of two ways. Opened at startup, it closes at once with OK
 * when a language is stored, and otherwise preselects German and marks itself as this instance's
 * window. Opened to change the language, it checks the button of the language now in use. OK sets
 * the global language from the German button and writes it under the settings key, and WM_DESTROY
 * removes the mark. TakeStoredLanguage reads the same setting without any dialog.
 */
#include "app/Language.h"
#include "app/SelectDlg.h"
#include "app/SessionInstance.h"
#include "app/Settings.h"
#include "app/resources/ResourceIds.h"
#include "framework/WinApp.h"

CSelectDlg::CSelectDlg(ESelectMode eMode, CWnd* pParentWnd)
    : CDialog(IDD_SELECT_LANGUAGE, pParentWnd), m_bStartup(eMode == kSelectAtStartup) {}

CSelectDlg::~CSelectDlg() = default;

bool CSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    SetSmallIcon(IDI_APPICON);

    // ReadLanguageID and WriteLanguageID both use this key, so it must be loaded before either of
    // them runs.
    m_strRegKey = LoadResourceString(IDS_SETTINGS_KEY);
    const bool bStored = ReadLanguageID();

    if (m_bStartup) {
        if (bStored) {
            // The stored language is taken as it is and not written back.
            CDialog::OnOK();
        } else {
            CheckDlgButton(m_hWnd, IDC_LANGUAGE_GERMAN, BST_CHECKED);
            // The first choice of language is this instance's window until
            // the main dialog opens.
            MarkInstanceWindow(m_hWnd);
        }
    } else {
        // Any language other than German checks English, so exactly one of the two buttons starts
        // checked.
        const bool bGerman = IsGerman(g_nLanguageID);
        CheckDlgButton(m_hWnd, IDC_LANGUAGE_GERMAN, bGerman ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_hWnd, IDC_LANGUAGE_ENGLISH, bGerman ? BST_UNCHECKED : BST_CHECKED);
    }
    return true;
}

void CSelectDlg::OnOK() {
    // Only the German button is read: English checked, or neither button checked, both give
    // English.
    SetLanguageID(IsDlgButtonChecked(m_hWnd, IDC_LANGUAGE_GERMAN) == BST_CHECKED ? kLanguageGerman
                                                                                 : kLanguageEnglish);
    // Without a stored value the choice holds for this run only.
    WriteLanguageID();
    CDialog::OnOK();
}

bool CSelectDlg::OnMessage(UINT nMsg, WPARAM, LPARAM, LRESULT&) {
    if (nMsg == WM_DESTROY) UnmarkInstanceWindow(m_hWnd);
    return false;
}

bool CSelectDlg::ReadLanguageID() {
    uint32_t nLanguageID = 0;
    if (!ReadLanguageSetting(m_strRegKey, nLanguageID)) return false;
    SetLanguageID(nLanguageID);
    return true;
}

bool CSelectDlg::WriteLanguageID() { return WriteLanguageSetting(m_strRegKey, g_nLanguageID); }

// This is the same read as ReadLanguageID, but with the key loaded on the spot. When nothing is
// stored, the global language stays as it was.
bool TakeStoredLanguage() {
    uint32_t nLanguageID = 0;
    if (!ReadLanguageSetting(LoadResourceString(IDS_SETTINGS_KEY), nLanguageID)) return false;
    SetLanguageID(nLanguageID);
    return true;
}

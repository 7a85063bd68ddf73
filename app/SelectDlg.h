// The language dialog: at program start it runs only when no language is
// stored (TakeStoredLanguage), and asks; from the main dialog's system menu
// it shows the current language checked. Its OK stores the choice as "LanguageID".
#pragma once

#include <string>

#include "framework/Dialog.h"

/// When the language dialog runs: at program start, or from the main
/// dialog's system menu to change the language.
enum ESelectMode { kSelectAtStartup, kSelectToChange };

class CSelectDlg : public CDialog {
public:
    /// The language dialog, template 80, in the given mode, owned by
    /// pParentWnd (null at start).
    explicit CSelectDlg(ESelectMode eMode, CWnd* pParentWnd = nullptr);
    ~CSelectDlg() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    /// Reads "LanguageID" into g_nLanguageID (SetLanguageID); false when it is not stored.
    bool ReadLanguageID();
    /// Stores g_nLanguageID as "LanguageID"; false when it could not be stored.
    bool WriteLanguageID();

    /// True at program start, false in change mode.
    const bool m_bStartup;
    /// The settings key below HKEY_CURRENT_USER; loaded when the dialog opens.
    std::string m_strRegKey;
};

/// At program start: reads the stored "LanguageID" into g_nLanguageID
/// (SetLanguageID) without creating the language dialog; false when none is
/// stored, and then the dialog has to ask. The value is not written back.
bool TakeStoredLanguage();

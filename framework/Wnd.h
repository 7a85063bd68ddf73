// Thin wrappers over window handles: the base of every window object of the
// framework, and the two control classes that dialogs bind to their controls.
// A wrapper does not own its window; the dialog that created it destroys it.
#pragma once

#include <windows.h>

#include <string>

/// A window the program talks to through its handle.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    /// Ties the wrapper to an existing window.
    void Attach(HWND hWnd) { m_hWnd = hWnd; }

    /// The window's text in the ANSI code page; empty when it has none.
    std::string GetWindowText() const;
    /// The text of a child control; empty when there is no such control.
    std::string GetDlgItemText(int nId) const;
    /// The window's text in UTF-16, as it is shown; empty when it has none.
    std::wstring GetWindowTextWide() const;
    /// The text of a child control in UTF-16; empty when there is no such control.
    std::wstring GetDlgItemTextWide(int nId) const;
    HWND GetDlgItem(int nId) const;

    bool EnableWindow(bool bEnable);
    bool IsWindowEnabled() const;
    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0) const;

    HWND m_hWnd = nullptr;
};

/// A combo box control; entries are added and selected by text. Each text
/// operation comes in ANSI and in UTF-16; text that is read in ANSI comes
/// back as the system converts an entry into the ANSI code page.
class CComboBox : public CWnd {
public:
    /// Adds an entry; its position, CB_ERR or CB_ERRSPACE.
    int AddString(const char* pszText);
    int AddString(const wchar_t* pszText);
    /// Selects the first entry after nStartAfter whose text begins with
    /// pszText, ignoring case; -1 searches the whole list. Its position or CB_ERR.
    int SelectString(int nStartAfter, const char* pszText);
    int SelectString(int nStartAfter, const wchar_t* pszText);
    /// The position of the first entry whose text is pszText, ignoring case;
    /// CB_ERR when there is none.
    int FindStringExact(int nStartAfter, const char* pszText) const;
    int FindStringExact(int nStartAfter, const wchar_t* pszText) const;
    /// Removes every entry; the combo then shows an empty text.
    void ResetContent();
    int GetCount() const;
};

/// A push button, check box or radio button.
class CButton : public CWnd {};

/// Binds `ctl` to the dialog's control `nId`. Throws CInvalidArgException
/// when the dialog has no such control.
void DDX_Control(HWND hDlg, int nId, CWnd& ctl);

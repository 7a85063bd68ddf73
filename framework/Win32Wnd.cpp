#include <vector>

#include "base/Errors.h"
#include "framework/Wnd.h"

namespace {

std::string TextOfWindow(HWND hWnd) {
    if (!hWnd) return std::string();
    const int cch = GetWindowTextLengthA(hWnd);
    if (cch <= 0) return std::string();
    // The length may be an upper bound for double-byte text; the copy tells
    // the real one.
    std::vector<char> buffer(static_cast<size_t>(cch) + 1, '\0');
    const int cchCopied = GetWindowTextA(hWnd, buffer.data(), cch + 1);
    return std::string(buffer.data(), cchCopied > 0 ? static_cast<size_t>(cchCopied) : 0);
}

}  // namespace

std::string CWnd::GetWindowText() const { return TextOfWindow(m_hWnd); }

std::string CWnd::GetDlgItemText(int nId) const { return TextOfWindow(GetDlgItem(nId)); }

HWND CWnd::GetDlgItem(int nId) const { return m_hWnd ? ::GetDlgItem(m_hWnd, nId) : nullptr; }

bool CWnd::EnableWindow(bool bEnable) { return ::EnableWindow(m_hWnd, bEnable ? TRUE : FALSE) != FALSE; }

bool CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }

LRESULT CWnd::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, nMsg, wParam, lParam);
}

int CComboBox::AddString(const char* pszText) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText)));
}

int CComboBox::SelectString(int nStartAfter, const char* pszText) {
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(pszText)));
}

int CComboBox::FindStringExact(int nStartAfter, const char* pszText) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(pszText)));
}

void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }

void DDX_Control(HWND hDlg, int nId, CWnd& ctl) {
    HWND hCtl = ::GetDlgItem(hDlg, nId);
    if (!hCtl) throw CInvalidArgException("dialog has no control " + std::to_string(nId));
    ctl.Attach(hCtl);
}

/*
 * Each CWnd and CComboBox member forwards to a Win32 function or window message on the wrapped
 * handle m_hWnd. Reading text goes through one template that asks for the length, then copies into
 * a buffer one character longer, with either the ANSI or the UTF-16 pair of functions. ANSI combo
 * operations go through CWnd::SendMessage, which uses SendMessageA. The wide overloads go through
 * SendTextMessage, which uses SendMessageW, so their text is passed in UTF-16 whatever the ANSI
 * code page. DDX_Control binds a dialog's control to a wrapper.
 */
#include <vector>

#include "base/Errors.h"
#include "framework/Wnd.h"

namespace {

/// A window's text through the ANSI or the Unicode pair of functions.
template <typename Char, int(WINAPI* pfnLength)(HWND), int(WINAPI* pfnCopy)(HWND, Char*, int)>
std::basic_string<Char> TextOfWindow(HWND hWnd) {
    // A null handle gives an empty string without calling the system.
    if (!hWnd) return std::basic_string<Char>();
    const int cch = pfnLength(hWnd);
    if (cch <= 0) return std::basic_string<Char>();
    // The length may be an upper bound for double-byte text; the copy tells
    // the real one.
    std::vector<Char> buffer(static_cast<size_t>(cch) + 1, Char());
    // The extra character holds the terminator. The copy returns the count of characters without
    // it.
    const int cchCopied = pfnCopy(hWnd, buffer.data(), cch + 1);
    // A copy that fails or returns zero gives an empty string.
    return std::basic_string<Char>(buffer.data(), cchCopied > 0 ? static_cast<size_t>(cchCopied) : 0);
}

constexpr auto AnsiTextOfWindow = TextOfWindow<char, GetWindowTextLengthA, GetWindowTextA>;
constexpr auto WideTextOfWindow = TextOfWindow<wchar_t, GetWindowTextLengthW, GetWindowTextW>;

LRESULT SendTextMessage(HWND hWnd, UINT nMsg, WPARAM wParam, const wchar_t* pszText) {
    return ::SendMessageW(hWnd, nMsg, wParam, reinterpret_cast<LPARAM>(pszText));
}

}  // namespace

std::string CWnd::GetWindowText() const { return AnsiTextOfWindow(m_hWnd); }

std::string CWnd::GetDlgItemText(int nId) const { return AnsiTextOfWindow(GetDlgItem(nId)); }

std::wstring CWnd::GetWindowTextWide() const { return WideTextOfWindow(m_hWnd); }

std::wstring CWnd::GetDlgItemTextWide(int nId) const { return WideTextOfWindow(GetDlgItem(nId)); }

// An unattached wrapper gets null, so GetDlgItemText then returns empty text.
HWND CWnd::GetDlgItem(int nId) const { return m_hWnd ? ::GetDlgItem(m_hWnd, nId) : nullptr; }

bool CWnd::EnableWindow(bool bEnable) { return ::EnableWindow(m_hWnd, bEnable ? TRUE : FALSE) != FALSE; }

bool CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }

LRESULT CWnd::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, nMsg, wParam, lParam);
}

int CComboBox::AddString(const char* pszText) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText)));
}

// nStartAfter of -1 becomes the largest WPARAM, which searches the whole list.
int CComboBox::SelectString(int nStartAfter, const char* pszText) {
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(pszText)));
}

int CComboBox::FindStringExact(int nStartAfter, const char* pszText) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(pszText)));
}

int CComboBox::AddString(const wchar_t* pszText) {
    return static_cast<int>(SendTextMessage(m_hWnd, CB_ADDSTRING, 0, pszText));
}

int CComboBox::SelectString(int nStartAfter, const wchar_t* pszText) {
    return static_cast<int>(
        SendTextMessage(m_hWnd, CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), pszText));
}

int CComboBox::FindStringExact(int nStartAfter, const wchar_t* pszText) const {
    return static_cast<int>(
        SendTextMessage(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(nStartAfter), pszText));
}

void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }

void DDX_Control(HWND hDlg, int nId, CWnd& ctl) {
    HWND hCtl = ::GetDlgItem(hDlg, nId);
    // The id goes into the message, for example "dialog has no control 1001".
    if (!hCtl) throw CInvalidArgException("dialog has no control " + std::to_string(nId));
    // Attach only stores the handle; the wrapper does not take ownership of the window.
    ctl.Attach(hCtl);
}

// The main dialog's frame: the system menu items and commands, the icon
// drawn while minimised, and the window placement kept in the settings key.
#include <cstring>

#include "app/AboutDlg.h"
#include "app/KombrixApp.h"
#include "app/KombrixDlg.h"
#include "app/Language.h"
#include "app/SelectDlg.h"
#include "app/Settings.h"
#include "app/SupportReportDlg.h"
#include "app/resources/ResourceIds.h"
#include "framework/WaitCursor.h"

void CKombrixDlg::AddSystemMenuItems() {
    HMENU hSysMenu = GetSystemMenu(m_hWnd, FALSE);
    if (!hSysMenu) return;
    // The item texts go in UTF-16, as the template spells them, umlauts included.
    const std::wstring strLanguage = GetDlgItemTextWide(IDC_TEXT_MENU_LANGUAGE);
    if (!strLanguage.empty()) {
        AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(hSysMenu, MF_STRING, IDM_LANGUAGE, strLanguage.c_str());
    }
    const std::wstring strAbout = GetDlgItemTextWide(IDC_TEXT_MENU_ABOUT);
    if (!strAbout.empty()) {
        AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(hSysMenu, MF_STRING, IsGerman(g_nLanguageID) ? IDM_ABOUTBOX_DE : IDM_ABOUTBOX_EN,
                    strAbout.c_str());
    }
    const std::wstring strReport = GetDlgItemTextWide(IDC_TEXT_MENU_REPORT);
    if (!strReport.empty()) AppendMenuW(hSysMenu, MF_STRING, IDM_REPORT, strReport.c_str());
}

bool CKombrixDlg::OnSysCommand(UINT nID) {
    // The system keeps the low four bits of a command for itself.
    switch (nID & 0xFFF0) {
        case IDM_LANGUAGE:
            OnLanguage();
            return true;
        case IDM_ABOUTBOX_DE: {
            CAboutDlg dlg(IDD_ABOUTBOX_DE, this);
            dlg.DoModal();
            return true;
        }
        case IDM_ABOUTBOX_EN: {
            CAboutDlg dlg(IDD_ABOUTBOX_EN, this);
            dlg.DoModal();
            return true;
        }
        case IDM_REPORT:
            OnSupportReport();
            return true;
        default:
            return false;
    }
}

void CKombrixDlg::OnSupportReport() {
    // Made when asked for, so that it shows the machine as it is now.
    SSupportReport report;
    {
        CWaitCursor waitCursor;
        report = MakeWindowsSupportReport(g_nLanguageID, m_shownStatuses);
    }
    CSupportReportDlg dlg(IsGerman(g_nLanguageID) ? IDD_REPORT_DE : IDD_REPORT_EN, this, report.strText);
    dlg.DoModal();
}

void CKombrixDlg::OnLanguage() {
    const uint32_t nLanguageBefore = g_nLanguageID;
    CSelectDlg dlg(kSelectToChange, this);
    if (dlg.DoModal() == IDOK && g_nLanguageID != nLanguageBefore) {
        SaveWindowPlacement();
        EndDialog(kResultRestart);
    }
}

bool CKombrixDlg::OnPaint() {
    if (!IsIconic(m_hWnd)) return false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    const int x = (rcClient.right - rcClient.left - cxIcon + 1) / 2;
    const int y = (rcClient.bottom - rcClient.top - cyIcon + 1) / 2;
    DrawIcon(hdc, x, y, m_hIcon);
    EndPaint(m_hWnd, &ps);
    return true;
}

namespace {

SScreenRect ToScreenRect(const RECT& rc) {
    SScreenRect result;
    result.nLeft = rc.left;
    result.nTop = rc.top;
    result.nRight = rc.right;
    result.nBottom = rc.bottom;
    return result;
}

/// Moves the window so that its whole title bar lies on the work area of
/// the monitor nearest to it: a position stored for a monitor that is gone,
/// or for another screen size, would leave it where it cannot be grabbed.
void KeepTitleBarReachable(HWND hWnd) {
    RECT rcWindow;
    POINT ptClient = {0, 0};
    if (!GetWindowRect(hWnd, &rcWindow) || !ClientToScreen(hWnd, &ptClient)) return;
    // The title bar: everything above the client area, the frame's top included.
    const LONG cyTitleBar = ptClient.y > rcWindow.top ? ptClient.y - rcWindow.top : 0;
    const RECT rcTitleBar = {rcWindow.left, rcWindow.top, rcWindow.right, rcWindow.top + cyTitleBar};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoA(MonitorFromRect(&rcTitleBar, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const SScreenRect rcMoved =
        KeepTitleBarOnWorkArea(ToScreenRect(rcWindow), cyTitleBar, ToScreenRect(monitor.rcWork));
    if (rcMoved.nLeft != rcWindow.left || rcMoved.nTop != rcWindow.top) {
        SetWindowPos(hWnd, nullptr, rcMoved.nLeft, rcMoved.nTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace

void CKombrixDlg::SaveWindowPlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(m_hWnd, &placement);
    placement.flags = 0;
    // Closed while minimised, the dialog still opens restored next time,
    // also in an older version of the tool, which applies the stored state.
    placement.showCmd = SW_SHOWNORMAL;
    uint8_t record[kWindowPlacementSize];
    std::memcpy(record, &placement, sizeof record);
    WriteWindowPlacementSetting(m_strRegKey, record);
}

void CKombrixDlg::RestoreWindowPlacement() {
    uint8_t record[kWindowPlacementSize];
    if (!ReadWindowPlacementSetting(m_strRegKey, record)) return;
    // Only the stored position is taken. The size stays the one that the
    // template gives at the display's DPI now: a size stored at a lower DPI
    // would cut off OK and Cancel, and the dialog cannot be resized. The
    // dialog always opens restored, never minimised.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(m_hWnd, &placement)) return;
    const RECT& rcNow = placement.rcNormalPosition;
    const SScreenRect rcStored = StoredWindowRect(record, rcNow.right - rcNow.left, rcNow.bottom - rcNow.top);
    // The window placement functions take the stored workspace coordinates,
    // which differ from screen coordinates by the task bars.
    placement.rcNormalPosition = {rcStored.nLeft, rcStored.nTop, rcStored.nRight, rcStored.nBottom};
    placement.flags = 0;
    // Called while the dialog is being initialised, still hidden: it stays
    // hidden here and is shown once, where it belongs, when the
    // initialisation is done.
    placement.showCmd = IsWindowVisible(m_hWnd) ? SW_SHOWNORMAL : SW_HIDE;
    SetWindowPlacement(m_hWnd, &placement);
    KeepTitleBarReachable(m_hWnd);
}

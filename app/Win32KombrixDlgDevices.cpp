// The main dialog follows the adapter: when a port is plugged in or out,
// Windows tells every top-level window with WM_DEVICECHANGE. The dialog
// passes such messages and its refresh timer's ticks to its CDeviceRefresh,
// which decides when to read the inventory again, and does what it asks:
// start or stop the timer, refresh the combos, or run the rest of the checks.
#include "app/KombrixDlg.h"
// dbt.h needs the types of windows.h, which KombrixDlg.h brings.
#include <dbt.h>

#include "framework/WaitCursor.h"
#include "inventory/CommEnum.h"

namespace {

/// Whether the message tells of ports that came or went, or of devices in
/// general (which includes the adapter's ports on some systems).
bool IsPortChange(WPARAM wParam, LPARAM lParam) {
    if (wParam == DBT_DEVNODES_CHANGED) return true;
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return false;
    const DEV_BROADCAST_HDR* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    return pHeader != nullptr && pHeader->dbch_devicetype == DBT_DEVTYP_PORT;
}

}  // namespace

bool CKombrixDlg::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
    if (IsPortChange(wParam, lParam)) m_refresh.OnDeviceMessage();
    return true;
}

bool CKombrixDlg::IsDialogBusy() const {
    // A box or dialog that the main dialog owns disables it while it is open.
    return m_bInTimer || !IsWindowEnabled();
}

void CKombrixDlg::StartRefreshTimer(unsigned nDelay) {
    // Setting the timer again restarts it.
    SetTimer(m_hWnd, kDeviceTimerId, nDelay, nullptr);
}

void CKombrixDlg::StopRefreshTimer() {
    if (m_hWnd) KillTimer(m_hWnd, kDeviceTimerId);
}

bool CKombrixDlg::ChecksPassed() const { return m_bChecksPassed; }

int CKombrixDlg::RefreshPortCombos(bool bTakeIncomplete) {
    // The choices are taken in terms of the old inventory, before it goes.
    SPortChoice choices[4];
    for (int nPort = 0; nPort < 4; ++nPort) choices[nPort] = CurrentChoice(nPort);

    const int nRebuild = RebuildCommPorts(bTakeIncomplete);
    // A change of some other device, or a read that found a port half
    // entered, leaves the combos as they are, an open list included.
    if (nRebuild != kRebuildChanged) return nRebuild;

    ResetPortCombos();
    FillPortCombos();
    for (int nPort = 0; nPort < 4; ++nPort) RestoreChoice(nPort, choices[nPort]);
    UpdateDialogButtons();
    return nRebuild;
}

int CKombrixDlg::ContinueStartupChecks(bool bTakeIncomplete) {
    CWaitCursor waitCursor;
    const int nRebuild = RebuildCommPorts(bTakeIncomplete);
    if (nRebuild == kRebuildChanged) RunPortChecks();
    return nRebuild;
}

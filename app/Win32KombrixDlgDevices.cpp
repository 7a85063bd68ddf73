// The main dialog follows the adapter: when a port is plugged in or out,
// Windows tells every top-level window with WM_DEVICECHANGE. A burst of such
// messages restarts one timer; when it fires, the inventory is read again
// and the combos show it, or, when the checks had stopped for want of ports,
// the rest of the checks runs. A refresh never writes the driver file.
//
// Everything runs on the dialog's thread, and message boxes run nested loops
// that deliver the timer too: a tick while the checks run, a refresh runs or
// a box or dialog of ours is open leaves the timer running, so that the
// refresh follows once they are done. After OK or Cancel nothing is refreshed.
#include "app/KombrixDlg.h"
// dbt.h needs the types of windows.h, which KombrixDlg.h brings.
#include <dbt.h>

#include "framework/WaitCursor.h"
#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"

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
    if (m_bDeviceRefreshOff || !IsPortChange(wParam, lParam)) return true;
    // Setting the timer again restarts it: the refresh waits for the burst to end.
    m_nRefreshRetries = kDeviceRetries;
    SetTimer(m_hWnd, kDeviceTimerId, kDeviceTimerDelay, nullptr);
    return true;
}

bool CKombrixDlg::IsBusy() const {
    // A box or dialog that the main dialog owns disables it while it is open.
    return m_bInTimer || m_bInRefresh || !IsWindowEnabled();
}

void CKombrixDlg::OnDeviceTimer() {
    if (m_bDeviceRefreshOff) {
        KillTimer(m_hWnd, kDeviceTimerId);
        return;
    }
    if (IsBusy()) return;  // the timer fires again
    KillTimer(m_hWnd, kDeviceTimerId);
    m_bInRefresh = true;
    RefreshAfterDeviceChange();
    m_bInRefresh = false;
}

void CKombrixDlg::RefreshAfterDeviceChange() {
    if (m_bChecksPassed) {
        RefreshPortCombos();
    } else if (m_nPortCheckStatus != 0) {
        ContinueStartupChecks();
    }
    // Before the checks have run they read the inventory themselves; after
    // any other failed check a device change makes no difference.
}

void CKombrixDlg::ContinueStartupChecks() {
    CWaitCursor waitCursor;
    const int nRebuild = RebuildInventory();
    if (nRebuild == kRebuildChanged) return RunPortChecks();
    if (nRebuild == kRebuildIncomplete) RetryRefresh();
}

void CKombrixDlg::RefreshPortCombos() {
    // The choices are taken in terms of the old inventory, before it goes.
    SPortChoice choices[4];
    for (int nPort = 0; nPort < 4; ++nPort) choices[nPort] = CurrentChoice(nPort);

    const int nRebuild = RebuildInventory();
    if (nRebuild == kRebuildIncomplete) return RetryRefresh();
    // A change of some other device leaves the combos as they are, an open
    // list included.
    if (nRebuild == kRebuildUnchanged) return;

    ResetPortCombos();
    FillPortCombos();
    for (int nPort = 0; nPort < 4; ++nPort) RestoreChoice(nPort, choices[nPort]);
    UpdateDialogButtons();
}

int CKombrixDlg::RebuildInventory() {
    // While tries are left, a device found half entered is read again. The
    // last try takes the inventory as the start does, without the device:
    // the bus keeps keys that stay half written for good, and the lists
    // must go on following the adapter all the same.
    return RebuildCommPorts(m_nRefreshRetries <= 0);
}

void CKombrixDlg::RetryRefresh() {
    // Only a read with tries left finds the inventory incomplete.
    --m_nRefreshRetries;
    SetTimer(m_hWnd, kDeviceTimerId, kDeviceRetryDelay, nullptr);
}

void CKombrixDlg::StopDeviceRefresh() {
    m_bDeviceRefreshOff = true;
    if (m_hWnd) KillTimer(m_hWnd, kDeviceTimerId);
}

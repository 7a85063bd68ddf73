#include "app/DeviceRefresh.h"

#include "inventory/CommEnum.h"

void CDeviceRefresh::OnDeviceMessage() {
    switch (m_state) {
        case EDeviceRefreshState::kOff:
            return;
        case EDeviceRefreshState::kIdle:
        case EDeviceRefreshState::kWaiting:
            m_state = EDeviceRefreshState::kWaiting;
            break;
        case EDeviceRefreshState::kRefreshing:
        case EDeviceRefreshState::kRefreshingWaiting:
            m_state = EDeviceRefreshState::kRefreshingWaiting;
            break;
    }
    m_nTriesLeft = kDeviceRetries;
    // Starting the timer again restarts it: the refresh waits for the burst to end.
    m_host.StartRefreshTimer(kDeviceTimerDelay);
}

void CDeviceRefresh::OnTimer(bool bDialogBusy) {
    switch (m_state) {
        case EDeviceRefreshState::kOff:
            m_host.StopRefreshTimer();
            return;
        case EDeviceRefreshState::kRefreshing:
        case EDeviceRefreshState::kRefreshingWaiting:
            return;  // the timer ticks again once the refresh is done
        case EDeviceRefreshState::kIdle:
        case EDeviceRefreshState::kWaiting:
            if (bDialogBusy) return;  // the timer ticks again
            m_host.StopRefreshTimer();
            Refresh(EDeviceRefreshState::kRefreshing);
            return;
    }
}

bool CDeviceRefresh::RefreshBeforeOk() {
    switch (m_state) {
        case EDeviceRefreshState::kOff:
        case EDeviceRefreshState::kRefreshing:
        case EDeviceRefreshState::kRefreshingWaiting:
            return true;
        case EDeviceRefreshState::kIdle:
            return Refresh(EDeviceRefreshState::kRefreshing) != kRebuildIncomplete;
        case EDeviceRefreshState::kWaiting:
            // The timer keeps running: its tick reads once more.
            return Refresh(EDeviceRefreshState::kRefreshingWaiting) != kRebuildIncomplete;
    }
    return true;
}

void CDeviceRefresh::Stop() {
    m_state = EDeviceRefreshState::kOff;
    m_host.StopRefreshTimer();
}

bool CDeviceRefresh::OnPortCheckFailed(int nStatus) {
    m_nPortCheckStatus = nStatus;
    // Checks that stop at a port check again tell the user nothing new when
    // this message was shown before.
    return m_shownPortStatuses.insert(nStatus).second;
}

int CDeviceRefresh::Refresh(EDeviceRefreshState nRefreshing) {
    m_state = nRefreshing;
    // While tries are left, a device found half entered is read again. The
    // last try takes the inventory as the start does, without the device:
    // the bus keeps keys that stay half written for good, and the lists
    // must go on following the adapter all the same.
    const bool bTakeIncomplete = m_nTriesLeft <= 0;
    int nRebuild = kRebuildUnchanged;
    if (m_host.ChecksPassed()) {
        nRebuild = m_host.RefreshPortCombos(bTakeIncomplete);
    } else if (m_nPortCheckStatus != 0) {
        nRebuild = m_host.ContinueStartupChecks(bTakeIncomplete);
    }

    switch (m_state) {
        case EDeviceRefreshState::kOff:  // Cancel in a box of the checks it ran
        case EDeviceRefreshState::kIdle:
        case EDeviceRefreshState::kWaiting:
            return nRebuild;
        case EDeviceRefreshState::kRefreshing:
        case EDeviceRefreshState::kRefreshingWaiting:
            if (nRebuild == kRebuildIncomplete) {
                // Only a read with tries left finds the inventory incomplete.
                --m_nTriesLeft;
                m_host.StartRefreshTimer(kDeviceRetryDelay);
                m_state = EDeviceRefreshState::kWaiting;
            } else {
                m_state = m_state == EDeviceRefreshState::kRefreshingWaiting ? EDeviceRefreshState::kWaiting
                                                                             : EDeviceRefreshState::kIdle;
            }
            return nRebuild;
    }
    return nRebuild;
}

#include "app/WriteLock.h"
#include "driverfile/DriverFile.h"

const wchar_t* const kWriteLockName = L"Global\\Velkor.LintraConfig.DriverFileWrite";

namespace {

/// The machine-wide mutex, created by the first instance that needs it and
/// opened by the others. An instance of another user may have created it
/// with a security descriptor that grants this one less than full access:
/// waiting and releasing are all that is needed.
HANDLE OpenWriteMutex() {
    HANDLE hMutex = CreateMutexW(nullptr, FALSE, kWriteLockName);
    if (hMutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
        hMutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kWriteLockName);
    return hMutex;
}

}  // namespace

CDriverWriteLock::CDriverWriteLock(DWORD dwWaitMs) : m_hMutex(OpenWriteMutex()) {
    if (m_hMutex == nullptr) return;
    const DWORD dwWait = WaitForSingleObject(m_hMutex, dwWaitMs);
    // WAIT_ABANDONED: the holder ended without releasing it; see the header.
    m_bHeld = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

CDriverWriteLock::~CDriverWriteLock() {
    Release();
    if (m_hMutex != nullptr) CloseHandle(m_hMutex);
}

void CDriverWriteLock::Release() {
    if (m_bHeld) ReleaseMutex(m_hMutex);
    m_bHeld = false;
}

int WriteDeviceNameTableGuarded(const std::function<void()>& setAssignment, DWORD dwWaitMs) {
    CDriverWriteLock lock(dwWaitMs);
    if (!lock.IsHeld()) return kGuardedLocked;
    switch (CheckDeviceNameTableUnchanged()) {
        case kTableUnchanged:
            break;
        case kTableChanged:
            return kGuardedTableChanged;
        default:
            return kGuardedTableUnknown;
    }
    setAssignment();
    return WriteDeviceNameTable() ? kGuardedWritten : kGuardedWriteFailed;
}

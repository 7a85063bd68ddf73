/*
 * Keeps one instance per session with a named mutex in the Local namespace. While another process
 * holds the mutex, Claim looks every 100 ms for that process's marked top-level window and brings
 * it forward. Release gives up ownership and closes the handle. Mark and Unmark set and remove the
 * window property that the search looks for.
 */
#include "app/SessionInstance.h"

const wchar_t* const kSessionMutexName = L"Local\\Velkor.LintraConfig.Instance";
const wchar_t* const kInstanceWindowProperty = L"Velkor.LintraConfig.Instance";

namespace {

constexpr DWORD kSearchStepMs = 100;

BOOL CALLBACK FindMarkedWindow(HWND hwnd, LPARAM lParam) {
    if (GetPropW(hwnd, kInstanceWindowProperty) == nullptr) return TRUE;
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hwnd, &dwPid);
    // The search skips this process's own marked windows, so it never finds the caller itself.
    if (dwPid == GetCurrentProcessId()) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

}  // namespace

bool CSessionInstance::Claim(DWORD dwSearchMs) {
    m_hMutex = CreateMutexW(nullptr, FALSE, kSessionMutexName);
    // If the mutex cannot be created, nothing is blocked and the program runs as the claimed
    // instance.
    if (m_hMutex == nullptr) return true;
    const DWORD dwStart = GetTickCount();
    for (;;) {
        // WAIT_ABANDONED: the instance before ended without giving it up.
        const DWORD dwWait = WaitForSingleObject(m_hMutex, 0);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) {
            m_bOwned = true;
            return true;
        }
        // When another instance is brought forward, false tells the caller to end.
        if (ActivateRunningInstance()) return false;
        // The unsigned subtraction survives the tick count wrapping: a start of 0xFFFFFF00 and a
        // current count of 0x64 give 0x164, which is 356 ms.
        if (GetTickCount() - dwStart >= dwSearchMs) return false;
        Sleep(kSearchStepMs);
    }
}

void CSessionInstance::Release() {
    if (m_bOwned) ReleaseMutex(m_hMutex);
    m_bOwned = false;
    if (m_hMutex != nullptr) CloseHandle(m_hMutex);
    m_hMutex = nullptr;
}

// The search tests the property only against null, so any non-null value marks the window.
void MarkInstanceWindow(HWND hwnd) { SetPropW(hwnd, kInstanceWindowProperty, reinterpret_cast<HANDLE>(1)); }

void UnmarkInstanceWindow(HWND hwnd) { RemovePropW(hwnd, kInstanceWindowProperty); }

bool ActivateRunningInstance() {
    HWND hFound = nullptr;
    EnumWindows(FindMarkedWindow, reinterpret_cast<LPARAM>(&hFound));
    if (hFound == nullptr) return false;
    if (IsIconic(hFound)) ShowWindow(hFound, SW_RESTORE);
    // A message box or dialog that the window owns is what takes input.
    HWND hPopup = GetLastActivePopup(hFound);
    SetForegroundWindow(hPopup != nullptr ? hPopup : hFound);
    return true;
}

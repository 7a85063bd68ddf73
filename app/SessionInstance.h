// One instance of the tool per logon session. The first instance holds a
// named mutex in the session's namespace for as long as it runs and marks
// its dialogs' windows; a second start finds the marked window of the
// running instance, brings it to the front and ends at once, having written
// and removed nothing. Two starts at the same moment: the mutex lets exactly
// one of them through. A start while the running instance is just ending
// takes the mutex once it is free and goes on as the first.
#pragma once

#include <windows.h>

/// The name of the mutex of the logon session.
extern const wchar_t* const kSessionMutexName;
/// The window property that marks the running instance's dialogs.
extern const wchar_t* const kInstanceWindowProperty;
/// How long a second start looks for the running instance's window before it
/// ends without finding one (that instance is still starting or ending).
constexpr DWORD kInstanceSearchMs = 5000;

class CSessionInstance {
public:
    CSessionInstance() = default;
    ~CSessionInstance() { Release(); }
    CSessionInstance(const CSessionInstance&) = delete;
    CSessionInstance& operator=(const CSessionInstance&) = delete;

    /// True when this process is now the session's instance. False when
    /// another instance runs: its window has been brought to the front, or
    /// none showed within dwSearchMs. When the mutex cannot be created at all,
    /// the program runs (true): the writes have guards of their own.
    bool Claim(DWORD dwSearchMs = kInstanceSearchMs);
    /// Gives the claim up, so that a new instance (the restart in another
    /// language) is not refused by this one, which is about to end.
    void Release();

private:
    HANDLE m_hMutex = nullptr;
    bool m_bOwned = false;
};

/// Marks a dialog of this instance as the one a second start brings to the
/// front; unmarks it before the window goes.
void MarkInstanceWindow(HWND hwnd);
void UnmarkInstanceWindow(HWND hwnd);

/// Brings the marked window of another process of this session to the
/// front: its last active popup (a message box or dialog it owns), and the
/// window itself restored when it is minimised. False when there is none.
bool ActivateRunningInstance();

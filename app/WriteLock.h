// The lock that lets one instance of the tool on the machine write the
// driver file at a time, whichever logon session it runs in (fast user
// switching, remote desktop): a named mutex in the global namespace. It is
// held over the two spans that write below the driver directory: the
// start-up's clean-up and backup copy, and OK from its re-read of the table
// to the end of its write. It is never held while a message box is open, so
// that no instance waits on a user.
//
// A holder that died (WAIT_ABANDONED) left no half-written file behind: every
// write goes to a temporary file that takes the target's place in one move,
// and the next write removes the temporary file. So the lock is taken over.
#pragma once

#include <windows.h>

#include <functional>

/// The name of the machine-wide lock.
extern const wchar_t* const kWriteLockName;
/// How long an instance waits for another one's write, in milliseconds. A
/// write takes a fraction of a second; the wait shows the wait cursor.
constexpr DWORD kWriteLockWaitMs = 3000;

class CDriverWriteLock {
public:
    /// Waits up to dwWaitMs for the lock. When it cannot be had in that time,
    /// or cannot be created or opened at all, IsHeld() is false: the caller
    /// writes nothing.
    explicit CDriverWriteLock(DWORD dwWaitMs = kWriteLockWaitMs);
    ~CDriverWriteLock();
    CDriverWriteLock(const CDriverWriteLock&) = delete;
    CDriverWriteLock& operator=(const CDriverWriteLock&) = delete;

    bool IsHeld() const { return m_bHeld; }
    /// Releases the lock before the end of the scope (before a message box).
    void Release();

private:
    HANDLE m_hMutex = nullptr;
    bool m_bHeld = false;
};

/// Results of WriteDeviceNameTableGuarded.
enum EGuardedWriteResult {
    kGuardedWritten = 0,       ///< the driver file now holds the assignment
    kGuardedWriteFailed = 1,   ///< the write failed; the driver file is as it was
    kGuardedLocked = 2,        ///< another instance holds the lock; nothing written
    kGuardedTableChanged = 3,  ///< the table changed since it was read; nothing written
    kGuardedTableUnknown = 4,  ///< the table cannot be read again to compare; nothing written
};

/// OK's write: under the lock (waiting up to dwWaitMs), reads the table
/// again and, only when it is as it was read, calls `setAssignment` (which
/// puts the user's choices into g_strPortAssignment) and writes them
/// (WriteDeviceNameTable). The lock is released before it returns.
int WriteDeviceNameTableGuarded(const std::function<void()>& setAssignment,
                                DWORD dwWaitMs = kWriteLockWaitMs);

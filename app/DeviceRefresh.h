// Following the adapter while the main dialog is open. Windows tells every
// top-level window when ports come or go; the dialog passes each such message
// on here, and this class decides when the inventory is read again and what
// follows the read: when the checks have passed, the combos show the new
// inventory; when they stopped for want of ports, the rest of them runs;
// otherwise nothing (before the checks reach the port lists they read the
// inventory themselves, and after any other failed check a device change
// makes no difference). A refresh never writes the driver file.
//
// The class knows no window and runs nothing itself: through
// IDeviceRefreshHost it asks the dialog to start or stop its refresh timer,
// to refresh the combos or to continue the checks, and the dialog tells it of
// each tick. Everything runs on the dialog's thread, and message boxes run
// nested loops that deliver messages and ticks in the middle of a refresh;
// the states below say what each of them does then.
//
// The states and what moves them on (a dash: the event changes nothing):
//
//   state               device message      tick, dialog free  tick, dialog busy  end of the refresh
//   kIdle               kWaiting            kRefreshing        -
//   kWaiting            kWaiting (restart)  kRefreshing        - (ticks again)
//   kRefreshing         kRefreshingWaiting  -                  -                  kIdle; kWaiting to retry
//   kRefreshingWaiting  (timer restarted)   - (ticks again)    - (ticks again)    kWaiting
//   kOff                -                   timer stopped      timer stopped      -
//
//   state               OK's read (RefreshBeforeOk)  OK writes, or Cancel (Stop)
//   kIdle               kRefreshing                  kOff
//   kWaiting            kRefreshingWaiting           kOff
//   kRefreshing...      -                            kOff
//   kOff                -                            -
//
// A device message starts the timer anew (kDeviceTimerDelay), so that a burst
// of messages leads to one read, and gives the reads kDeviceRetries tries. A
// tick in kIdle or kWaiting stops the timer and refreshes, unless the dialog
// is busy (the checks run, or a box or dialog of its own is open): then the
// timer ticks again until it is free. A read that finds an adapter port half
// entered keeps the old inventory and, while tries are left, tries again
// after kDeviceRetryDelay; the last try takes the inventory as the start
// does, the half-entered ports left out. OK reads once more before it writes
// (RefreshBeforeOk), in kIdle or kWaiting, without stopping a running timer.
// Once OK passes its checks, or on Cancel, Stop() leads to kOff for good.
#pragma once

#include <set>

/// The quiet time after the last device message before the inventory is
/// read again, in milliseconds.
constexpr unsigned kDeviceTimerDelay = 300;
/// After a read that found the adapter's entries half written: the pause
/// before the next try, and how many tries follow one device message.
constexpr unsigned kDeviceRetryDelay = 500;
constexpr int kDeviceRetries = 3;

/// What the refresh asks of the main dialog.
class IDeviceRefreshHost {
public:
    virtual ~IDeviceRefreshHost() = default;

    /// Starts the refresh timer anew: it ticks after nDelay milliseconds, and
    /// again at that interval until it is stopped.
    virtual void StartRefreshTimer(unsigned nDelay) = 0;
    virtual void StopRefreshTimer() = 0;
    /// Whether the check sequence has passed, so that the combos show the inventory.
    virtual bool ChecksPassed() const = 0;
    /// Reads the inventory again (RebuildCommPorts with bTakeIncomplete) and,
    /// when it changed, fills the combos from it with the user's choices
    /// kept; the rebuild's result.
    virtual int RefreshPortCombos(bool bTakeIncomplete) = 0;
    /// Reads the inventory again and, when it changed, runs the checks from
    /// the port lists on; the rebuild's result.
    virtual int ContinueStartupChecks(bool bTakeIncomplete) = 0;
};

enum class EDeviceRefreshState {
    kIdle,               ///< no timer runs; nothing is due until a device message comes
    kWaiting,            ///< the timer runs; its tick refreshes once the dialog is free
    kRefreshing,         ///< a refresh runs; no timer
    kRefreshingWaiting,  ///< a refresh runs, and a device message during it started the timer
    kOff,                ///< after OK or Cancel: nothing is refreshed any more
};

class CDeviceRefresh {
public:
    explicit CDeviceRefresh(IDeviceRefreshHost& host) : m_host(host) {}
    CDeviceRefresh(const CDeviceRefresh&) = delete;
    CDeviceRefresh& operator=(const CDeviceRefresh&) = delete;

    EDeviceRefreshState State() const { return m_state; }

    /// Windows told of ports that came or went.
    void OnDeviceMessage();
    /// The refresh timer ticked. bDialogBusy: the checks run, or a box or
    /// dialog that the main dialog owns is open.
    void OnTimer(bool bDialogBusy);
    /// OK reads the ports once more before it writes (its checks have passed).
    /// False when that read found a port half entered and the lists kept
    /// what they held (a retry is on its way): OK cannot tell what to write.
    bool RefreshBeforeOk();
    /// OK goes on to write, or Cancel ends the dialog: from now on nothing is refreshed.
    void Stop();

    /// The checks stopped at a port check (no serial port, no adapter port)
    /// with this status; a later refresh runs the rest of them. True when its
    /// message is to be shown: the first time the checks stop with it.
    bool OnPortCheckFailed(int nStatus);
    /// The checks got past the port checks.
    void OnPortChecksPassed() { m_nPortCheckStatus = 0; }

private:
    /// Reads and shows the inventory; the state on entry says whether the timer runs.
    /// Returns the RebuildCommPorts result, kRebuildUnchanged when nothing was read.
    int Refresh(EDeviceRefreshState nRefreshing);

    IDeviceRefreshHost& m_host;
    EDeviceRefreshState m_state = EDeviceRefreshState::kIdle;
    /// Tries left after a read that found the adapter half entered.
    int m_nTriesLeft = 0;
    /// The status of the port check at which the checks stopped; 0 when they did not stop there.
    int m_nPortCheckStatus = 0;
    /// The port-check statuses whose message has been shown.
    std::set<int> m_shownPortStatuses;
};

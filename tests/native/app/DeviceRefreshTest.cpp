// The device refresh driven directly: device messages, timer ticks and the
// main dialog's OK and Cancel, against a host that records what it is asked
// to do and can run events in the middle of a read, as the nested loops of
// message boxes do.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/DeviceRefresh.h"
#include "inventory/CommEnum.h"

namespace {

using EState = EDeviceRefreshState;

// This host records every request as text, in the order made, so a test can compare the whole
// sequence at once. Each read returns the next queued result and can run a nested event while it
// is in progress.
class CRecordingHost final : public IDeviceRefreshHost {
public:
    /// What the refresh asked, in order: "start <ms>", "stop", "combos",
    /// "checks", the reads with " (last try)" when they take an incomplete read.
    std::vector<std::string> calls;
    // This is what ChecksPassed reports. The cases below show that while it is true a tick rereads
    // the combos. While it is false, a tick continues the startup checks only after a port check
    // failure that no later pass cleared; otherwise it just stops the timer.
    bool bChecksPassed = true;
    /// The results of the next reads; kRebuildChanged once they are used up.
    std::deque<int> results;
    /// Runs inside the next read.
    std::function<void()> duringRead;

    // The delay is part of the recorded text so that tests can tell the 300 ms wait after a device
    // message from the 500 ms wait after a read that found a port half entered.
    void StartRefreshTimer(unsigned nDelay) override { calls.push_back("start " + std::to_string(nDelay)); }
    void StopRefreshTimer() override { calls.push_back("stop"); }
    bool ChecksPassed() const override { return bChecksPassed; }
    int RefreshPortCombos(bool bTakeIncomplete) override { return Read("combos", bTakeIncomplete); }
    int ContinueStartupChecks(bool bTakeIncomplete) override { return Read("checks", bTakeIncomplete); }

    // Returns what was recorded and empties the record, so each check sees only the calls made
    // since the previous TakeCalls.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

private:
    // The read is logged before duringRead runs, so calls made by the nested event follow the
    // read's own entry. std::exchange clears the callback before calling it, so a read started
    // from inside the callback does not run it again. With no queued result a read succeeds, which
    // is why tests that set no results see plain rereads.
    int Read(const std::string& strWhat, bool bTakeIncomplete) {
        calls.push_back(strWhat + (bTakeIncomplete ? " (last try)" : ""));
        if (duringRead) std::exchange(duringRead, nullptr)();
        if (results.empty()) return kRebuildChanged;
        const int nResult = results.front();
        results.pop_front();
        return nResult;
    }
};

using Calls = std::vector<std::string>;

// Within each test the fixture's refresh is bound to the fixture's host. m_host is declared first,
// so it is built before m_refresh, which takes it by reference at construction.
class DeviceRefreshTest : public ::testing::Test {
protected:
    CRecordingHost m_host;
    CDeviceRefresh m_refresh{m_host};
};

// Each message restarts the timer at 300 ms rather than starting a second wait. When the timer
// fires, the refresh stops it before reading, so a burst of three messages costs exactly one read.
TEST_F(DeviceRefreshTest, ABurstOfMessagesLeadsToOneReadWhenTheTimerTicks) {
    EXPECT_EQ(EState::kIdle, m_refresh.State());
    for (int i = 0; i < 3; ++i) m_refresh.OnDeviceMessage();
    EXPECT_EQ(Calls({"start 300", "start 300", "start 300"}), m_host.TakeCalls())
        << "each message restarts it";
    EXPECT_EQ(EState::kWaiting, m_refresh.State());

    m_refresh.OnTimer(false);
    EXPECT_EQ(Calls({"stop", "combos"}), m_host.TakeCalls());
    EXPECT_EQ(EState::kIdle, m_refresh.State());
}

TEST_F(DeviceRefreshTest, WhatARefreshDoesFollowsTheChecks) {
    struct SCase {
        const char* pszName;
        bool bChecksPassed;
        std::function<void(CDeviceRefresh&)> checks;
        Calls expected;
    };
    // Each case sets what ChecksPassed reports and which port check outcomes came before. The tick
    // either rereads the combos, continues the checks, or only stops the timer.
    const SCase cases[] = {
        {"the checks passed", true, [](CDeviceRefresh&) {}, {"stop", "combos"}},
        {"stopped for want of adapter ports",
         false,
         [](CDeviceRefresh& r) { r.OnPortCheckFailed(124); },
         {"stop", "checks"}},
        {"stopped for want of serial ports, then of adapter ports",
         false,
         [](CDeviceRefresh& r) {
             // A second failure of another kind does not change what the tick does: the checks are
             // still continued.
             r.OnPortCheckFailed(123);
             r.OnPortCheckFailed(124);
         },
         {"stop", "checks"}},
        {"not yet at the port lists, or stopped at another check", false, [](CDeviceRefresh&) {}, {"stop"}},
        {"past the port checks, then stopped",
         false,
         [](CDeviceRefresh& r) {
             // A pass after a failure clears it, so the tick only stops the timer.
             r.OnPortCheckFailed(124);
             r.OnPortChecksPassed();
         },
         {"stop"}},
    };
    // Every case builds its own host and refresh, so the fixture's state and earlier cases cannot
    // leak in.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingHost host;
        host.bChecksPassed = c.bChecksPassed;
        CDeviceRefresh refresh(host);
        c.checks(refresh);
        refresh.OnDeviceMessage();
        // This drops the "start 300" from the message, so only the tick's calls are compared.
        host.TakeCalls();
        refresh.OnTimer(false);
        EXPECT_EQ(c.expected, host.TakeCalls());
        EXPECT_EQ(EState::kIdle, refresh.State());
    }
}

// A tick while the dialog is busy neither reads nor stops the timer. The first tick after the
// dialog is free does both.
TEST_F(DeviceRefreshTest, ATickWaitsWhileTheDialogIsBusy) {
    m_refresh.OnDeviceMessage();
    m_host.TakeCalls();
    m_refresh.OnTimer(true);
    m_refresh.OnTimer(true);
    EXPECT_EQ(Calls(), m_host.TakeCalls()) << "the timer must go on ticking";
    EXPECT_EQ(EState::kWaiting, m_refresh.State());
    m_refresh.OnTimer(false);
    EXPECT_EQ(Calls({"stop", "combos"}), m_host.TakeCalls());
}

// Each of the kDeviceRetries incomplete reads schedules a retry at 500 ms and leaves the state
// waiting. The tick after them reads with bTakeIncomplete set; the queue is then empty, so that
// read returns kRebuildChanged and the refresh goes idle.
TEST_F(DeviceRefreshTest, AHalfEnteredPortIsReadAgainUntilTheLastTryTakesIt) {
    m_host.results.assign(kDeviceRetries, kRebuildIncomplete);
    m_refresh.OnDeviceMessage();
    Calls expected = {"start 300"};
    for (int nTry = 0; nTry < kDeviceRetries; ++nTry) {
        m_refresh.OnTimer(false);
        EXPECT_EQ(EState::kWaiting, m_refresh.State());
        expected.insert(expected.end(), {"stop", "combos", "start 500"});
    }
    m_refresh.OnTimer(false);
    expected.insert(expected.end(), {"stop", "combos (last try)"});
    EXPECT_EQ(expected, m_host.TakeCalls());
    EXPECT_EQ(EState::kIdle, m_refresh.State());

    // The next message gives the reads their tries again.
    m_refresh.OnDeviceMessage();
    // The fresh message restored the tries, so this read is a plain one again, not a last try.
    m_refresh.OnTimer(false);
    EXPECT_EQ(Calls({"start 300", "stop", "combos"}), m_host.TakeCalls());
}

// A message, a tick and an OK arrive in the middle of a read. Only the message leaves a trace,
// "start 300", and the state meanwhile is kRefreshingWaiting. When the read ends, the pending
// message keeps the refresh waiting; an incomplete read also adds its 500 ms retry.
TEST_F(DeviceRefreshTest, EventsDuringARefreshWaitForItsEnd) {
    struct SCase {
        const char* pszName;
        int nResult;
        Calls expected;
        EState nAfter;
    };
    const SCase cases[] = {
        {"the read took the inventory",
         kRebuildChanged,
         {"start 300", "stop", "combos", "start 300"},
         EState::kWaiting},
        {"the read found a port half entered",
         kRebuildIncomplete,
         {"start 300", "stop", "combos", "start 300", "start 500"},
         EState::kWaiting},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingHost host;
        CDeviceRefresh refresh(host);
        host.results = {c.nResult};
        EState nDuring = EState::kIdle;
        // The nested tick and the OK are recorded as nothing at all: neither a stop nor a read
        // happens while a read is running.
        host.duringRead = [&] {
            refresh.OnDeviceMessage();
            refresh.OnTimer(false);  // ticks on while the refresh runs
            refresh.RefreshBeforeOk();
            nDuring = refresh.State();
        };
        refresh.OnDeviceMessage();
        refresh.OnTimer(false);
        EXPECT_EQ(EState::kRefreshingWaiting, nDuring);
        EXPECT_EQ(c.expected, host.TakeCalls());
        EXPECT_EQ(c.nAfter, refresh.State());
        refresh.OnTimer(false);
        EXPECT_EQ(Calls({"stop", "combos"}), host.TakeCalls()) << "the message came after the read began";
    }
}

TEST_F(DeviceRefreshTest, CancelInTheChecksThatARefreshRunsEndsTheRefreshing) {
    m_host.bChecksPassed = false;
    m_refresh.OnPortCheckFailed(124);
    m_host.duringRead = [&] { m_refresh.Stop(); };  // Cancel in the STEP 5 prompt
    m_refresh.OnDeviceMessage();
    m_refresh.OnTimer(false);
    // The second "stop" comes from Stop inside the read. Once the read returns, nothing restarts
    // the timer, because the refresh is off.
    EXPECT_EQ(Calls({"start 300", "stop", "checks", "stop"}), m_host.TakeCalls());
    EXPECT_EQ(EState::kOff, m_refresh.State());
}

// OK reads at once, even while a tick is pending, and never stops the timer. In the waiting case
// the timer stays started, so its tick will still read. After Stop, OK reads nothing.
TEST_F(DeviceRefreshTest, OkReadsOnceMoreAndLeavesARunningTimerRunning) {
    struct SCase {
        const char* pszName;
        std::function<void(CDeviceRefresh&)> before;
        int nOks;  // OK pressed again after a chosen port was found gone
        Calls expected;
        EState nAfter;
    };
    const SCase cases[] = {
        // Without a device message since the start no tries were given, so
        // the read takes what it finds, as the start does.
        {"no message yet", [](CDeviceRefresh&) {}, 1, {"combos (last try)"}, EState::kIdle},
        {"OK again", [](CDeviceRefresh&) {}, 2, {"combos (last try)", "combos (last try)"}, EState::kIdle},
        {"a message waits for its tick",
         [](CDeviceRefresh& r) { r.OnDeviceMessage(); },
         1,
         {"start 300", "combos"},
         EState::kWaiting},
        {"after a refresh",
         [](CDeviceRefresh& r) {
             // This tick's read used up the message, so OK's read afterwards is a plain one, not a
             // last try.
             r.OnDeviceMessage();
             r.OnTimer(false);
         },
         1,
         {"start 300", "stop", "combos", "combos"},
         EState::kIdle},
        {"stopped", [](CDeviceRefresh& r) { r.Stop(); }, 1, {"stop"}, EState::kOff},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingHost host;
        CDeviceRefresh refresh(host);
        c.before(refresh);
        for (int i = 0; i < c.nOks; ++i) refresh.RefreshBeforeOk();
        EXPECT_EQ(c.expected, host.TakeCalls());
        EXPECT_EQ(c.nAfter, refresh.State());
    }
}

// OK's read guards the write: a read that found a port half entered kept the
// old lists, so OK cannot tell what to write and must not write; the retry
// goes on as after any such read.
TEST_F(DeviceRefreshTest, OkCannotWriteOnAReadThatFoundAPortHalfEntered) {
    struct SCase {
        const char* pszName;
        std::function<void(CDeviceRefresh&)> before;
        int nResult;  // of OK's read
        bool bWrite;
        Calls expected;
        EState nAfter;
    };
    // afterMessage leaves a tick pending (waiting); afterRefresh leaves the refresh idle after one
    // read.
    const auto afterMessage = [](CDeviceRefresh& r) { r.OnDeviceMessage(); };
    const auto afterRefresh = [](CDeviceRefresh& r) {
        r.OnDeviceMessage();
        r.OnTimer(false);
    };
    // A half-entered result makes OK return false and schedule the 500 ms retry, even from idle,
    // which leaves the state waiting. When stopped, OK reads nothing and returns true.
    const SCase cases[] = {
        {"half entered, a tick waiting",
         afterMessage,
         kRebuildIncomplete,
         false,
         {"start 300", "combos", "start 500"},
         EState::kWaiting},
        {"half entered, after a refresh",
         afterRefresh,
         kRebuildIncomplete,
         false,
         {"start 300", "stop", "combos", "combos", "start 500"},
         EState::kWaiting},
        {"changed", afterMessage, kRebuildChanged, true, {"start 300", "combos"}, EState::kWaiting},
        {"unchanged",
         afterRefresh,
         kRebuildUnchanged,
         true,
         {"start 300", "stop", "combos", "combos"},
         EState::kIdle},
        {"no message yet: the last try takes what it finds",
         [](CDeviceRefresh&) {},
         kRebuildChanged,
         true,
         {"combos (last try)"},
         EState::kIdle},
        {"stopped", [](CDeviceRefresh& r) { r.Stop(); }, kRebuildIncomplete, true, {"stop"}, EState::kOff},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingHost host;
        CDeviceRefresh refresh(host);
        c.before(refresh);
        // Results are queued only after before() has run, so afterRefresh's own read finds an
        // empty queue and succeeds, and OK's read is the one that gets c.nResult.
        host.results = {c.nResult};
        EXPECT_EQ(c.bWrite, refresh.RefreshBeforeOk());
        EXPECT_EQ(c.expected, host.TakeCalls());
        EXPECT_EQ(c.nAfter, refresh.State());
    }
}

// After Stop, a message starts no timer and OK reads nothing. A tick that was already queued only
// stops the timer.
TEST_F(DeviceRefreshTest, AfterOkOrCancelNothingIsRefreshed) {
    m_refresh.OnDeviceMessage();
    m_refresh.Stop();
    EXPECT_EQ(Calls({"start 300", "stop"}), m_host.TakeCalls());
    m_refresh.OnDeviceMessage();
    m_refresh.RefreshBeforeOk();
    EXPECT_EQ(Calls(), m_host.TakeCalls());
    m_refresh.OnTimer(false);
    EXPECT_EQ(Calls({"stop"}), m_host.TakeCalls()) << "a tick left over stops the timer and reads nothing";
    EXPECT_EQ(EState::kOff, m_refresh.State());
}

// A message is shown only on the first failure of each status, and the two statuses are tracked
// apart: 124 shows, 124 does not, 123 shows, then neither again.
TEST_F(DeviceRefreshTest, EachPortCheckMessageIsShownTheFirstTimeOnly) {
    const struct {
        int nStatus;
        bool bShown;
    } steps[] = {{124, true}, {124, false}, {123, true}, {124, false}, {123, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.nStatus);
        EXPECT_EQ(step.bShown, m_refresh.OnPortCheckFailed(step.nStatus));
    }
}

}  // namespace

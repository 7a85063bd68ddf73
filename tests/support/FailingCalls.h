// Runs an operation once for every call it makes, with that call failing,
// through the fakes' ICallFaults.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/CallFaults.h"

/// Runs an operation with call 1, 2, 3... failing as eFault says, until a
/// run completes without reaching its failing call. For each call, prepare
/// sets the scene and returns the fake whose calls are counted, which is
/// then armed; run runs the operation and checks what it left, under a
/// trace that names the fault. Stops at a fatal failure, and with a failure
/// when no run completes within nMaxCalls.
inline void ForEachFailingCall(ECallFault eFault, const std::function<ICallFaults&()>& prepare,
                               const std::function<void()>& run, int nMaxCalls = 10000) {
    for (int nCall = 1; nCall <= nMaxCalls; ++nCall) {
        SCOPED_TRACE(std::string(CallFaultName(eFault)) + " at call " + std::to_string(nCall));
        ICallFaults& faults = prepare();
        faults.ArmFault(eFault, nCall);
        run();
        if (!faults.FaultReached() || ::testing::Test::HasFatalFailure()) return;
    }
    ADD_FAILURE() << "no run without its fault after " << nMaxCalls << " calls";
}

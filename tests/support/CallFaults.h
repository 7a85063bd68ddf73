// Failing calls by their number, as SQLite's I/O-error and crash tests do:
// the fakes that stand in for the file system and the registry fail their
// calls through ICallFaults; ForEachFailingCall (FailingCalls.h) runs an
// operation once for every call it makes, with that call failing.
#pragma once

/// How the chosen call fails.
enum class ECallFault {
    Error,  ///< only that call fails and the caller goes on (an I/O error such as a full disk)
    Crash,  ///< that call and every later one fail (the machine stopped there, as after a power loss)
    Throw,  ///< that call raises std::bad_alloc
};

inline const char* CallFaultName(ECallFault eFault) {
    switch (eFault) {
        case ECallFault::Error:
            return "error";
        case ECallFault::Crash:
            return "crash";
        case ECallFault::Throw:
            return "throw";
    }
    return "?";
}

/// A fake whose calls a test can fail by their number.
class ICallFaults {
public:
    virtual ~ICallFaults() = default;
    /// Counts the calls from zero again; call nCall (from 1) fails as eFault says.
    virtual void ArmFault(ECallFault eFault, int nCall) = 0;
    /// Whether the call chosen to fail was made since ArmFault.
    virtual bool FaultReached() const = 0;
};

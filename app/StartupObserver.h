// What a watcher of the main dialog's start-up learns: the dialog is
// initialised, each step of the check sequence starts, the sequence ends.
// The start-up benchmark times the steps with it; the tool itself installs
// none.
#pragma once

#include <windows.h>

class IStartupObserver {
public:
    /// The dialog's initialisation is done; the checks wait for the timer.
    virtual void OnDialogInitialised(HWND hDlg) = 0;
    /// A step of the check sequence starts (its name, as the dialog's table
    /// of steps spells it). After a device arrival the port steps run again
    /// and are told again.
    virtual void OnStepStarted(const char* pszStep) = 0;
    /// The sequence has ended: pszStoppedAt is null when every step passed,
    /// otherwise the name of the step that stopped it (after its message).
    virtual void OnSequenceEnded(const char* pszStoppedAt) = 0;

protected:
    ~IStartupObserver() = default;
};

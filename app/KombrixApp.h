// The application: the stored language, or the language dialog when none is
// stored, then the main dialog in that language, then a restart when the main
// dialog asked for one (result 4).
#pragma once

#include "app/SessionInstance.h"
#include "framework/WinApp.h"

/// The main dialog's result that asks for a restart in a new language.
constexpr int kResultRestart = 4;

class CKombrixApp : public CWinApp {
public:
    CKombrixApp();
    ~CKombrixApp() override;

    /// Runs the dialogs, or with "/report FILE" on the command line only
    /// writes the report; always false, so the program ends after them.
    bool InitInstance() override;
    /// The process exit code: 0, or the report command's.
    int ExitInstance() override;

    /// Routes the standard Help command (ID_HELP) to the framework's help
    /// handler, as the application has always done. No template has a Help
    /// button and no key sends the command, so the product never reaches it.
    bool OnCmdMsg(UINT nId) override;
    bool HasCommandHandler(UINT nId) const override;

private:
    /// Runs the main dialog in the current language; its result.
    int RunMainDialog();

    /// This process's claim to be the one instance in the logon session.
    CSessionInstance m_instance;
    int m_nExitCode = 0;
};

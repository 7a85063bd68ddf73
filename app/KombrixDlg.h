// The main dialog: the four STEP 5 ports COM 1 to COM 4 and the adapter port
// each one is assigned to. Right after it is shown, a one-shot timer starts
// the check sequence; when that passes, the combos show the current
// assignment and OK writes a changed one into the driver file. While it is
// open, the combos follow the adapter as it is plugged in or out
// (app/DeviceRefresh.h decides when).
//
// Its code lies in four files: Win32KombrixDlg.cpp (initialisation, the
// checks and their messages), Win32KombrixDlgPorts.cpp (the combos, OK and
// Cancel), Win32KombrixDlgDevices.cpp (the device messages and what the
// refresh asks of the dialog) and Win32KombrixDlgShell.cpp (system menu,
// icon, window placement).
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/DeviceRefresh.h"
#include "app/PortChoice.h"
#include "app/StartupObserver.h"
#include "framework/Dialog.h"
#include "inventory/PortMemory.h"
#include "report/SupportReport.h"

/// The start-up timer: its identifier and its delay in milliseconds, the
/// shortest that the system keeps (USER_TIMER_MINIMUM). The checks still
/// wait until the dialog is painted: a timer message is only taken from the
/// queue when no paint is due.
constexpr UINT_PTR kStartupTimerId = 4712;
constexpr UINT kStartupTimerDelay = 10;

/// The timer of the refresh after the adapter was plugged in or out; its
/// delays are the refresh's (app/DeviceRefresh.h).
constexpr UINT_PTR kDeviceTimerId = 4713;

class CKombrixDlg : public CDialog, private IDeviceRefreshHost {
public:
    /// The main dialog from template 100 (German) or 101 (English); pObserver,
    /// when given, is told of the initialisation and of each step of the
    /// check sequence (the start-up benchmark's watcher).
    explicit CKombrixDlg(UINT nIDTemplate, IStartupObserver* pObserver = nullptr);
    ~CKombrixDlg() override;

protected:
    // The framework's hooks.
    bool OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnUpdateCommand(UINT nId, bool& bEnable) override;

private:
    // The check sequence and its messages.
    void OnTimer(UINT_PTR nIDEvent);
    void RunStartupChecks();
    /// The checks from the port lists on, which a device arrival may repeat.
    /// Runs under the caller's wait cursor, which gives way to the arrow when it goes.
    void RunPortChecks();

    /// A step of the check sequence: its name and the member that runs it,
    /// which returns false when the sequence stops there (having told the
    /// user why, where there is a why).
    struct SStartupStep {
        const char* pszName;
        bool (CKombrixDlg::*pRun)();
    };
    /// The steps in order; the port steps, which a device arrival repeats,
    /// from StepPortLists on.
    static const SStartupStep kStartupSteps[];
    static const size_t kStartupStepCount;
    /// Runs the steps from nFirst on until one stops the sequence.
    void RunStartupSteps(size_t nFirst);

    bool StepInventory();
    bool StepDriverPaths();
    bool StepDriverFile();
    /// Under the write lock: the driver file's version, and where a backup
    /// copy is present, whether it belongs to the driver file.
    bool StepDriverVersion();
    /// Acts on the backup copy's origin that StepDriverVersion found.
    bool StepBackupCopy();
    bool StepPortLists();
    bool StepStep5();
    bool StepNameTable();
    bool StepFillCombos();
    bool StepPortMoves();
    /// What StepDriverVersion found, for StepBackupCopy.
    struct SDriverCheck {
        int nVersion = 0;
        int nOrigin = 0;
        std::string strKeptPath;
    };
    SDriverCheck m_driverCheck;

    /// Prompts for as long as STEP 5 runs; an EStep5State: kStep5NotRunning
    /// to go on, kStep5Running when the user cancelled the prompt,
    /// kStep5Unknown when it cannot be told (no message shown yet).
    int WaitUntilStep5HasEnded();
    /// Shows the status and stops the sequence: always false.
    bool StopWithStatus(int nStatus, const std::vector<std::string>& args = {});
    void StopAtPortCheck(int nStatus);
    /// The texts of some messages hold the placeholders %1 and %2, which
    /// `args` fill in order.
    void ShowStatus(int nStatus, const std::vector<std::string>& args = {});
    void ShowSuccessMessage();
    void ShowErrorMessage(int nStatus, const std::vector<std::string>& args = {});
    int PromptCloseStep5();
    /// The message of a status code: the text of its hidden control, read
    /// now from this dialog's template, in UTF-16 as the template spells it,
    /// with its placeholders %1, %2 filled by `args` (ANSI text).
    std::wstring MessageText(int nStatus, const std::vector<std::string>& args = {}) const;
    /// The same with arguments in UTF-16, such as names read from the registry.
    std::wstring MessageTextWide(int nStatus, const std::vector<std::wstring>& args) const;
    /// Shows a message in a box owned by the dialog, with the dialog's title
    /// as caption; the button pressed.
    int ShowMessage(const std::wstring& strText, UINT nType);

    // Following the adapter: the device messages, and what the refresh asks.
    bool OnDeviceChange(WPARAM wParam, LPARAM lParam);
    /// Whether the checks run, or a box or dialog that this dialog owns is open.
    bool IsDialogBusy() const;
    void StartRefreshTimer(unsigned nDelay) override;
    void StopRefreshTimer() override;
    bool ChecksPassed() const override;
    int RefreshPortCombos(bool bTakeIncomplete) override;
    int ContinueStartupChecks(bool bTakeIncomplete) override;

    // The port combos.
    void ResetPortCombos();
    void FillPortCombos();
    void SelectCurrentPort(int nPort, const char* pszPreset, CComboBox& cbPort);
    bool IsOkAllowed() const;
    SPortEntryTexts EntryTexts() const;
    /// A combo's choice, in terms that outlast a new inventory: kKeep when it
    /// shows what the driver file assigns.
    SPortChoice CurrentChoice(int nPort) const;
    void RestoreChoice(int nPort, const SPortChoice& choice);
    /// Preselects, in each list the user has left as it was, the remembered
    /// adapter port that has moved to another device name, and tells of each
    /// move once.
    void NoticePortMoves();
    // The steps of OK, in order; each false stops it, with nothing written
    // and the choices kept, having told the user why where there is a why.
    /// STEP 5 has ended (the user was asked to end it), so its driver file may change.
    bool Step5HasEndedForOk();
    /// The lists are up to date and the user has seen what they show.
    bool ListsCurrentForOk();
    /// No list shows a chosen port that has gone since.
    bool ChosenPortsPresent();
    /// The four combos' choices.
    void TakeChoices(SPortChoice (&choices)[4]) const;
    /// Every chosen adapter port's device name arrives in the driver file as
    /// the system spells it.
    bool ChoicesWritable(const SPortChoice (&choices)[4]);
    /// Writes the choices under the write lock, when the driver file's table
    /// is still what the lists show; a kGuarded* result.
    int WriteChoices(const SPortChoice (&choices)[4]);
    /// Ends the dialog after a write, or tells why nothing was written.
    void FinishOk(int nResult);
    /// OK found the driver file's table changed by another program: the lists
    /// show the new table, with the user's choices kept where they still
    /// apply, and the user is told that nothing was written.
    void ShowDriverFileChanged();
    /// Remembers the adapter ports that OK has just written, machine-wide.
    void RememberWrittenAssignment();
    CComboBox& PortCombo(int nPort);
    const CComboBox& PortCombo(int nPort) const;

    // The dialog shell.
    void AddSystemMenuItems();
    /// Stores the dialog's window placement as "WindowPlacement".
    void SaveWindowPlacement();
    void RestoreWindowPlacement();
    bool OnSysCommand(UINT nID);
    bool OnPaint();
    void OnLanguage();
    /// Opens the support report of the machine as it is now.
    void OnSupportReport();

    IStartupObserver* m_pObserver;
    HICON m_hIcon;
    std::string m_strRegKey;
    // The three entries of the combos that name no adapter port, as the
    // template spells them. Entries are added, selected, read and compared
    // in UTF-16 only, so that no character is lost on a code page that
    // lacks it and names that differ only there stay apart.
    std::wstring m_wstrDefault;
    std::wstring m_wstrUnknownPort;
    std::wstring m_wstrPortNotAvailable;
    std::wstring m_wstrInitialText[4];
    CComboBox m_cbCom1;
    CComboBox m_cbCom2;
    CComboBox m_cbCom3;
    CComboBox m_cbCom4;
    // Bound to the OK and Cancel buttons, as the dialog has always bound
    // them; nothing reads them: the button refresh finds the buttons among
    // the dialog's children.
    CButton m_btnOK;
    CButton m_btnCancel;
    bool m_bChecksPassed = false;
    bool m_bInTimer = false;
    UINT_PTR m_nTimerID = 0;

    CDeviceRefresh m_refresh;
    /// Per combo: the adapter port the user chose that has since gone, shown
    /// as the missing-port entry until it comes back; empty when none.
    std::string m_strLostDevice[4];
    /// What is remembered of each STEP 5 port's adapter port; read when the
    /// checks pass.
    SRememberedPort m_remembered[4];
    /// The moves told so far, by STEP 5 port and new device name.
    std::set<std::pair<int, std::string>> m_toldMoves;
    /// The messages read for showing in this run, for the support report.
    mutable std::vector<SShownStatus> m_shownStatuses;
};

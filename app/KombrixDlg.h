// The main dialog: the four STEP 5 ports COM 1 to COM 4 and the adapter port
// each one is assigned to. Right after it is shown, a one-shot timer starts
// the check sequence; when that passes, the combos show the current
// assignment and OK writes a changed one into the driver file.
#pragma once

#include <string>
#include <vector>

#include "framework/Dialog.h"

/// The start-up timer: its identifier and its delay in milliseconds.
constexpr UINT_PTR kStartupTimerId = 4712;
constexpr UINT kStartupTimerDelay = 20;

/// The refresh after the adapter was plugged in or out: its timer, and the
/// quiet time after the last device message before the inventory is read
/// again, in milliseconds, so that a burst of messages leads to one read.
constexpr UINT_PTR kDeviceTimerId = 4713;
constexpr UINT kDeviceTimerDelay = 300;
/// After a read that found the adapter's entries half written: the pause
/// before the next try, and how many tries follow one device message. The
/// last of them takes what it reads, the half-written entries left out.
constexpr UINT kDeviceRetryDelay = 500;
constexpr int kDeviceRetries = 3;

class CKombrixDlg : public CDialog {
public:
    /// The main dialog from template 100 (German) or 101 (English).
    explicit CKombrixDlg(UINT nIDTemplate);
    ~CKombrixDlg() override;

    /// Stores the dialog's window placement as "WindowPlacement".
    virtual void SaveWindowPlacement();

protected:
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
    /// Shows a message in a box owned by the dialog, with the dialog's title
    /// as caption; the button pressed.
    int ShowMessage(const std::wstring& strText, UINT nType);
    bool CheckBackupCopy();
    bool WaitUntilStep5HasEnded();

    // The checks from the port lists on, which a device arrival may repeat.
    // Both run under the caller's wait cursor, which gives way to the arrow when it goes.
    void RunPortChecks();
    void StopAtPortCheck(int nStatus);

    // Following the adapter when it is plugged in or out.
    bool OnDeviceChange(WPARAM wParam, LPARAM lParam);
    void OnDeviceTimer();
    bool IsBusy() const;
    void RefreshAfterDeviceChange();
    void ContinueStartupChecks();
    void RefreshPortCombos();
    int RebuildInventory();
    void RetryRefresh();
    void StopDeviceRefresh();

    /// A port combo's choice, in terms that outlast a new inventory.
    struct SPortChoice {
        bool bFollowsDriver = true;  ///< shows what the driver file assigns
        bool bDefault = false;       ///< the default entry
        std::string strDeviceName;   ///< otherwise: the chosen adapter port's NT device name
    };
    SPortChoice CurrentChoice(int nPort) const;
    void RestoreChoice(int nPort, const SPortChoice& choice);

    // The port combos.
    void ResetPortCombos();
    void FillPortCombos();
    void SelectCurrentPort(int nPort, const char* pszPreset, CComboBox& cbPort);
    bool IsOkAllowed() const;
    CComboBox& PortCombo(int nPort);
    const CComboBox& PortCombo(int nPort) const;

    // The dialog shell.
    void AddSystemMenuItems();
    void RestoreWindowPlacement();
    bool OnSysCommand(UINT nID);
    bool OnPaint();
    void OnLanguage();

public:
    HICON m_hIcon;
    std::string m_strRegKey;
    std::string m_strDefault;
    std::string m_strUnknownPort;
    std::string m_strPortNotAvailable;
    // The same three entries as the combos show them. The combos' texts are
    // read in ANSI and compared with the members above, which come the same
    // way from the same UTF-16 texts; entries are added and selected with
    // these, so that no character is lost on a code page that lacks it.
    std::wstring m_wstrDefault;
    std::wstring m_wstrUnknownPort;
    std::wstring m_wstrPortNotAvailable;
    std::string m_strInitialText[4];
    CComboBox m_cbCom1;
    CComboBox m_cbCom2;
    CComboBox m_cbCom3;
    CComboBox m_cbCom4;
    CButton m_btnOK;
    CButton m_btnCancel;
    bool m_bChecksPassed = false;
    bool m_bInTimer = false;
    UINT_PTR m_nTimerID = 0;

    /// The status of the port check at which the checks stopped (no serial
    /// port, no adapter port); 0 when they did not stop there.
    int m_nPortCheckStatus = 0;
    /// The port-check statuses shown so far, one bit per status code above 120.
    unsigned m_nPortStatusShown = 0;
    /// True while a refresh after a device message runs.
    bool m_bInRefresh = false;
    /// True once OK or Cancel was pressed: the lists no longer follow the adapter.
    bool m_bDeviceRefreshOff = false;
    /// Tries left after a read that found the adapter half entered.
    int m_nRefreshRetries = 0;
    /// Per combo: the adapter port the user chose that has since gone, shown
    /// as the missing-port entry until it comes back; empty when none.
    std::string m_strLostDevice[4];
};

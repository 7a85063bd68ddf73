// The main dialog's construction, initialisation, message map and the
// start-up check sequence, a table of named steps, with its messages.
#include "app/KombrixDlg.h"
#include "app/RememberedPorts.h"
#include "app/SessionInstance.h"
#include "app/SupportReportDlg.h"
#include "app/Utf16Text.h"
#include "app/WriteLock.h"
#include "app/resources/ResourceIds.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "inventory/CommEnum.h"
#include "inventory/PortLists.h"
#include "processes/Step5Check.h"

namespace {

/// The text with each placeholder %1 to %9 replaced by its argument; a
/// placeholder without one, and any other %, stays as it is.
std::wstring FillPlaceholders(const std::wstring& strText, const std::vector<std::wstring>& args) {
    std::wstring strResult;
    for (size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] == L'%' && i + 1 < strText.size() && strText[i + 1] >= L'1' &&
            strText[i + 1] <= L'9') {
            const size_t nArg = static_cast<size_t>(strText[i + 1] - L'1');
            if (nArg < args.size()) {
                strResult += args[nArg];
                ++i;
                continue;
            }
        }
        strResult += strText[i];
    }
    return strResult;
}

}  // namespace

CKombrixDlg::CKombrixDlg(UINT nIDTemplate, IStartupObserver* pObserver)
    : CDialog(nIDTemplate, nullptr),
      m_pObserver(pObserver),
      m_hIcon(LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APPICON))),
      m_refresh(*this) {}

CKombrixDlg::~CKombrixDlg() = default;

void CKombrixDlg::DoDataExchange() {
    CDialog::DoDataExchange();
    DDX_Control(m_hWnd, IDC_COMBO_COM1, m_cbCom1);
    DDX_Control(m_hWnd, IDC_COMBO_COM2, m_cbCom2);
    DDX_Control(m_hWnd, IDC_COMBO_COM3, m_cbCom3);
    DDX_Control(m_hWnd, IDC_COMBO_COM4, m_cbCom4);
    DDX_Control(m_hWnd, IDOK, m_btnOK);
    DDX_Control(m_hWnd, IDCANCEL, m_btnCancel);
}

bool CKombrixDlg::OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    switch (nMsg) {
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return true;
        case WM_DEVICECHANGE:
            lResult = TRUE;
            return OnDeviceChange(wParam, lParam);
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<UINT>(wParam));
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            lResult = reinterpret_cast<LRESULT>(m_hIcon);
            return true;
        case WM_DESTROY:
            UnmarkInstanceWindow(m_hWnd);
            return false;
        default:
            return false;
    }
}

bool CKombrixDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    AddSystemMenuItems();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_strRegKey = LoadResourceString(IDS_SETTINGS_KEY);
    m_wstrDefault = GetDlgItemTextWide(IDC_TEXT_DEFAULT_ENTRY);
    m_wstrUnknownPort = GetDlgItemTextWide(IDC_TEXT_UNKNOWN_PORT);
    m_wstrPortNotAvailable = GetDlgItemTextWide(IDC_TEXT_PORT_NOT_AVAILABLE);

    RestoreWindowPlacement();
    // A second start of the tool in this session brings this window to the front.
    MarkInstanceWindow(m_hWnd);

    // The checks wait for the first tick, so that the dialog is on the
    // screen while they run.
    m_nTimerID = SetTimer(m_hWnd, kStartupTimerId, kStartupTimerDelay, nullptr);
    if (m_nTimerID == 0) RunStartupChecks();

    UpdateDialogButtons();
    if (m_pObserver) m_pObserver->OnDialogInitialised(m_hWnd);
    return true;
}

void CKombrixDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kDeviceTimerId) return m_refresh.OnTimer(IsDialogBusy());
    if (nIDEvent != m_nTimerID || m_bInTimer) return;
    m_bInTimer = true;
    if (m_nTimerID != 0) KillTimer(m_hWnd, m_nTimerID);
    m_nTimerID = 0;
    RunStartupChecks();
    m_bInTimer = false;
}

const CKombrixDlg::SStartupStep CKombrixDlg::kStartupSteps[] = {
    {"inventory", &CKombrixDlg::StepInventory},
    {"driver_paths", &CKombrixDlg::StepDriverPaths},
    {"driver_file", &CKombrixDlg::StepDriverFile},
    {"driver_version", &CKombrixDlg::StepDriverVersion},
    {"backup_copy", &CKombrixDlg::StepBackupCopy},
    // The port steps, from StepPortLists on: a device arrival runs them again.
    {"port_lists", &CKombrixDlg::StepPortLists},
    {"step5", &CKombrixDlg::StepStep5},
    {"table", &CKombrixDlg::StepNameTable},
    {"fill", &CKombrixDlg::StepFillCombos},
    {"port_moves", &CKombrixDlg::StepPortMoves},
};
const size_t CKombrixDlg::kStartupStepCount = sizeof(kStartupSteps) / sizeof(kStartupSteps[0]);

void CKombrixDlg::RunStartupChecks() {
    CWaitCursor waitCursor;
    RunStartupSteps(0);
}

void CKombrixDlg::RunPortChecks() {
    size_t nFirst = 0;
    while (nFirst < kStartupStepCount && kStartupSteps[nFirst].pRun != &CKombrixDlg::StepPortLists) ++nFirst;
    RunStartupSteps(nFirst);
}

void CKombrixDlg::RunStartupSteps(size_t nFirst) {
    for (size_t nStep = nFirst; nStep < kStartupStepCount; ++nStep) {
        const SStartupStep& step = kStartupSteps[nStep];
        if (m_pObserver) m_pObserver->OnStepStarted(step.pszName);
        if (!(this->*step.pRun)()) {
            if (m_pObserver) m_pObserver->OnSequenceEnded(step.pszName);
            return;
        }
    }
    if (m_pObserver) m_pObserver->OnSequenceEnded(nullptr);
}

bool CKombrixDlg::StepInventory() {
    EnumerateCommPorts();
    return true;
}

bool CKombrixDlg::StepDriverPaths() {
    return BuildDriverPaths() || StopWithStatus(IDC_STATUS_NO_SYSTEM_PATH);
}

bool CKombrixDlg::StepDriverFile() {
    return DriverFileSystem().FileExists(g_strDriverPath.c_str()) || StopWithStatus(IDC_STATUS_NO_DRIVER);
}

bool CKombrixDlg::StepDriverVersion() {
    // The clean-up of interrupted writes, the backup copy and its renewal
    // write below the driver directory: one instance on the machine at a
    // time, so that no instance removes the temporary file of another's write.
    m_driverCheck = SDriverCheck();
    m_driverCheck.nVersion = kDriverVersionUnknown;
    m_driverCheck.nOrigin = kBackupOriginal;
    {
        CDriverWriteLock lock;
        if (!lock.IsHeld()) return StopWithStatus(IDC_STATUS_WRITE_LOCKED);
        m_driverCheck.nVersion = CheckDriverVersion();
        if (m_driverCheck.nVersion == kDriverVersionBackupPresent)
            m_driverCheck.nOrigin = CheckBackupOrigin(m_driverCheck.strKeptPath);
    }

    switch (m_driverCheck.nVersion) {
        case kDriverVersionBackupPresent:
            return true;
        case kDriverVersionNoDriver:
            return StopWithStatus(IDC_STATUS_NO_DRIVER);
        case kDriverVersionUnreadable:
            return StopWithStatus(IDC_STATUS_NO_CHECKSUM);
        case kDriverVersionCopyFailed:
            return StopWithStatus(IDC_STATUS_NO_BACKUP);
        case kDriverVersionUnknown:
        default:
            return StopWithStatus(IDC_STATUS_WRONG_VERSION);
    }
}

bool CKombrixDlg::StepBackupCopy() {
    switch (m_driverCheck.nOrigin) {
        case kBackupForeign:
            return StopWithStatus(IDC_STATUS_FOREIGN_BACKUP, {g_strBackupPath});
        case kBackupRenewFailed:
            return StopWithStatus(IDC_STATUS_NO_BACKUP);
        case kBackupNotCompared:
            // Without an answer the copy may be foreign: stop, as for one.
            return StopWithStatus(IDC_STATUS_BACKUP_NOT_COMPARED, {g_strBackupPath});
        case kBackupRenewed:
            // The user learns where the old copy went; the checks go on.
            CWaitCursor::Arrow();
            ShowMessage(MessageText(IDC_STATUS_BACKUP_RENEWED, {g_strBackupPath, m_driverCheck.strKeptPath}),
                        MB_OK | MB_ICONINFORMATION);
            CWaitCursor::Wait();
            return true;
        default:
            return true;
    }
}

int CKombrixDlg::WaitUntilStep5HasEnded() {
    int nStep5 = CheckStep5Running();
    while (nStep5 == kStep5Running) {
        CWaitCursor::Arrow();
        if (PromptCloseStep5() == IDCANCEL) return kStep5Running;
        CWaitCursor::Wait();
        nStep5 = CheckStep5Running();
    }
    return nStep5;
}

bool CKombrixDlg::StepPortLists() {
    if (g_arSerialComm.GetCount() == 0) {
        StopAtPortCheck(IDC_STATUS_NO_SERIAL_PORT);
        return false;
    }
    if (g_arVirtualComm.GetCount() == 0) {
        StopAtPortCheck(IDC_STATUS_NO_ADAPTER);
        return false;
    }
    m_refresh.OnPortChecksPassed();
    return true;
}

bool CKombrixDlg::StepStep5() {
    switch (WaitUntilStep5HasEnded()) {
        case kStep5NotRunning:
            return true;
        case kStep5Running:
            OnCancel();
            return false;
        default:
            // Not knowing whether STEP 5 runs is no "not running".
            return StopWithStatus(IDC_STATUS_STEP5_UNKNOWN);
    }
}

bool CKombrixDlg::StepNameTable() {
    // A table that cannot be read leaves nothing to show or assign, as an
    // empty adapter list does; users know that message for it.
    return ReadDeviceNameTable() || StopWithStatus(IDC_STATUS_NO_ADAPTER);
}

bool CKombrixDlg::StepFillCombos() {
    // After a device arrival the combos hold the default entry of a failed check.
    ResetPortCombos();
    FillPortCombos();
    m_bChecksPassed = true;
    return true;
}

bool CKombrixDlg::StepPortMoves() {
    // An adapter port that OK assigned before may have a new device name by now.
    if (!m_strRegKey.empty()) ReadRememberedPorts(m_strRegKey, m_remembered);
    NoticePortMoves();
    return true;
}

bool CKombrixDlg::StopWithStatus(int nStatus, const std::vector<std::string>& args) {
    ShowStatus(nStatus, args);
    return false;
}

void CKombrixDlg::StopAtPortCheck(int nStatus) {
    if (m_refresh.OnPortCheckFailed(nStatus)) ShowStatus(nStatus);
}

void CKombrixDlg::ShowStatus(int nStatus, const std::vector<std::string>& args) {
    // Empty at start; after a device change they may hold entries already.
    ResetPortCombos();
    for (int nPort = 0; nPort < 4; ++nPort) PortCombo(nPort).AddString(m_wstrDefault.c_str());
    for (int nPort = 0; nPort < 4; ++nPort) PortCombo(nPort).SelectString(-1, m_wstrDefault.c_str());
    CWaitCursor::Arrow();
    ShowErrorMessage(nStatus, args);
    UpdateDialogButtons();
}

std::wstring CKombrixDlg::MessageText(int nStatus, const std::vector<std::string>& args) const {
    std::vector<std::wstring> wideArgs;
    for (const std::string& strArg : args) wideArgs.push_back(WideFromAnsi(strArg));
    return MessageTextWide(nStatus, wideArgs);
}

std::wstring CKombrixDlg::MessageTextWide(int nStatus, const std::vector<std::wstring>& args) const {
    // Read now, from this dialog's own template, so the message is in the
    // dialog's language; in UTF-16, so that it keeps every character whatever
    // the ANSI code page. A message is read only to be shown, so the support
    // report lists it from here.
    std::wstring strText = FillPlaceholders(GetDlgItemTextWide(nStatus), args);
    m_shownStatuses.push_back({nStatus, Utf8FromWide(strText)});
    return strText;
}

int CKombrixDlg::ShowMessage(const std::wstring& strText, UINT nType) {
    const std::wstring strCaption = GetWindowTextWide();
    return MessageBoxW(m_hWnd, strText.c_str(), strCaption.c_str(), nType);
}

void CKombrixDlg::ShowSuccessMessage() {
    ShowMessage(MessageText(IDC_STATUS_SUCCESS), MB_OK | MB_ICONINFORMATION);
}

void CKombrixDlg::ShowErrorMessage(int nStatus, const std::vector<std::string>& args) {
    ShowMessage(MessageText(nStatus, args), MB_OK | MB_ICONHAND);
}

int CKombrixDlg::PromptCloseStep5() {
    return ShowMessage(MessageText(IDC_STATUS_STEP5_RUNNING), MB_OKCANCEL | MB_ICONHAND);
}

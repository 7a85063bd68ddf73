// The main dialog's port combos: filling them, selecting the current
// assignment, the rule that enables OK, and the OK and Cancel operations.
#include "app/KombrixDlg.h"
#include "app/RememberedPorts.h"
#include "app/Utf16Text.h"
#include "app/WriteLock.h"
#include "app/resources/ResourceIds.h"
#include "driverfile/DriverFile.h"
#include "framework/WaitCursor.h"
#include "inventory/PortLists.h"
#include "processes/Step5Check.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"

namespace {

bool IsSerialPortDevice(const std::string& strDeviceName) {
    for (int i = 0; i < g_arSerialComm.GetCount(); ++i) {
        if (TextEquals(g_arSerialComm.ElementAt(i).strDeviceName, strDeviceName)) return true;
    }
    return false;
}

}  // namespace

CComboBox& CKombrixDlg::PortCombo(int nPort) {
    CComboBox* const combos[4] = {&m_cbCom1, &m_cbCom2, &m_cbCom3, &m_cbCom4};
    return *combos[nPort];
}

const CComboBox& CKombrixDlg::PortCombo(int nPort) const {
    const CComboBox* const combos[4] = {&m_cbCom1, &m_cbCom2, &m_cbCom3, &m_cbCom4};
    return *combos[nPort];
}

void CKombrixDlg::ResetPortCombos() {
    for (int nPort = 0; nPort < 4; ++nPort) {
        // An open list closes first, so that it never shows entries that have gone.
        PortCombo(nPort).SendMessage(CB_SHOWDROPDOWN, FALSE);
        PortCombo(nPort).ResetContent();
    }
}

void CKombrixDlg::FillPortCombos() {
    for (int nPort = 0; nPort < 4; ++nPort) PortCombo(nPort).AddString(m_wstrDefault.c_str());

    for (int i = 0; i < g_arVirtualComm.GetCount(); ++i) {
        const SVirtualCommList& port = g_arVirtualComm.ElementAt(i);
        if (!IsOfferedPort(port)) continue;
        const std::wstring strShown = ToWide(PortDisplayName(port));
        for (int nPort = 0; nPort < 4; ++nPort) PortCombo(nPort).AddString(strShown.c_str());
    }

    for (int nPort = 0; nPort < 4; ++nPort)
        SelectCurrentPort(nPort, DefaultDeviceName(nPort), PortCombo(nPort));

    for (int nPort = 0; nPort < 4; ++nPort) m_wstrInitialText[nPort] = PortCombo(nPort).GetWindowTextWide();
}

void CKombrixDlg::SelectCurrentPort(int nPort, const char* pszPreset, CComboBox& cbPort) {
    const std::string& strAssigned = g_strPortAssignment[nPort];

    if (TextEquals(strAssigned, pszPreset)) {
        cbPort.SelectString(-1, m_wstrDefault.c_str());
    } else if (IsSerialPortDevice(strAssigned)) {
        if (const SVirtualCommList* pAdapter = FindOfferedPort(g_arVirtualComm, strAssigned)) {
            cbPort.SelectString(-1, ToWide(PortDisplayName(*pAdapter)).c_str());
        } else {
            cbPort.AddString(m_wstrUnknownPort.c_str());
            cbPort.SelectString(-1, m_wstrUnknownPort.c_str());
        }
    } else if (TextEquals(strAssigned, EnumDeviceNameA)) {
        cbPort.SelectString(-1, EnumDeviceNameA);
    } else if (TextEquals(strAssigned, EnumDeviceNameB)) {
        cbPort.AddString(m_wstrUnknownPort.c_str());
        cbPort.SelectString(-1, m_wstrUnknownPort.c_str());
    } else {
        cbPort.AddString(m_wstrPortNotAvailable.c_str());
        cbPort.SelectString(-1, m_wstrPortNotAvailable.c_str());
    }
}

bool CKombrixDlg::IsOkAllowed() const {
    if (!m_bChecksPassed) return false;
    for (int nPort = 0; nPort < 4; ++nPort) {
        if (PortCombo(nPort).GetWindowTextWide() != m_wstrInitialText[nPort]) return true;
    }
    return false;
}

bool CKombrixDlg::OnUpdateCommand(UINT nId, bool& bEnable) {
    if (nId != IDOK) return CDialog::OnUpdateCommand(nId, bEnable);
    bEnable = IsOkAllowed();
    return true;
}

void CKombrixDlg::OnOK() {
    // The OK button is disabled unless the checks passed; a command that
    // reaches the dialog anyway (sent by another program, or queued before
    // the buttons were refreshed) must not write the driver file from a
    // dialog whose checks failed.
    if (!m_bChecksPassed) return;
    if (!Step5HasEndedForOk()) return;
    CWaitCursor::Arrow();
    if (!ListsCurrentForOk() || !ChosenPortsPresent()) return;
    SPortChoice choices[4];
    TakeChoices(choices);
    if (!ChoicesWritable(choices)) return;
    FinishOk(WriteChoices(choices));
}

bool CKombrixDlg::Step5HasEndedForOk() {
    // STEP 5 may have been started since the checks, and its driver file
    // must not change under it. Cancel returns to the dialog with the
    // choices kept and nothing written; so does a check that cannot tell.
    const int nStep5 = WaitUntilStep5HasEnded();
    if (nStep5 == kStep5Unknown) ShowErrorMessage(IDC_STATUS_STEP5_UNKNOWN);
    return nStep5 == kStep5NotRunning;
}

bool CKombrixDlg::ListsCurrentForOk() {
    // A port unplugged a moment ago may not have reached the lists yet.
    const size_t nToldBefore = m_toldMoves.size();
    // A port that Windows is still entering left the lists as they were, so
    // what they show may be out of date: nothing is written on it.
    if (!m_refresh.RefreshBeforeOk()) {
        ShowErrorMessage(IDC_STATUS_PORTS_INCOMPLETE);
        return false;
    }
    // A move found just now changed a list under the user's hand: nothing is
    // written until OK is pressed on what the lists show.
    return m_toldMoves.size() == nToldBefore;
}

bool CKombrixDlg::ChosenPortsPresent() {
    // A port that the user chose and that has gone since is never written as
    // if it were there: the user plugs it in again or chooses another one.
    for (int nPort = 0; nPort < 4; ++nPort) {
        if (!m_strLostDevice[nPort].empty() &&
            PortCombo(nPort).GetWindowTextWide() == m_wstrPortNotAvailable) {
            ShowErrorMessage(IDC_STATUS_CHOSEN_PORT_GONE, {std::to_string(nPort + 1)});
            return false;
        }
    }
    return true;
}

void CKombrixDlg::TakeChoices(SPortChoice (&choices)[4]) const {
    const SPortEntryTexts entries = EntryTexts();
    for (int nPort = 0; nPort < 4; ++nPort)
        choices[nPort] =
            ChoiceFromText(ToUtf16(PortCombo(nPort).GetWindowTextWide()), entries, g_arVirtualComm);
}

bool CKombrixDlg::ChoicesWritable(const SPortChoice (&choices)[4]) {
    // The driver file holds one byte per character of a device name: a name
    // that would not arrive there as the system spells it would point STEP 5
    // at no device, or at another one. Nothing is written, the choices stay.
    for (int nPort = 0; nPort < 4; ++nPort) {
        const SPortChoice& choice = choices[nPort];
        if (choice.nKind == SPortChoice::kAdapter &&
            !IsDeviceNameWritable(choice.strDeviceName, choice.wstrDeviceName)) {
            const std::wstring strName = choice.wstrDeviceName.empty() ? WideFromAnsi(choice.strDeviceName)
                                                                       : ToWide(choice.wstrDeviceName);
            ShowMessage(MessageTextWide(IDC_STATUS_NAME_NOT_WRITABLE, {std::to_wstring(nPort + 1), strName}),
                        MB_OK | MB_ICONHAND);
            return false;
        }
    }
    return true;
}

int CKombrixDlg::WriteChoices(const SPortChoice (&choices)[4]) {
    // Written under the machine-wide lock, and only when the driver file's
    // table is still what the lists were filled from: another instance, in
    // this session or another, or any other program may have changed it
    // since, and writing the four names read before would undo that.
    return WriteDeviceNameTableGuarded([this, &choices] {
        // From here on the lists stay as the user saw them when pressing OK:
        // a device message during the write or its message boxes changes nothing.
        m_refresh.Stop();
        for (int nPort = 0; nPort < 4; ++nPort) {
            if (choices[nPort].nKind == SPortChoice::kDefault) {
                SetPortAssignment(nPort, DefaultDeviceName(nPort));
            } else if (choices[nPort].nKind == SPortChoice::kAdapter) {
                SetPortAssignment(nPort, choices[nPort].strDeviceName);
            }
        }
    });
}

void CKombrixDlg::FinishOk(int nResult) {
    switch (nResult) {
        case kGuardedWritten:
            RememberWrittenAssignment();
            ShowSuccessMessage();
            SaveWindowPlacement();
            CDialog::OnOK();
            return;
        case kGuardedLocked:
            ShowErrorMessage(IDC_STATUS_WRITE_LOCKED);
            return;
        case kGuardedTableChanged:
            ShowDriverFileChanged();
            return;
        case kGuardedTableUnknown:
        case kGuardedWriteFailed:
        default:
            // A table that cannot be read again cannot be compared: nothing
            // was written, as after a failed write, and OK may be tried again.
            ShowErrorMessage(IDC_STATUS_WRITE_FAILED);
            return;
    }
}

void CKombrixDlg::ShowDriverFileChanged() {
    // The choices are taken in terms of the lists as they are, before they
    // are filled anew from the driver file's new table.
    SPortChoice choices[4];
    for (int nPort = 0; nPort < 4; ++nPort) choices[nPort] = CurrentChoice(nPort);
    // A table that cannot be read now cannot be shown: the lists stay, and
    // the next OK compares with the old table again and writes nothing.
    if (!ReadDeviceNameTable()) return ShowErrorMessage(IDC_STATUS_WRITE_FAILED);
    ResetPortCombos();
    FillPortCombos();
    for (int nPort = 0; nPort < 4; ++nPort) RestoreChoice(nPort, choices[nPort]);
    UpdateDialogButtons();
    ShowErrorMessage(IDC_STATUS_DRIVER_CHANGED);
}

void CKombrixDlg::OnCancel() {
    m_refresh.Stop();
    SaveWindowPlacement();
    CDialog::OnCancel();
}

void CKombrixDlg::NoticePortMoves() {
    for (const SPortMove& move : FindPortMoves(m_remembered, g_strPortAssignment, g_arVirtualComm)) {
        CComboBox& cbPort = PortCombo(move.nPort);
        // A list the user has changed keeps the user's choice.
        if (cbPort.GetWindowTextWide() != m_wstrInitialText[move.nPort]) continue;
        cbPort.SelectString(-1, ToWide(move.strDisplayName).c_str());
        UpdateDialogButtons();
        if (!m_toldMoves.insert({move.nPort, move.strNewDeviceName}).second) continue;
        CWaitCursor::Arrow();
        ShowMessage(
            MessageTextWide(IDC_STATUS_PORT_MOVED,
                            {std::to_wstring(move.nPort + 1), ToWide(move.strDisplayName),
                             WideFromAnsi(move.strOldDeviceName), WideFromAnsi(move.strNewDeviceName)}),
            MB_OK | MB_ICONINFORMATION);
    }
}

void CKombrixDlg::RememberWrittenAssignment() {
    if (m_strRegKey.empty()) return;
    const std::string defaults[4] = {DefaultDeviceName(0), DefaultDeviceName(1), DefaultDeviceName(2),
                                     DefaultDeviceName(3)};
    RememberWrittenPorts(m_remembered, g_strPortAssignment, defaults, g_arVirtualComm);
    // The driver file holds the assignment whether or not this is stored; a
    // failure here costs only the notice of a later move.
    WriteRememberedPorts(m_strRegKey, m_remembered);
}

SPortEntryTexts CKombrixDlg::EntryTexts() const {
    return SPortEntryTexts{ToUtf16(m_wstrDefault), ToUtf16(m_wstrUnknownPort)};
}

SPortChoice CKombrixDlg::CurrentChoice(int nPort) const {
    const std::wstring strShown = PortCombo(nPort).GetWindowTextWide();
    if (!m_strLostDevice[nPort].empty() && strShown == m_wstrPortNotAvailable) {
        SPortChoice choice;
        choice.nKind = SPortChoice::kAdapter;
        choice.strDeviceName = m_strLostDevice[nPort];
        return choice;
    }
    // Unchanged, it shows the driver file's assignment, as the new inventory
    // will tell it.
    if (strShown == m_wstrInitialText[nPort]) return SPortChoice();
    return ChoiceFromText(ToUtf16(strShown), EntryTexts(), g_arVirtualComm);
}

void CKombrixDlg::RestoreChoice(int nPort, const SPortChoice& choice) {
    CComboBox& cbPort = PortCombo(nPort);
    m_strLostDevice[nPort].clear();
    switch (choice.nKind) {
        case SPortChoice::kKeep:
            return;  // FillPortCombos selected what the driver file assigns
        case SPortChoice::kDefault:
            cbPort.SelectString(-1, m_wstrDefault.c_str());
            return;
        case SPortChoice::kAdapter:
            break;
    }
    if (const SVirtualCommList* pAdapter = FindOfferedPort(g_arVirtualComm, choice.strDeviceName)) {
        cbPort.SelectString(-1, ToWide(PortDisplayName(*pAdapter)).c_str());
        return;
    }
    // The chosen port has gone: shown as missing, and taken up again should
    // it come back.
    m_strLostDevice[nPort] = choice.strDeviceName;
    if (cbPort.FindStringExact(-1, m_wstrPortNotAvailable.c_str()) == CB_ERR)
        cbPort.AddString(m_wstrPortNotAvailable.c_str());
    cbPort.SelectString(-1, m_wstrPortNotAvailable.c_str());
}

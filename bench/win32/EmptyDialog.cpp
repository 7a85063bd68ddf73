// The floor of the start-up benchmark: shows the tool's English main dialog
// from the product's own resources, a Unicode dialog as the tool's is, with
// its four port lists filled as the tool fills them for the demo's adapter
// (the default entry and two ports, the default selected), and does nothing
// else. The time until it is ready in the same sense as the tool (shown,
// painted, four lists filled) is what Wine needs for any program with that
// dialog; the rest of the tool's time is its own.
#include <windows.h>

#include "app/resources/ResourceIds.h"

namespace {

/// The adapter ports of the demo's simulated machine, as the lists show them.
const wchar_t* const kAdapterPorts[] = {L"USB Serial Port (COM5)", L"USB Serial Port (COM6)"};

/// Fills each port list with the template's default entry and the adapter's
/// ports, and selects the default entry.
void FillPortLists(HWND hDlg) {
    wchar_t szDefault[64] = L"";
    GetDlgItemTextW(hDlg, IDC_TEXT_DEFAULT_ENTRY, szDefault, 64);
    for (int nId = IDC_COMBO_COM1; nId <= IDC_COMBO_COM4; ++nId) {
        SendDlgItemMessageW(hDlg, nId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szDefault));
        for (const wchar_t* pszPort : kAdapterPorts)
            SendDlgItemMessageW(hDlg, nId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszPort));
        SendDlgItemMessageW(hDlg, nId, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(szDefault));
    }
}

/// Fills the lists at the start and ends the dialog on Cancel or close;
/// everything else is left to the system.
INT_PTR CALLBACK EmptyDialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM) {
    switch (nMsg) {
        case WM_INITDIALOG:
            FillPortLists(hDlg);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) EndDialog(hDlg, IDCANCEL);
            return TRUE;
        case WM_CLOSE:
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    return static_cast<int>(
        DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_KOMBRIX_EN), nullptr, EmptyDialogProc, 0));
}

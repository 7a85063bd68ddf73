// The floor of the start-up benchmark: shows the tool's English main dialog
// from the product's own resources and does nothing else, so that the time
// to its first showing is what Wine needs for any program with that dialog.
#include <windows.h>

#include "app/resources/ResourceIds.h"

namespace {

/// Ends the dialog on Cancel or close; everything else is left to the system.
INT_PTR CALLBACK EmptyDialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM) {
    switch (nMsg) {
        case WM_INITDIALOG:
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
        DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_KOMBRIX_EN), nullptr, EmptyDialogProc, 0));
}

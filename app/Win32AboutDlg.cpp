/*
 * Initialises the about dialog through the framework, then gives its window the application's
 * small icon.
 */
#include "app/AboutDlg.h"
#include "app/resources/ResourceIds.h"
#include "framework/WinApp.h"

CAboutDlg::CAboutDlg(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

CAboutDlg::~CAboutDlg() = default;

bool CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetSmallIcon(IDI_APPICON);
    return true;
}

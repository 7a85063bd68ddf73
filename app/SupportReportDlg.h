// The support report on Windows: the facts only Windows tells, the texts in
// the user's language, the report dialog with Copy, Save... and Close, and
// the command line "/report FILE" that writes the report without a window.
// The report itself is gathered and written by report/SupportReport.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Dialog.h"
#include "report/SupportReport.h"

/// The report of this machine now, in the language nLanguageID, with the
/// messages shown so far.
SSupportReport MakeWindowsSupportReport(uint32_t nLanguageID, const std::vector<SShownStatus>& shownStatuses);

/// Writes text (UTF-8, CRLF) to the file at the path as UTF-8 with a
/// byte-order mark, replacing a file that is there; false when it could not
/// be written whole.
bool WriteReportFile(const std::wstring& strPath, const std::string& strText);

/// Looks for "/report FILE" on the program's command line. When it is there,
/// writes the report to FILE and gives the exit code in nExitCode: 0 when it
/// was written, else non-zero; no window is shown and nothing else is done.
/// False when the command line asks for no report.
bool RunReportCommand(int& nExitCode);

/// The report dialog, template 300 (German) or 301 (English).
class CSupportReportDlg : public CDialog {
public:
    CSupportReportDlg(UINT nIDTemplate, CWnd* pParentWnd, std::string strReportUtf8);
    ~CSupportReportDlg() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(UINT nId, UINT nCode) override;
    bool HasCommandHandler(UINT nId) const override;

private:
    void OnCopy();
    void OnSave();

    std::string m_strReport;
    HFONT m_hFixedFont = nullptr;
};

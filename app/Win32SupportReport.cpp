// The support report on Windows: the facts of Windows and the tool, the
// texts in the user's language, the report dialog and "/report FILE".
#include <windows.h>
// These need the types of windows.h.
#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "LintraVersion.h"
#include "app/CommandLine.h"
#include "app/Language.h"
#include "app/Settings.h"
#include "app/SupportReportDlg.h"
#include "app/Utf16Text.h"
#include "app/resources/ResourceIds.h"
#include "base/SystemLibraries.h"
#include "framework/WinApp.h"
#include "strings/AssembledStrings.h"

namespace {

std::string Utf8FromAnsi(const std::string& strAnsi) { return Utf8FromWide(WideFromAnsi(strAnsi)); }

std::string Decimal(unsigned long n) { return std::to_string(n); }

/// The Windows version as the system itself knows it: RtlGetVersion, which
/// no compatibility setting bends, where ntdll has it; else GetVersionEx.
OSVERSIONINFOEXW WindowsVersion() {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    using PFN_RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
    auto pfnRtlGetVersion = hNtdll ? reinterpret_cast<PFN_RtlGetVersion>(
                                         reinterpret_cast<void*>(GetProcAddress(hNtdll, "RtlGetVersion")))
                                   : nullptr;
    if (pfnRtlGetVersion && pfnRtlGetVersion(&version) == 0) return version;
    version = OSVERSIONINFOEXW();
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
    return version;
}

/// Whether this process is a 32-bit one on 64-bit Windows. IsWow64Process
/// came with XP SP2; it is bound by name.
bool IsWow64() {
    using PFN_IsWow64Process = BOOL(WINAPI*)(HANDLE, BOOL*);
    HMODULE hKernel = GetModuleHandleW(L"kernel32.dll");
    auto pfn = hKernel ? reinterpret_cast<PFN_IsWow64Process>(
                             reinterpret_cast<void*>(GetProcAddress(hKernel, "IsWow64Process")))
                       : nullptr;
    BOOL bWow64 = FALSE;
    return pfn && pfn(GetCurrentProcess(), &bWow64) && bWow64;
}

/// The folder that a 32-bit program on 64-bit Windows really reaches for
/// system32: the file system redirects it there.
std::string Wow64SystemDirectory() {
    using PFN_GetSystemWow64DirectoryA = UINT(WINAPI*)(LPSTR, UINT);
    HMODULE hKernel = GetModuleHandleW(L"kernel32.dll");
    auto pfn = hKernel ? reinterpret_cast<PFN_GetSystemWow64DirectoryA>(
                             reinterpret_cast<void*>(GetProcAddress(hKernel, "GetSystemWow64DirectoryA")))
                       : nullptr;
    char szDirectory[MAX_PATH] = {};
    if (!pfn) return std::string();
    const UINT cch = pfn(szDirectory, MAX_PATH);
    return cch > 0 && cch < MAX_PATH ? std::string(szDirectory, cch) : std::string();
}

/// Whether the process runs with the administrators' rights: the group is
/// enabled in its token (under UAC only when elevated).
bool IsAdministrator() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    PSID pAdmins = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, &pAdmins))
        return false;
    BOOL bMember = FALSE;
    if (!CheckTokenMembership(nullptr, pAdmins, &bMember)) bMember = FALSE;
    FreeSid(pAdmins);
    return bMember != FALSE;
}

std::wstring ExePath() {
    wchar_t szPath[MAX_PATH + 1] = {};
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    return cch > 0 && cch < MAX_PATH ? std::wstring(szPath, cch) : std::wstring();
}

std::vector<SReportLine> ToolFacts(uint32_t nLanguageID) {
    return {
        {"version", LINTRA_VERSION_TEXT},
        {"exe", Utf8FromWide(ExePath())},
        {"language", (IsGerman(nLanguageID) ? "German (" : "English (") + Decimal(nLanguageID) + ")"},
    };
}

std::vector<SReportLine> WindowsFacts() {
    const OSVERSIONINFOEXW version = WindowsVersion();
    std::vector<SReportLine> facts;
    facts.push_back({"version", Decimal(version.dwMajorVersion) + "." + Decimal(version.dwMinorVersion)});
    facts.push_back({"build", Decimal(version.dwBuildNumber)});
    const std::string strServicePack = Utf8FromWide(version.szCSDVersion);
    facts.push_back({"service pack", strServicePack.empty() ? "none" : strServicePack});
    const bool bWow64 = IsWow64();
    const bool b64BitProgram = sizeof(void*) == 8;
    facts.push_back({"windows bits", b64BitProgram || bWow64 ? "64-bit" : "32-bit"});
    facts.push_back({"program bits", b64BitProgram ? "64-bit" : "32-bit"});
    char szSystem[MAX_PATH] = {};
    const UINT cchSystem = GetSystemDirectoryA(szSystem, MAX_PATH);
    std::string strSeen =
        cchSystem > 0 && cchSystem < MAX_PATH ? std::string(szSystem) + DriverDirSuffix : "unknown";
    if (bWow64) {
        const std::string strWow64 = Wow64SystemDirectory();
        if (!strWow64.empty())
            strSeen +=
                " (a 32-bit program on 64-bit Windows: redirected to " + strWow64 + DriverDirSuffix + ")";
    }
    facts.push_back({"drivers folder seen", Utf8FromAnsi(strSeen)});
    facts.push_back({"ansi code page", Decimal(GetACP())});
    facts.push_back({"oem code page", Decimal(GetOEMCP())});
    facts.push_back({"administrator", IsAdministrator() ? "yes" : "no"});
    return facts;
}

std::string UtcTimeText() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    char sz[40];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u %02u:%02u:%02u UTC", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return sz;
}

/// The language a report without the dialog is in: the stored one, else
/// the user's own, German or English.
uint32_t ReportLanguage() {
    uint32_t nLanguageID = 0;
    const std::string strKey = LoadResourceString(IDS_SETTINGS_KEY);
    if (!strKey.empty() && ReadLanguageSetting(strKey, nLanguageID)) return nLanguageID;
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? kLanguageGerman : kLanguageEnglish;
}

/// The arguments of the program's command line, the program's own name
/// first; empty for a command line without arguments. shell32, whose parser
/// this is, is loaded only for a command line with arguments.
std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> arArgs;
    const wchar_t* pszCommandLine = GetCommandLineW();
    if (!CommandLineHasArguments(pszCommandLine)) return arArgs;
    using PFN_CommandLineToArgvW = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    CScopedLibrary shell32(SystemLibraries(), "shell32.dll");
    PFN_CommandLineToArgvW pfnCommandLineToArgv = nullptr;
    if (!BindFunction(SystemLibraries(), shell32.Get(), "CommandLineToArgvW", pfnCommandLineToArgv))
        return arArgs;
    int nArgs = 0;
    LPWSTR* ppszArgs = pfnCommandLineToArgv(pszCommandLine, &nArgs);
    if (!ppszArgs) return arArgs;
    for (int i = 0; i < nArgs; ++i) arArgs.emplace_back(ppszArgs[i]);
    LocalFree(ppszArgs);
    return arArgs;
}

}  // namespace

SSupportReport MakeWindowsSupportReport(uint32_t nLanguageID,
                                        const std::vector<SShownStatus>& shownStatuses) {
    SReportInput input;
    const UINT nBase = IsGerman(nLanguageID) ? IDS_REPORT_DE : IDS_REPORT_EN;
    input.strTitleUtf8 = Utf8FromWide(LoadResourceStringWide(nBase));
    for (int i = 0; i < kDiagnosisCount; ++i)
        input.astrDiagnosisUtf8[i] = Utf8FromWide(LoadResourceStringWide(nBase + 1 + static_cast<UINT>(i)));
    input.strTime = UtcTimeText();
    input.toolFacts = ToolFacts(nLanguageID);
    input.windowsFacts = WindowsFacts();
    input.strSettingsKey = LoadResourceString(IDS_SETTINGS_KEY);
    input.shownStatuses = shownStatuses;
    input.ansiToUtf8 = Utf8FromAnsi;
    return MakeSupportReport(input);
}

bool WriteReportFile(const std::wstring& strPath, const std::string& strText) {
    HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    const std::string strBytes = "\xEF\xBB\xBF" + strText;
    DWORD cbWritten = 0;
    bool bWritten =
        WriteFile(hFile, strBytes.data(), static_cast<DWORD>(strBytes.size()), &cbWritten, nullptr) &&
        cbWritten == strBytes.size();
    if (!CloseHandle(hFile)) bWritten = false;
    // A report cut short would mislead whoever reads it.
    if (!bWritten) DeleteFileW(strPath.c_str());
    return bWritten;
}

bool RunReportCommand(int& nExitCode) {
    const std::vector<std::wstring> arArgs = CommandLineArguments();
    if (arArgs.size() < 2 || _wcsicmp(arArgs[1].c_str(), L"/report") != 0) return false;
    if (arArgs.size() < 3 || arArgs[2].empty()) {
        nExitCode = 2;
        return true;
    }
    // Nothing may come up on the screen: a failure is told by the exit code alone.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    try {
        const SSupportReport report = MakeWindowsSupportReport(ReportLanguage(), {});
        nExitCode = WriteReportFile(arArgs[2], report.strText) ? 0 : 1;
    } catch (...) {
        nExitCode = 3;
    }
    return true;
}

CSupportReportDlg::CSupportReportDlg(UINT nIDTemplate, CWnd* pParentWnd, std::string strReportUtf8)
    : CDialog(nIDTemplate, pParentWnd), m_strReport(std::move(strReportUtf8)) {}

CSupportReportDlg::~CSupportReportDlg() {
    if (m_hFixedFont) DeleteObject(m_hFixedFont);
}

bool CSupportReportDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetSmallIcon(IDI_APPICON);
    HWND hText = ::GetDlgItem(m_hWnd, IDC_REPORT_TEXT);
    // A fixed-width font keeps the report's columns; its height follows the
    // dialog's own font.
    LOGFONTW logFont = {};
    HFONT hDialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!hDialogFont || !GetObjectW(hDialogFont, sizeof logFont, &logFont)) logFont.lfHeight = -11;
    logFont.lfWidth = 0;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    logFont.lfCharSet = DEFAULT_CHARSET;
    wcscpy(logFont.lfFaceName, L"Courier New");
    m_hFixedFont = CreateFontIndirectW(&logFont);
    if (m_hFixedFont) ::SendMessageW(hText, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFixedFont), FALSE);
    // An edit control holds 32K characters unless told more.
    ::SendMessageW(hText, EM_LIMITTEXT, 0x7FFFFFFE, 0);
    SetWindowTextW(hText, WideFromUtf8(m_strReport).c_str());
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_REPORT_COPY));
    return false;
}

bool CSupportReportDlg::HasCommandHandler(UINT nId) const {
    return nId == IDC_REPORT_COPY || nId == IDC_REPORT_SAVE || CDialog::HasCommandHandler(nId);
}

bool CSupportReportDlg::OnCommand(UINT nId, UINT nCode) {
    if (nCode == BN_CLICKED && nId == IDC_REPORT_COPY) {
        OnCopy();
        return true;
    }
    if (nCode == BN_CLICKED && nId == IDC_REPORT_SAVE) {
        OnSave();
        return true;
    }
    return CDialog::OnCommand(nId, nCode);
}

void CSupportReportDlg::OnCopy() {
    // What the dialog shows is what goes to the clipboard.
    const std::wstring strText = GetDlgItemTextWide(IDC_REPORT_TEXT);
    if (!OpenClipboard(m_hWnd)) return;
    EmptyClipboard();
    const size_t cb = (strText.size() + 1) * sizeof(wchar_t);
    HGLOBAL hMemory = GlobalAlloc(GMEM_MOVEABLE, cb);
    if (hMemory) {
        void* pMemory = GlobalLock(hMemory);
        if (pMemory) {
            std::memcpy(pMemory, strText.c_str(), cb);
            GlobalUnlock(hMemory);
            // The clipboard owns the memory once it took it.
            if (!SetClipboardData(CF_UNICODETEXT, hMemory)) GlobalFree(hMemory);
        } else {
            GlobalFree(hMemory);
        }
    }
    CloseClipboard();
}

void CSupportReportDlg::OnSave() {
    // comdlg32 and shell32 are loaded by full path from the system directory
    // when the user saves, so that the program imports nothing from them.
    using PFN_GetSaveFileNameW = BOOL(WINAPI*)(OPENFILENAMEW*);
    using PFN_SHGetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    CScopedLibrary comdlg(SystemLibraries(), "comdlg32.dll");
    PFN_GetSaveFileNameW pfnGetSaveFileName = nullptr;
    if (!BindFunction(SystemLibraries(), comdlg.Get(), "GetSaveFileNameW", pfnGetSaveFileName)) return;
    CScopedLibrary shell32(SystemLibraries(), "shell32.dll");
    PFN_SHGetFolderPathW pfnGetFolderPath = nullptr;
    BindFunction(SystemLibraries(), shell32.Get(), "SHGetFolderPathW", pfnGetFolderPath);

    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t szFile[MAX_PATH * 2] = {};
    std::swprintf(szFile, MAX_PATH, L"LintraConfig-report-%04u%02u%02u-%02u%02u%02u.txt", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    wchar_t szDocuments[MAX_PATH] = {};
    // Without the function the dialog opens where the system chooses.
    const bool bDocuments =
        pfnGetFolderPath && SUCCEEDED(pfnGetFolderPath(nullptr, CSIDL_PERSONAL, nullptr, 0, szDocuments));

    // The filter: the hidden text's name, then its pattern, each ended by a zero.
    std::wstring strFilter = GetDlgItemTextWide(IDC_REPORT_FILE_TYPE);
    strFilter += L'\0';
    strFilter += L"*.txt";
    strFilter += L'\0';
    strFilter += L'\0';

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = strFilter.c_str();
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = MAX_PATH * 2;
    ofn.lpstrInitialDir = bDocuments ? szDocuments : nullptr;
    ofn.lpstrDefExt = L"txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!pfnGetSaveFileName(&ofn)) return;

    if (!WriteReportFile(szFile, Utf8FromWide(GetDlgItemTextWide(IDC_REPORT_TEXT)))) {
        const std::wstring strCaption = GetWindowTextWide();
        MessageBoxW(m_hWnd, GetDlgItemTextWide(IDC_REPORT_SAVE_FAILED).c_str(), strCaption.c_str(),
                    MB_OK | MB_ICONHAND);
    }
}

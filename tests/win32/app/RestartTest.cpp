// The restart after a change of language: the command line, and a real start
// of a program that lies in a directory whose path has blanks, next to a
// program that Windows would run instead of it from an unquoted path, and of
// one in a folder named with a letter outside the ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/Restart.h"

namespace {

TEST(RestartCommandLine, QuotesThePath) {
    struct SCase {
        const wchar_t* pszPath;
        const wchar_t* pszCommandLine;
    };
    const SCase cases[] = {
        {L"C:\\Program Files\\Lintra Config\\LintraConfig.exe",
         L"\"C:\\Program Files\\Lintra Config\\LintraConfig.exe\""},
        {L"C:\\Tools\\LintraConfig.exe", L"\"C:\\Tools\\LintraConfig.exe\""},
        {L"\\\\server\\share\\a b\\LintraConfig.exe", L"\"\\\\server\\share\\a b\\LintraConfig.exe\""},
        {L"C:\\Users\\\u0141ukasz\\LintraConfig.exe", L"\"C:\\Users\\\u0141ukasz\\LintraConfig.exe\""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.pszPath)));
        EXPECT_EQ(c.pszCommandLine, BuildRestartCommandLine(c.pszPath));
    }
}

std::wstring ProbePath() {
    wchar_t szPath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring strPath(szPath);
    return strPath.substr(0, strPath.rfind(L'\\') + 1) + L"lintra_restart_probe.exe";
}

/// A UTF-16 text in UTF-8, as the probe notes its command line.
std::string Utf8(const std::wstring& str) {
    char szText[4 * MAX_PATH] = {};
    WideCharToMultiByte(CP_UTF8, 0, str.c_str(), -1, szText, sizeof(szText), nullptr, nullptr);
    return szText;
}

/// Waits for a probe's note; its content, or false when none came in time.
bool WaitForNote(const std::wstring& strExe, std::string& strNote, int nTimeoutMs = 20000) {
    const std::wstring strNotePath = strExe + L".ran";
    for (int nWaited = 0; nWaited < nTimeoutMs; nWaited += 50) {
        HANDLE hFile = CreateFileW(strNotePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            char szNote[1024] = {};
            DWORD cbRead = 0;
            ReadFile(hFile, szNote, sizeof(szNote) - 1, &cbRead, nullptr);
            CloseHandle(hFile);
            if (cbRead > 0) {
                strNote.assign(szNote, cbRead);
                return true;
            }
        }
        Sleep(50);
    }
    return false;
}

/// True when the program leaves a note within a few seconds: time enough
/// for one started by mistake to run (the first test below sees the decoy
/// do so), so a false answer means that it was not started.
bool RunsWithinSeconds(const std::wstring& strExe) {
    std::string strNote;
    return WaitForNote(strExe, strNote, 3000);
}

/// Copies the probe to the path. A probe that an earlier test started may
/// still be ending and hold its file for a moment, so the copy is retried.
bool CopyProbe(const std::wstring& strTarget) {
    for (int nTry = 0; nTry < 50; ++nTry) {
        if (CopyFileW(ProbePath().c_str(), strTarget.c_str(), FALSE)) return true;
        if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
        Sleep(100);
    }
    return false;
}

class RestartTest : public ::testing::Test {
protected:
    // The program under a directory with blanks, and a decoy where an
    // unquoted path would lead Windows first.
    const std::wstring m_strDirectory = L"C:\\Lintra Probe\\Sub Dir";
    const std::wstring m_strProgram = m_strDirectory + L"\\probe.exe";
    const std::wstring m_strDecoy = L"C:\\Lintra.exe";
    // A folder named with a letter that no ANSI code page of the tests holds
    // together with the others (1252, 1251, 932 all lack it).
    const std::wstring m_strForeignDirectory = L"C:\\Lintra Probe\\\u0141ukasz";
    const std::wstring m_strForeignProgram = m_strForeignDirectory + L"\\probe.exe";

    void SetUp() override {
        CreateDirectoryW(L"C:\\Lintra Probe", nullptr);
        CreateDirectoryW(m_strDirectory.c_str(), nullptr);
        CreateDirectoryW(m_strForeignDirectory.c_str(), nullptr);
        ASSERT_TRUE(CopyProbe(m_strProgram)) << "error " << GetLastError();
        ASSERT_TRUE(CopyProbe(m_strForeignProgram)) << "error " << GetLastError();
        ASSERT_TRUE(CopyProbe(m_strDecoy)) << "error " << GetLastError();
        for (const std::wstring& str : {m_strProgram, m_strForeignProgram, m_strDecoy})
            DeleteFileW((str + L".ran").c_str());
    }
    void TearDown() override {
        for (const std::wstring& str : {m_strProgram, m_strForeignProgram, m_strDecoy}) {
            DeleteFileW((str + L".ran").c_str());
            DeleteFileW(str.c_str());
        }
    }
};

TEST_F(RestartTest, AnUnquotedCommandLineWithoutApplicationNameStartsTheDecoy) {
    // The fault being guarded against, shown on this system: the bare path
    // as the whole command line runs C:\Lintra.exe.
    std::vector<wchar_t> commandLine(m_strProgram.begin(), m_strProgram.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startupInfo = {};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION processInfo = {};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startupInfo, &processInfo));
    CloseHandle(processInfo.hThread);
    CloseHandle(processInfo.hProcess);
    std::string strNote;
    EXPECT_TRUE(WaitForNote(m_strDecoy, strNote));
    EXPECT_FALSE(RunsWithinSeconds(m_strProgram));
}

TEST_F(RestartTest, StartsTheProgramItselfUnderAPathWithBlanksOrOutsideTheCodePage) {
    for (const std::wstring& strProgram : {m_strProgram, m_strForeignProgram}) {
        SCOPED_TRACE(Utf8(strProgram));
        ASSERT_TRUE(StartProgram(strProgram.c_str())) << "error " << GetLastError();
        std::string strNote;
        ASSERT_TRUE(WaitForNote(strProgram, strNote)) << "the program did not start";
        EXPECT_EQ("\"" + Utf8(strProgram) + "\"", strNote) << "no arguments, the path quoted";
        EXPECT_FALSE(RunsWithinSeconds(m_strDecoy)) << "another program was started";
    }
}

TEST_F(RestartTest, AMissingProgramIsReportedAsFailure) {
    EXPECT_FALSE(StartProgram(L"C:\\Lintra Probe\\Sub Dir\\missing.exe"));
    EXPECT_FALSE(RunsWithinSeconds(m_strDecoy)) << "another program was started";
}

}  // namespace

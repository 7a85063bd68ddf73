#include <windows.h>

#include <vector>

#include "app/Restart.h"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(STARTUPINFOW) == 68, "start-up record of 32-bit Windows");
#endif

bool StartProgram(const wchar_t* pszPath) {
    const std::wstring strCommandLine = BuildRestartCommandLine(pszPath);
    // CreateProcessW may write into its command line.
    std::vector<wchar_t> commandLine(strCommandLine.begin(), strCommandLine.end());
    commandLine.push_back(L'\0');

    STARTUPINFOW startupInfo = {};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION processInfo = {};
    if (!CreateProcessW(pszPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startupInfo, &processInfo)) {
        return false;
    }
    // The old instance does not wait for the new one.
    CloseHandle(processInfo.hThread);
    CloseHandle(processInfo.hProcess);
    return true;
}

bool RestartProgram() {
    // The UTF-16 path: the ANSI one turns letters that the code page lacks
    // into "?", and no program lies at such a path.
    wchar_t szPath[MAX_PATH] = {};
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // A full buffer means the path was cut off: starting it could start
    // something else.
    if (cch == 0 || cch >= MAX_PATH) return false;
    return StartProgram(szPath);
}

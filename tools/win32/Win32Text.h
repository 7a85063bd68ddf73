// Small texts of the Windows programs that our scripts start under Wine:
// the end-to-end tests and the start-up benchmark's driver.
#pragma once

#include <windows.h>

#include <string>

/// The system's message for an error code, without its line break, and the code.
inline std::string SystemReason(DWORD dwError) {
    char szText[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, szText,
                   sizeof(szText), nullptr);
    std::string str(szText);
    while (!str.empty() && (str.back() == '\n' || str.back() == '\r' || str.back() == ' ')) str.pop_back();
    return str + " (" + std::to_string(dwError) + ")";
}

/// A unix path, as a script hands it over, as a Windows path through drive
/// Z:; other paths unchanged.
inline std::string ToWindowsPath(const std::string& strPath) {
    if (strPath.empty() || strPath[0] != '/') return strPath;
    std::string str = "Z:" + strPath;
    for (char& ch : str) {
        if (ch == '/') ch = '\\';
    }
    return str;
}

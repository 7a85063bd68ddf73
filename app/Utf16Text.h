// UTF-16 text between the portable code, which holds it as std::u16string,
// and the Windows functions, which take std::wstring: on Windows both hold
// the same 16-bit units. And narrow text of the program in UTF-16.
#pragma once

#include <windows.h>

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 units on Windows");

inline std::wstring ToWide(const std::u16string& str) { return std::wstring(str.begin(), str.end()); }
inline std::u16string ToUtf16(const std::wstring& str) { return std::u16string(str.begin(), str.end()); }

/// ANSI text (a path, a number, a device name) in UTF-16, through the ANSI
/// code page it is written in.
inline std::wstring WideFromAnsi(const std::string& strText) {
    if (strText.empty()) return std::wstring();
    const int cch =
        MultiByteToWideChar(CP_ACP, 0, strText.data(), static_cast<int>(strText.size()), nullptr, 0);
    if (cch <= 0) return std::wstring();
    std::wstring strWide(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_ACP, 0, strText.data(), static_cast<int>(strText.size()), &strWide[0], cch);
    return strWide;
}

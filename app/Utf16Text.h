// UTF-16 text between the portable code, which holds it as std::u16string,
// and the Windows functions, which take std::wstring: on Windows both hold
// the same 16-bit units. And narrow text of the program in UTF-16.
#pragma once

#include <windows.h>

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 units on Windows");

inline std::wstring ToWide(const std::u16string& str) { return std::wstring(str.begin(), str.end()); }
inline std::u16string ToUtf16(const std::wstring& str) { return std::u16string(str.begin(), str.end()); }

/// Text in a code page (CP_ACP, CP_UTF8) in UTF-16; empty when it cannot
/// be converted.
inline std::wstring WideFromCodePage(UINT nCodePage, const std::string& strText) {
    if (strText.empty()) return std::wstring();
    const int cch =
        MultiByteToWideChar(nCodePage, 0, strText.data(), static_cast<int>(strText.size()), nullptr, 0);
    if (cch <= 0) return std::wstring();
    std::wstring strWide(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(nCodePage, 0, strText.data(), static_cast<int>(strText.size()), &strWide[0], cch);
    return strWide;
}

/// ANSI text (a path, a number, a device name) in UTF-16, through the ANSI
/// code page it is written in.
inline std::wstring WideFromAnsi(const std::string& strText) { return WideFromCodePage(CP_ACP, strText); }

/// UTF-8 text in UTF-16.
inline std::wstring WideFromUtf8(const std::string& strUtf8) { return WideFromCodePage(CP_UTF8, strUtf8); }

/// UTF-16 text as UTF-8.
inline std::string Utf8FromWide(const std::wstring& strWide) {
    if (strWide.empty()) return std::string();
    const int cb = WideCharToMultiByte(CP_UTF8, 0, strWide.data(), static_cast<int>(strWide.size()), nullptr,
                                       0, nullptr, nullptr);
    if (cb <= 0) return std::string();
    std::string strUtf8(static_cast<size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, strWide.data(), static_cast<int>(strWide.size()), &strUtf8[0], cb,
                        nullptr, nullptr);
    return strUtf8;
}

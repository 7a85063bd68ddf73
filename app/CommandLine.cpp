/*
 * Skips the program's name up to the first blank or tab outside double quotes, then reports
 * whether anything but blanks and tabs follows.
 */
#include "app/CommandLine.h"

bool CommandLineHasArguments(const std::wstring& strCommandLine) {
    size_t i = 0;
    bool bQuoted = false;
    for (; i < strCommandLine.size(); ++i) {
        const wchar_t ch = strCommandLine[i];
        if (ch == L'"') {
            bQuoted = !bQuoted;
        } else if (!bQuoted && (ch == L' ' || ch == L'\t')) {
            break;
        }
    }
    for (; i < strCommandLine.size(); ++i) {
        if (strCommandLine[i] != L' ' && strCommandLine[i] != L'\t') return true;
    }
    return false;
}

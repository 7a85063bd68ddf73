/*
 * Splits a narrow path into its four parts, and tests its last character, each by a forward walk
 * that steps whole characters through NextAnsiChar, so a trail byte never counts as a separator or
 * a dot.
 */
#include "strings/PathText.h"

#include <cstring>

#include "strings/AnsiText.h"

namespace {

bool IsAsciiLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

}  // namespace

SPathParts SplitPath(const char* pszPath) {
    SPathParts parts;
    const char* p = pszPath;
    // A letter is a single-byte character, so the ':' after it is never a trail byte.
    if (IsAsciiLetter(p[0]) && p[1] == ':') {
        parts.strDrive.assign(p, 2);
        p += 2;
    }
    const char* pName = p;
    const char* pLastDot = nullptr;
    for (const char* q = p; *q != '\0'; q = NextAnsiChar(q)) {
        if (IsSeparator(*q)) {
            pName = q + 1;
            // Dropping the dot here keeps a dot in a directory out of the extension: "a.b\c" gives
            // base "c" and no extension.
            pLastDot = nullptr;
        } else if (*q == '.') {
            pLastDot = q;
        }
    }
    const char* pEnd = pName + std::strlen(pName);
    // With no dot the base runs to the end; "C:\d\x.tar.gz" gives drive "C:", directory "\d\",
    // base "x.tar" and extension ".gz".
    const char* pBaseEnd = pLastDot != nullptr ? pLastDot : pEnd;
    parts.strDirectory.assign(p, pName);
    parts.strBase.assign(pName, pBaseEnd);
    parts.strExtension.assign(pBaseEnd, pEnd);
    return parts;
}

bool EndsInSeparator(const std::string& strText) {
    const char* pLast = nullptr;
    for (const char* p = strText.c_str(); *p != '\0'; p = NextAnsiChar(p)) pLast = p;
    // pLast[1] being the terminator means the last character is a single byte; empty text gives
    // false.
    return pLast != nullptr && pLast[1] == '\0' && IsSeparator(*pLast);
}

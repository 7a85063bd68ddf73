#include "strings/AnsiText.h"

namespace {

const IAnsiCodePage* g_pCodePage = nullptr;

}  // namespace

const IAnsiCodePage& AnsiCodePage() { return g_pCodePage != nullptr ? *g_pCodePage : DefaultAnsiCodePage(); }

void SetAnsiCodePage(const IAnsiCodePage* pCodePage) { g_pCodePage = pCodePage; }

const char* NextAnsiChar(const char* p) {
    if (AnsiCodePage().IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') return p + 2;
    return p + 1;
}

bool TextEquals(const std::string& strA, const std::string& strB) {
    // Identical bytes are identical characters: a double-byte character is
    // never equal to a different pair of bytes, so comparing bytes is exact.
    return strA == strB;
}

bool TextEqualsNoCase(const char* pszA, const char* pszB) {
    const IAnsiCodePage& codePage = AnsiCodePage();
    while (*pszA != '\0' && *pszB != '\0') {
        const char* pNextA = NextAnsiChar(pszA);
        const char* pNextB = NextAnsiChar(pszB);
        if (pNextA - pszA != pNextB - pszB) return false;
        if (pNextA - pszA == 1) {
            if (codePage.ToUpper(static_cast<unsigned char>(*pszA)) !=
                codePage.ToUpper(static_cast<unsigned char>(*pszB)))
                return false;
        } else if (pszA[0] != pszB[0] || pszA[1] != pszB[1]) {
            return false;
        }
        pszA = pNextA;
        pszB = pNextB;
    }
    return *pszA == '\0' && *pszB == '\0';
}

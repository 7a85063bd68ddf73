/*
 * Keeps the installed ANSI code page behind a replaceable seam and compares narrow text character
 * by character on top of it. CAsciiCodePage is the byte-per-character code page, and NextAnsiChar
 * and TextEqualsNoCase ask whichever code page is installed at the moment of the call, so a test
 * that installs a double-byte one changes how both step through text.
 */
#include "strings/AnsiText.h"

#include "base/Seam.h"

namespace {

CSeam<const IAnsiCodePage> g_codePage(DefaultAnsiCodePage);

}  // namespace

const IAnsiCodePage& AnsiCodePage() { return g_codePage.Get(); }

void SetAnsiCodePage(const IAnsiCodePage* pCodePage) { g_codePage.Install(pCodePage); }

unsigned char CAsciiCodePage::ToUpper(unsigned char ch) const {
    return (ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 'a' + 'A') : ch;
}

bool CAsciiCodePage::WideToNarrow(const char16_t* pszWide, std::string& strNarrow) const {
    std::string strResult;
    for (const char16_t* p = pszWide; *p != 0; ++p) {
        if (*p >= 0x80) return false;
        strResult += static_cast<char>(*p);
    }
    strNarrow = strResult;
    return true;
}

bool CAsciiCodePage::NarrowToWide(const std::string& strNarrow, std::u16string& strWide) const {
    // As in WideToNarrow, strWide is only assigned once every byte is below 0x80.
    std::u16string strResult;
    for (unsigned char ch : strNarrow) {
        if (ch >= 0x80) return false;
        strResult += static_cast<char16_t>(ch);
    }
    strWide = strResult;
    return true;
}

const char* NextAnsiChar(const char* p) {
    // A lead byte directly before the terminator counts as one byte, so stepping never goes past
    // the terminating zero.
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
        // A single-byte character never equals a double-byte one: with a lead byte at A[0] and a
        // plain letter at B[0] the steps are 2 and 1, giving false.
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
    // When one text is a prefix of the other, the loop stops with just one pointer at its zero, so
    // the result is false.
    return *pszA == '\0' && *pszB == '\0';
}

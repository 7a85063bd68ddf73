// Double-byte text through the ANSI helpers, the path splitter
// (strings/PathText.cpp) and its users ReplaceExtension
// (driverfile/DriverPaths.cpp) and StripToFileName (processes/Step5Check.cpp),
// each against its documented rule written here apart from it, in the plain
// or a Shift-JIS-like code page.
//
// Input: a flags byte (code page, a path buffer without its terminator),
// a path, an extension and a second text, then UTF-16 units.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driverfile/DriverFile.h"
#include "fuzz/FuzzSupport.h"
#include "processes/Step5Check.h"
#include "strings/AnsiText.h"
#include "strings/PathText.h"
#include "tests/support/FakeCodePage.h"

std::string CheckAnsiPaths(const uint8_t* pData, size_t cbData);
LINTRA_FUZZ_TARGET(CheckAnsiPaths)

namespace {

constexpr size_t kPathBuffer = 260;
constexpr size_t kMaxPiece = 255;

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// ---- The ANSI helpers ----

std::string CheckCharacterWalk(const std::string& strText) {
    const std::vector<size_t> starts = CharacterStarts(strText);
    const char* p = strText.c_str();
    for (size_t nStart : starts) {
        if (p != strText.c_str() + nStart)
            return "NextAnsiChar reached byte " + std::to_string(p - strText.c_str()) + " of " +
                   Printable(strText) + ", not " + std::to_string(nStart);
        p = NextAnsiChar(p);
    }
    if (p != strText.c_str() + strText.size())
        return "NextAnsiChar ran past the end of " + Printable(strText);
    return "";
}

/// Equality without regard to case by whole characters: single-byte ones
/// by their upper-case forms, double-byte ones exactly.
bool ReferenceEqualsNoCase(const std::string& strA, const std::string& strB) {
    const std::vector<size_t> startsA = CharacterStarts(strA);
    const std::vector<size_t> startsB = CharacterStarts(strB);
    if (startsA.size() != startsB.size()) return false;
    const IAnsiCodePage& codePage = AnsiCodePage();
    for (size_t i = 0; i < startsA.size(); ++i) {
        const size_t nEndA = i + 1 < startsA.size() ? startsA[i + 1] : strA.size();
        const size_t nEndB = i + 1 < startsB.size() ? startsB[i + 1] : strB.size();
        const std::string strCharA = strA.substr(startsA[i], nEndA - startsA[i]);
        const std::string strCharB = strB.substr(startsB[i], nEndB - startsB[i]);
        if (strCharA.size() != strCharB.size()) return false;
        if (strCharA.size() == 2 && strCharA != strCharB) return false;
        if (strCharA.size() == 1 && codePage.ToUpper(static_cast<unsigned char>(strCharA[0])) !=
                                        codePage.ToUpper(static_cast<unsigned char>(strCharB[0])))
            return false;
    }
    return true;
}

/// The text with its single-byte characters upper-cased.
std::string UpperSingleBytes(const std::string& strText) {
    std::string strUpper = strText;
    const std::vector<size_t> starts = CharacterStarts(strText);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t nEnd = i + 1 < starts.size() ? starts[i + 1] : strText.size();
        if (nEnd - starts[i] == 1)
            strUpper[starts[i]] =
                static_cast<char>(AnsiCodePage().ToUpper(static_cast<unsigned char>(strText[starts[i]])));
    }
    return strUpper;
}

std::string CheckNoCase(const std::string& strA, const std::string& strB) {
    const bool bEqual = TextEqualsNoCase(strA.c_str(), strB.c_str());
    if (bEqual != ReferenceEqualsNoCase(strA, strB))
        return "TextEqualsNoCase(" + Printable(strA) + ", " + Printable(strB) + ") is " +
               (bEqual ? "true" : "false");
    if (bEqual != TextEqualsNoCase(strB.c_str(), strA.c_str())) return "TextEqualsNoCase is not symmetric";
    if (!TextEqualsNoCase(strA.c_str(), UpperSingleBytes(strA).c_str()))
        return "TextEqualsNoCase: " + Printable(strA) + " differs from its upper-case form";
    if (TextEquals(strA, strB) != (strA == strB)) return "TextEquals differs from byte equality";
    return "";
}

/// The plain code page's conversion: every unit below 0x80 one byte; any
/// other unit fails it and leaves the target alone.
std::string CheckWideToNarrow(const std::u16string& strWide) {
    std::string strNarrow = "as before";
    const bool bConverted = AnsiCodePage().WideToNarrow(strWide.c_str(), strNarrow);
    std::string strExpected;
    bool bExpected = true;
    for (char16_t wUnit : strWide.substr(0, strWide.find(u'\0'))) {
        bExpected &= wUnit < 0x80;
        strExpected += static_cast<char>(wUnit);
    }
    if (bConverted != bExpected) return std::string("WideToNarrow ") + (bConverted ? "converted" : "refused");
    if (strNarrow != (bExpected ? strExpected : "as before"))
        return "WideToNarrow gave " + Printable(strNarrow);
    return "";
}

// ---- The splitters ----

/// ReplaceExtension's rule: a drive (an ASCII letter and a colon), the
/// directory up to the last separator, the base name up to the last dot
/// after it; refused when the directory or base name exceeds 255 bytes or
/// the result 259. False when refused.
bool ReferenceWithExtension(const std::string& strPath, const std::string& strExtension,
                            std::string& strResult) {
    const bool bDrive = strPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(strPath[0])) &&
                        static_cast<unsigned char>(strPath[0]) < 0x80 && strPath[1] == ':';
    const size_t nDirectory = bDrive ? 2 : 0;
    size_t nBase = nDirectory;
    size_t nDot = std::string::npos;
    for (size_t i : CharacterStarts(strPath)) {
        if (i < nDirectory) continue;
        if (IsSeparator(strPath[i])) nBase = i + 1;
        if (strPath[i] == '.') nDot = i;
    }
    const size_t nBaseEnd = nDot != std::string::npos && nDot >= nBase ? nDot : strPath.size();
    if (nBase - nDirectory > kMaxPiece || nBaseEnd - nBase > kMaxPiece) return false;
    std::string strDot = !strExtension.empty() && strExtension[0] != '.' ? "." : "";
    strResult = strPath.substr(0, nBaseEnd) + (strExtension.empty() ? "" : strDot + strExtension);
    return strResult.size() <= kPathBuffer - 1;
}

std::string CheckReplaceExtension(const std::string& strPath, const std::string& strExtension,
                                  bool bUnterminated) {
    // A buffer of exactly 260 bytes, so that the sanitizer sees any byte
    // written or read beyond it; the bytes after the path are a pattern.
    std::unique_ptr<char[]> buffer(new char[kPathBuffer]);
    std::memset(buffer.get(), 0xA5, kPathBuffer);
    std::string strIn = strPath.substr(0, bUnterminated ? kPathBuffer : kPathBuffer - 1);
    if (bUnterminated) {
        strIn.resize(kPathBuffer, 'p');
        for (char& ch : strIn) ch = ch == '\0' ? 'n' : ch;
    }
    std::memcpy(buffer.get(), strIn.data(), strIn.size());
    if (!bUnterminated) buffer[strIn.size()] = '\0';
    const std::string strBefore(buffer.get(), kPathBuffer);
    const std::string strExt = UpToNul(strExtension);

    const bool bReplaced = ReplaceExtension(buffer.get(), strExt.c_str());
    const std::string strAfter(buffer.get(), kPathBuffer);
    std::string strExpected;
    if (bUnterminated || !ReferenceWithExtension(UpToNul(strIn), strExt, strExpected)) {
        if (strAfter != strBefore)
            return "ReplaceExtension changed a buffer it must leave alone: " + Printable(UpToNul(strIn));
        if (bReplaced) return "ReplaceExtension reports a path it left alone as replaced";
        return "";
    }
    if (!bReplaced) return "ReplaceExtension reports a replaced path as left alone";
    std::string strWanted = strBefore;
    strWanted.replace(0, strExpected.size() + 1, strExpected + '\0');
    if (strAfter != strWanted)
        return "ReplaceExtension(" + Printable(UpToNul(strIn)) + ", " + Printable(strExt) + ") gave " +
               Printable(UpToNul(strAfter)) + ", expected " + Printable(strExpected);
    return "";
}

/// The splitter's rule: a drive only for an ASCII letter and a colon at
/// the start; the directory up to just after the last separator that is a
/// whole character, never a trail byte; the extension from the file name's
/// last dot (a whole character) on.
SPathParts ReferenceSplit(const std::string& strPath) {
    SPathParts parts;
    const bool bDrive = strPath.size() >= 2 && static_cast<unsigned char>(strPath[0]) < 0x80 &&
                        std::isalpha(static_cast<unsigned char>(strPath[0])) && strPath[1] == ':';
    const size_t nDirectory = bDrive ? 2 : 0;
    size_t nName = nDirectory;
    size_t nDot = std::string::npos;
    for (size_t i : CharacterStarts(strPath)) {
        if (i < nDirectory) continue;
        if (IsSeparator(strPath[i])) {
            nName = i + 1;
            nDot = std::string::npos;
        } else if (strPath[i] == '.') {
            nDot = i;
        }
    }
    const size_t nBaseEnd = nDot != std::string::npos ? nDot : strPath.size();
    parts.strDrive = strPath.substr(0, nDirectory);
    parts.strDirectory = strPath.substr(nDirectory, nName - nDirectory);
    parts.strBase = strPath.substr(nName, nBaseEnd - nName);
    parts.strExtension = strPath.substr(nBaseEnd);
    return parts;
}

/// StripToFileName's rule: the split's file name; empty when its base name
/// or its extension is 256 bytes or more.
std::string ReferenceFileName(const std::string& strPath) {
    const SPathParts parts = ReferenceSplit(strPath);
    if (parts.strBase.size() > kMaxPiece || parts.strExtension.size() > kMaxPiece) return "";
    return parts.strBase + parts.strExtension;
}

std::string CheckSplitPath(const std::string& strPath) {
    const SPathParts parts = SplitPath(strPath.c_str());
    const SPathParts expected = ReferenceSplit(strPath);
    if (parts.strDrive != expected.strDrive || parts.strDirectory != expected.strDirectory ||
        parts.strBase != expected.strBase || parts.strExtension != expected.strExtension)
        return "SplitPath(" + Printable(strPath) + ") is " + Printable(parts.strDrive) + " | " +
               Printable(parts.strDirectory) + " | " + Printable(parts.strBase) + " | " +
               Printable(parts.strExtension) + ", expected " + Printable(expected.strDrive) + " | " +
               Printable(expected.strDirectory) + " | " + Printable(expected.strBase) + " | " +
               Printable(expected.strExtension);
    return "";
}

std::string CheckStripToFileName(const std::string& strPath) {
    // Source and target of exactly the path's size, then in place.
    std::unique_ptr<char[]> source(new char[strPath.size() + 1]);
    std::unique_ptr<char[]> dest(new char[strPath.size() + 1]);
    std::memcpy(source.get(), strPath.c_str(), strPath.size() + 1);
    std::memset(dest.get(), 0x7F, strPath.size() + 1);
    StripToFileName(dest.get(), source.get());
    StripToFileName(source.get(), source.get());
    const std::string strExpected = ReferenceFileName(strPath);
    if (std::string(dest.get()) != strExpected || std::string(source.get()) != strExpected)
        return "StripToFileName(" + Printable(strPath) + ") is " + Printable(dest.get()) + ", in place " +
               Printable(source.get()) + ", expected " + Printable(strExpected);
    return "";
}

std::u16string Units(const std::string& strBytes) {
    std::u16string strWide;
    for (size_t i = 0; i + 1 < strBytes.size(); i += 2)
        strWide += static_cast<char16_t>(static_cast<unsigned char>(strBytes[i]) |
                                         (static_cast<unsigned char>(strBytes[i + 1]) << 8));
    return strWide;
}

/// Installs the double-byte code page for as long as it lives.
class CCodePageSetup {
public:
    explicit CCodePageSetup(bool bDoubleByte) {
        if (bDoubleByte) SetAnsiCodePage(&m_codePage);
    }
    ~CCodePageSetup() { SetAnsiCodePage(nullptr); }
    CCodePageSetup(const CCodePageSetup&) = delete;
    CCodePageSetup& operator=(const CCodePageSetup&) = delete;

private:
    CFakeDoubleByteCodePage m_codePage;
};

}  // namespace

std::string CheckAnsiPaths(const uint8_t* pData, size_t cbData) {
    CFuzzInput input(pData, cbData);
    const uint8_t bFlags = input.Byte();
    const std::string strPathBytes = input.Text();
    const std::string strExtension = input.Text();
    const std::string strOther = UpToNul(input.Text());
    // The plain code page's conversion; the double-byte one is the test's own.
    std::string strFailed = CheckWideToNarrow(Units(input.Rest()));
    if (!strFailed.empty()) return strFailed;

    CCodePageSetup codePage((bFlags & 1) != 0);
    const std::string strPath = UpToNul(strPathBytes);
    const std::string astrChecks[] = {
        CheckCharacterWalk(strPath),
        CheckNoCase(strPath, strOther),
        CheckReplaceExtension(strPathBytes, strExtension, (bFlags & 2) != 0),
        CheckSplitPath(strPath),
        CheckStripToFileName(strPath),
    };
    for (const std::string& strCheck : astrChecks) {
        if (!strCheck.empty()) return strCheck;
    }
    return "";
}

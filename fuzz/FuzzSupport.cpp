/*
 * Reads fuzz input as lengths, text and the remainder, helps the property checks split, trim and
 * print strings, and stops the program when a check returns a failure message.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Lengths on either side of the limits: the 128-byte registry buffers, the
// 255-character pieces and 260-byte paths, and a few far beyond them.
const size_t kSpecialLengths[16] = {126, 127, 128, 129, 130, 255, 256,  257,
                                    258, 259, 260, 261, 300, 511, 1000, 4096};

}  // namespace

// A byte below 0xF0 is the length itself, while 0xF0 to 0xFF pick a special length: 0xF2 gives
// 128.
size_t CFuzzInput::Length() {
    const uint8_t b = Byte();
    return b < 0xF0 ? b : kSpecialLengths[b - 0xF0];
}

// When the input runs out, the text is still made cch long and padded by position: with cch 5 and
// two bytes left, positions 2 to 4 get 'c', 'd' and 'e'.
std::string CFuzzInput::Text() {
    const size_t cch = Length();
    std::string strText;
    strText.reserve(cch);
    while (strText.size() < cch && !AtEnd()) strText += static_cast<char>(Byte());
    while (strText.size() < cch) strText += static_cast<char>('a' + strText.size() % 26);
    return strText;
}

std::string CFuzzInput::Rest() {
    std::string strRest;
    while (!AtEnd()) strRest += static_cast<char>(Byte());
    return strRest;
}

std::vector<size_t> CharacterStarts(const std::string& strText) {
    const IAnsiCodePage& codePage = AnsiCodePage();
    std::vector<size_t> starts;
    for (size_t i = 0; i < strText.size();) {
        starts.push_back(i);
        // A lead byte joins its follower only when there is one and it is not NUL, so a trailing
        // lead byte or one before NUL stands alone.
        const bool bDouble = codePage.IsLeadByte(static_cast<unsigned char>(strText[i])) &&
                             i + 1 < strText.size() && strText[i + 1] != '\0';
        i += bDouble ? 2 : 1;
    }
    return starts;
}

std::string UpToNul(const std::string& strText) { return strText.substr(0, strText.find('\0')); }

std::string AsciiUpper(const std::string& strText) {
    std::string strUpper = strText;
    for (char& ch : strUpper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return strUpper;
}

bool IsCleanText(const std::string& strText, size_t cchMax) {
    return strText.find('\0') == std::string::npos && strText.size() <= cchMax;
}

// Backslash and quote are escaped and other bytes outside printable ASCII become \xNN, so NULs and
// high bytes show in failure messages.
std::string Printable(const std::string& strText) {
    std::string strOut;
    for (unsigned char ch : strText) {
        if (ch == '\\' || ch == '"') {
            strOut += '\\';
            strOut += static_cast<char>(ch);
        } else if (ch >= 0x20 && ch < 0x7F) {
            strOut += static_cast<char>(ch);
        } else {
            char szHex[8];
            std::snprintf(szHex, sizeof szHex, "\\x%02X", ch);
            strOut += szHex;
        }
    }
    return "\"" + strOut + "\"";
}

// Any non-empty message is printed and the program aborted, so the input ends as a crash.
int RunFuzzCheck(FuzzCheck check, const uint8_t* pData, size_t cbData) {
    const std::string strFailed = check(pData, cbData);
    if (!strFailed.empty()) {
        std::fprintf(stderr, "property failed: %s\n", strFailed.c_str());
        std::abort();
    }
    return 0;
}

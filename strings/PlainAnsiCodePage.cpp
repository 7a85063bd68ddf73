// The code page of a build without Windows: bytes stand for themselves,
// only ASCII letters have case, and UTF-16 below 0x80 converts one to one.
#include "strings/AnsiText.h"

namespace {

class CPlainCodePage final : public IAnsiCodePage {
public:
    bool IsLeadByte(unsigned char) const override { return false; }
    unsigned char ToUpper(unsigned char ch) const override {
        return (ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 'a' + 'A') : ch;
    }
    bool WideToNarrow(const char16_t* pszWide, std::string& strNarrow) const override {
        std::string strResult;
        for (const char16_t* p = pszWide; *p != 0; ++p) {
            if (*p >= 0x80) return false;
            strResult += static_cast<char>(*p);
        }
        strNarrow = strResult;
        return true;
    }
};

}  // namespace

const IAnsiCodePage& DefaultAnsiCodePage() {
    static const CPlainCodePage s_plain;
    return s_plain;
}

// The system's ANSI code page, through the ANSI and conversion functions.
#include <windows.h>

#include <vector>

#include "strings/AnsiText.h"

namespace {

class CSystemCodePage final : public IAnsiCodePage {
public:
    // IsDBCSLeadByte tests the byte against the ANSI code page.
    bool IsLeadByte(unsigned char ch) const override { return IsDBCSLeadByte(ch) != FALSE; }
    unsigned char ToUpper(unsigned char ch) const override {
        char sz[2] = {static_cast<char>(ch), '\0'};
        // A length of 1 converts only that one byte, in place.
        CharUpperBuffA(sz, 1);
        return static_cast<unsigned char>(sz[0]);
    }
    bool WideToNarrow(const char16_t* pszWide, std::string& strNarrow) const override {
        const wchar_t* pszSource = reinterpret_cast<const wchar_t*>(pszWide);
        // With a length of -1 the source is read up to its terminator and the size counts it; this
        // first call only measures, the second fills a buffer of that size.
        int cb = WideCharToMultiByte(CP_THREAD_ACP, 0, pszSource, -1, nullptr, 0, nullptr, nullptr);
        if (cb <= 0) return false;
        std::vector<char> buffer(static_cast<size_t>(cb));
        if (WideCharToMultiByte(CP_THREAD_ACP, 0, pszSource, -1, buffer.data(), cb, nullptr, nullptr) <= 0)
            return false;
        // Assigning from data() stops at the copied terminator.
        strNarrow.assign(buffer.data());
        return true;
    }
    bool NarrowToWide(const std::string& strNarrow, std::u16string& strWide) const override {
        // Empty input answers early, since a zero length makes MultiByteToWideChar fail.
        if (strNarrow.empty()) {
            strWide.clear();
            return true;
        }
        // The explicit length leaves the terminator out of the count, so the result has no
        // trailing null.
        const int cchNarrow = static_cast<int>(strNarrow.size());
        const int cch = MultiByteToWideChar(CP_THREAD_ACP, 0, strNarrow.data(), cchNarrow, nullptr, 0);
        if (cch <= 0) return false;
        std::vector<wchar_t> buffer(static_cast<size_t>(cch));
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, strNarrow.data(), cchNarrow, buffer.data(), cch) <= 0)
            return false;
        strWide.assign(buffer.begin(), buffer.end());
        return true;
    }
};

}  // namespace

const IAnsiCodePage& DefaultAnsiCodePage() {
    static const CSystemCodePage s_system;
    return s_system;
}

// What the fuzz targets share: reading an input as a row of small choices,
// the code page's character walk written apart from the product's, and the
// entry point that turns a broken property into a crash libFuzzer reports.
//
// Each target file defines a check, std::string Check...(data, size), that
// runs the code under test on one input and returns the first property that
// did not hold (empty when all held). The libFuzzer build gives each check
// its own LLVMFuzzerTestOneInput; the corpus replay of the native tests calls
// the checks directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "strings/AnsiText.h"

/// A fuzzer's input taken as a sequence of choices. Reading past its end
/// gives zero bytes, so every input decodes to something.
class CFuzzInput {
public:
    CFuzzInput(const uint8_t* pData, size_t cbData) : m_pData(pData), m_cbData(cbData) {}

    bool AtEnd() const { return m_nPos >= m_cbData; }
    uint8_t Byte() { return AtEnd() ? 0 : m_pData[m_nPos++]; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

    /// A length from one byte: below 0xF0 the byte itself, above it one of
    /// the lengths where limits lie (127 to 130, 255 to 261, longer ones).
    size_t Length();

    /// A text of Length() bytes, any bytes, NUL included. When the input runs
    /// out the text goes on with letters, so a long text needs no long input.
    std::string Text();

    /// Everything not read yet.
    std::string Rest();

private:
    const uint8_t* m_pData;
    size_t m_cbData;
    size_t m_nPos = 0;
};

/// Where each character of the text starts, by the installed code page's
/// lead bytes: a lead byte takes the next byte with it unless the text ends
/// there. Written without NextAnsiChar, to check what is built on it.
std::vector<size_t> CharacterStarts(const std::string& strText);

/// The text up to its first NUL.
std::string UpToNul(const std::string& strText);

/// Letters folded to upper case, ASCII only.
std::string AsciiUpper(const std::string& strText);

/// True when the text holds no NUL and at most cchMax bytes.
bool IsCleanText(const std::string& strText, size_t cchMax);

/// Text for a property message, quoted and escaped as a C string literal.
std::string Printable(const std::string& strText);

/// The signature of a target's check.
using FuzzCheck = std::string (*)(const uint8_t* pData, size_t cbData);

/// Runs a check; a broken property is printed and aborts the process, which
/// libFuzzer reports as a crash and keeps the input of.
int RunFuzzCheck(FuzzCheck check, const uint8_t* pData, size_t cbData);

#ifdef LINTRA_LIBFUZZER
#define LINTRA_FUZZ_TARGET(check)                                                \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) { \
        return RunFuzzCheck(check, pData, cbData);                               \
    }
#else
#define LINTRA_FUZZ_TARGET(check)
#endif

// A double-byte code page for tests, shaped like Shift-JIS: lead bytes 0x81
// to 0x9F and 0xE0 to 0xFC; a trail byte may be 0x40 to 0xFC, so it can look
// like a backslash (0x5C), a dot or a parenthesis. Case and conversion are
// those of ASCII.
#pragma once

#include "strings/AnsiText.h"

class CFakeDoubleByteCodePage final : public CAsciiCodePage {
public:
    bool IsLeadByte(unsigned char ch) const override {
        return (ch >= 0x81 && ch <= 0x9F) || (ch >= 0xE0 && ch <= 0xFC);
    }
};

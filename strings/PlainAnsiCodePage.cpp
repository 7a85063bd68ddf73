// The code page of a build without Windows: bytes stand for themselves,
// only ASCII letters have case, and UTF-16 below 0x80 converts one to one.
#include "strings/AnsiText.h"

const IAnsiCodePage& DefaultAnsiCodePage() {
    static const CAsciiCodePage s_plain;
    return s_plain;
}

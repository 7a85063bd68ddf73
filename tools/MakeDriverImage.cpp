// Writes the tests' synthetic STEP 5 driver file (tests/support/DriverImage)
// for the demo and the start-up benchmark: an unpatched driver of a known
// version, the default device names in both table copies.
//
//   lintra_make_driver_image OUT [CHECKSUM [COM1NAME]]
//
// CHECKSUM, decimal or 0x-hexadecimal, goes into the CheckSum field instead
// of 0x13385 (for instance a version the tool does not know); COM1NAME, an
// ASCII device name, into COM 1's slot of both table copies. Exit code 0
// when the whole file was written, 1 when it was not, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>

#include "tests/support/DriverImage.h"

namespace {

/// Reads a 32-bit number in C notation; false when the text is none.
bool ParseChecksum(const char* pszText, uint32_t& dwValue) {
    char* pszEnd = nullptr;
    unsigned long long ullValue = strtoull(pszText, &pszEnd, 0);
    if (pszEnd == pszText || *pszEnd != '\0' || *pszText == '-' || ullValue > 0xFFFFFFFFull) return false;
    dwValue = static_cast<uint32_t>(ullValue);
    return true;
}

/// Writes all bytes to a new file at `pszPath`; false, and no file left,
/// when any step fails.
bool WriteWholeFile(const char* pszPath, const std::vector<uint8_t>& bytes) {
    FILE* pFile = fopen(pszPath, "wb");
    if (pFile == nullptr) return false;
    bool bWritten = fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    if (fclose(pFile) == 0 && bWritten) return true;
    remove(pszPath);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    SDriverImageOptions options;
    if (argc < 2 || argc > 4 || (argc >= 3 && !ParseChecksum(argv[2], options.dwChecksumField))) {
        fprintf(stderr, "usage: lintra_make_driver_image OUT [CHECKSUM [COM1NAME]]\n");
        return 2;
    }
    if (argc == 4) options.astrFirstCopy[0] = options.astrSecondCopy[0] = Widen(argv[3]);
    if (!WriteWholeFile(argv[1], MakeDriverImage(options))) {
        fprintf(stderr, "lintra_make_driver_image: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

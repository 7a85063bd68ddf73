#include "tests/support/PeChecksum.h"

#include "driverfile/PeImage.h"

uint32_t ComputeImageChecksum(const uint8_t* pImage, size_t cbImage) {
    size_t nField = 0;
    const bool bHasField = FindChecksumField(pImage, cbImage, nField);
    uint32_t dwSum = 0;
    for (size_t i = 0; i < cbImage; i += 2) {
        uint32_t wWord = pImage[i];
        if (i + 1 < cbImage) wWord |= static_cast<uint32_t>(pImage[i + 1]) << 8;
        // The field is word-aligned whenever the PE header is; a field at an
        // odd offset is cleared byte by byte.
        if (bHasField) {
            if (i >= nField && i < nField + 4) wWord &= 0xFF00;
            if (i + 1 >= nField && i + 1 < nField + 4) wWord &= 0x00FF;
        }
        dwSum += wWord;
        dwSum = (dwSum & 0xFFFF) + (dwSum >> 16);
    }
    dwSum = (dwSum & 0xFFFF) + (dwSum >> 16);
    return (dwSum & 0xFFFF) + static_cast<uint32_t>(cbImage);
}

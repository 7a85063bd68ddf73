// The driver file as the subsystem holds it in memory: reading it whole,
// writing a name into a slot of its device-name table, the default names the
// table holds when unpatched, and the image's PE checksum. The table routines
// (DeviceNameTable.cpp) and the backup comparison (BackupOrigin.cpp) both use
// them; the table routines call the comparison, never the other way round.
#include "driverfile/DriverImage.h"

#include <new>

#include "base/Errors.h"
#include "base/SystemLibraries.h"
#include "driverfile/ChecksumApi.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "driverfile/PeImage.h"
#include "strings/AssembledStrings.h"

bool ReadDriverImage(const std::string& strPath, std::vector<uint8_t>& image) {
    try {
        image.assign(kDriverFileSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t cbRead = 0;
    if (!DriverFileSystem().ReadBytes(strPath.c_str(), 0, image.data(), kDriverFileSize, cbRead))
        return false;
    return cbRead == kDriverFileSize;
}

// NT device names are ASCII; a byte above 0x7F keeps its value, zero-extended,
// rather than turning into a negative one.
void WriteSlot(uint8_t* pSlot, const std::string& strName) {
    for (uint32_t i = 0; i < kNameSlotUnits; ++i) {
        const uint16_t wUnit = i < strName.size() ? static_cast<unsigned char>(strName[i]) : 0;
        WriteLe16(pSlot + 2 * i, wUnit);
    }
}

const char* DefaultDeviceName(int nPort) {
    if (nPort < 0 || nPort > 3) throw CInvalidArgException("port index out of range");
    // The presets are the assembled default names; OK's rule for the default
    // entry, the prefix followed by the port's digit, spells the same four.
    const char* const apszDefaults[4] = {PortPreset1, PortPreset2, PortPreset3, PortPreset4};
    return apszDefaults[nPort];
}

bool UpdateImageChecksum(uint8_t* pImage, uint32_t cbImage) {
    // The checksum is stored at offset 216, so that must be where the image
    // keeps it; anything else would overwrite bytes of another meaning.
    size_t nField = 0;
    if (!FindChecksumField(pImage, cbImage, nField) || nField != kChecksumFieldOffset) return false;

    // Loaded and freed on every call: the library is needed only here.
    CScopedLibrary imagehlp(SystemLibraries(), ChecksumLibraryName);
    PFN_CheckSumMappedFile pfnCheckSum = nullptr;
    if (!BindFunction(SystemLibraries(), imagehlp.Get(), ChecksumFunctionName, pfnCheckSum)) return false;
    uint32_t dwHeaderSum = 0;
    uint32_t dwChecksum = 0;
    pfnCheckSum(pImage, cbImage, &dwHeaderSum, &dwChecksum);
    WriteLe32(pImage + kChecksumFieldOffset, dwChecksum);
    return true;
}

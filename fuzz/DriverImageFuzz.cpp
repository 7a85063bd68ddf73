// The driver file: the PE checksum, the version check, the table read and
// the patch, over a fake file system whose driver file is the fuzzed bytes
// or a well-formed driver image damaged by them.
//
// The write runs once more with one file call failing, when the input asks
// for it: whatever call fails, the driver file never becomes a backup copy
// that is not its original, and success means the new content is in place.
//
// Input: a flags byte, a byte for the checksum field, a size byte, the
// driver's attributes, with flag 0x40 the number of the write's file call
// that fails (0 for none), four names, then either the whole file (raw) or
// (offset, value) triples written into the well-formed image.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "driverfile/FileReplacement.h"
#include "driverfile/PeImage.h"
#include "fuzz/FuzzSupport.h"
#include "strings/AssembledStrings.h"
#include "tests/support/DriverImage.h"
#include "tests/support/FakeChecksumLibrary.h"
#include "tests/support/FakeDriverFileSystem.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/support/PeChecksum.h"
#include "tests/support/ProcessState.h"

std::string CheckDriverImage(const uint8_t* pData, size_t cbData);
LINTRA_FUZZ_TARGET(CheckDriverImage)

namespace {

constexpr size_t kNoField = SIZE_MAX;
constexpr uint32_t kKnownChecksums[] = {0x9D5A, 0xA3C8, 0x7741, 0x13385, 0x784D};

using FileMap = std::map<std::string, SFakeFile>;

/// One decoded input: the files to put in place and the names to patch in.
struct SDriverCase {
    bool bDriver = true;
    std::vector<uint8_t> driver;
    uint32_t dwDriverAttributes = 0x20;
    /// 0 none, 1 a restorable copy, 2 another version, 3 the driver's bytes,
    /// 4 short, 5 a copy of another release that holds the restore checksum
    int nBackup = 0;
    bool bSpare = false;
    int nFaultCall = 0;  ///< the write's file call that fails, from 1; 0 for none
    std::string astrNames[4];
};

/// Where the PE CheckSum field lies by the PE format, written apart from
/// FindChecksumField: e_lfanew at 0x3C, the "PE\0\0" signature there, the
/// optional header's magic 24 bytes on (PE32 or PE32+), the field 64 bytes
/// into it. kNoField when any of it is missing or beyond the image.
size_t ReferenceChecksumField(const std::vector<uint8_t>& image) {
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return kNoField;
    const uint64_t qwPe = ReadLe32(&image[0x3C]);
    if (qwPe + 24 + 64 + 4 > image.size()) return kNoField;
    const uint8_t* pPe = &image[qwPe];
    if (pPe[0] != 'P' || pPe[1] != 'E' || pPe[2] != 0 || pPe[3] != 0) return kNoField;
    const uint16_t wMagic = ReadLe16(pPe + 24);
    if (wMagic != 0x10B && wMagic != 0x20B) return kNoField;
    return static_cast<size_t>(qwPe + 24 + 64);
}

/// The PE image checksum by its definition: 16-bit little-endian words (an
/// odd last byte a word of its own), the field's four bytes taken as zero,
/// summed with end-around carry, plus the length. Such a sum is the plain
/// total modulo 0xFFFF, taken in 1..0xFFFF (0 only when every word is zero).
uint32_t ReferenceChecksum(const std::vector<uint8_t>& image, size_t nField) {
    uint64_t qwTotal = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        const bool bInField = nField != kNoField && i >= nField && i - nField < 4;
        const uint64_t qwByte = bInField ? 0 : image[i];
        qwTotal += (i % 2 == 0) ? qwByte : qwByte << 8;
    }
    const uint32_t dwFolded = qwTotal == 0 ? 0 : static_cast<uint32_t>((qwTotal - 1) % 0xFFFF + 1);
    return dwFolded + static_cast<uint32_t>(image.size());
}

uint32_t StoredChecksumOf(const std::vector<uint8_t>& content) {
    return content.size() >= kChecksumFieldOffset + 4 ? ReadLe32(&content[kChecksumFieldOffset]) : 0;
}

std::string Hex(uint32_t dw) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%X", dw);
    return sz;
}

const char* const* DefaultNames() {
    static const char* const s_apszDefaults[4] = {PortPreset1, PortPreset2, PortPreset3, PortPreset4};
    return s_apszDefaults;
}

const std::vector<uint8_t>& BaseImage() {
    static const std::vector<uint8_t> s_image = MakeDriverImage();
    return s_image;
}

std::vector<uint8_t> ImageWithChecksum(uint32_t dwChecksum, uint32_t dwSeed) {
    SDriverImageOptions options;
    options.dwChecksumField = dwChecksum;
    options.dwSeed = dwSeed;
    return MakeDriverImage(options);
}

/// The other files a case can hold, made once: a backup copy that the
/// restore takes (the driver's own release, its section bytes those of the
/// base image), one of another version, and a spare copy.
const std::vector<uint8_t>& RestorableBackup() {
    static const std::vector<uint8_t> s_image =
        ImageWithChecksum(kRestoreChecksum, SDriverImageOptions().dwSeed);
    return s_image;
}
const std::vector<uint8_t>& OtherVersionBackup() {
    static const std::vector<uint8_t> s_image = ImageWithChecksum(0x7741, 9);
    return s_image;
}
/// Another release's unpatched file, holding the restore value: the copy
/// that must never be copied back.
const std::vector<uint8_t>& ForeignRestorableBackup() {
    static const std::vector<uint8_t> s_image = ImageWithChecksum(kRestoreChecksum, 2);
    return s_image;
}
const std::vector<uint8_t>& SpareCopy() {
    static const std::vector<uint8_t> s_image = ImageWithChecksum(0x9D5A, 5);
    return s_image;
}

/// The driver's bytes: the rest of the input as it stands, or the
/// well-formed image with a chosen checksum field, length and damage.
std::vector<uint8_t> DecodeDriver(CFuzzInput& input, bool bRaw, uint8_t bChecksum, uint8_t bSize) {
    if (bRaw) {
        const std::string strRest = input.Rest();
        return std::vector<uint8_t>(strRest.begin(), strRest.end());
    }
    std::vector<uint8_t> image = BaseImage();
    const uint32_t nChoice = bChecksum % 8;
    if (nChoice < 5) WriteLe32(&image[kChecksumFieldOffset], kKnownChecksums[nChoice]);
    if (nChoice == 5) WriteLe32(&image[kChecksumFieldOffset], kRestoreChecksum);
    // A size byte of 0xF0 to 0xFF makes the file 8 bytes shorter to 7 longer.
    if ((bSize & 0xF0) == 0xF0) image.resize(image.size() - 8 + (bSize & 0x0F), 0x5A);
    while (!input.AtEnd()) {
        const uint16_t wOffset = input.Word();
        const uint8_t bValue = input.Byte();
        image[wOffset % image.size()] = bValue;
    }
    if (nChoice == 7) WriteLe32(&image[kChecksumFieldOffset], ReferenceChecksum(image, kChecksumFieldOffset));
    return image;
}

/// A name from one byte: 0xE0 and above the default name of its port,
/// otherwise a length (0 to 23, so some overflow the 16-unit slot) and bytes.
std::string DecodeName(CFuzzInput& input, int nPort) {
    const uint8_t b = input.Byte();
    if (b >= 0xE0) return DefaultNames()[nPort];
    std::string strName;
    for (size_t i = 0; i < b % 24u; ++i) strName += static_cast<char>(input.Byte());
    return strName;
}

SDriverCase DecodeCase(CFuzzInput& input) {
    SDriverCase c;
    const uint8_t bFlags = input.Byte();
    const uint8_t bChecksum = input.Byte();
    const uint8_t bSize = input.Byte();
    c.dwDriverAttributes = 0x20 | (input.Byte() & kAttributesProtected);
    c.bDriver = (bFlags & 0x10) == 0;
    // 6 and 7 stand for 1 and 2, as they always have.
    const int nBackupBits = (bFlags >> 1) & 7;
    c.nBackup = nBackupBits <= 5 ? nBackupBits : nBackupBits - 5;
    c.bSpare = (bFlags & 0x20) != 0;
    if ((bFlags & 0x40) != 0) c.nFaultCall = input.Byte();
    for (int i = 0; i < 4; ++i) c.astrNames[i] = DecodeName(input, i);
    c.driver = DecodeDriver(input, (bFlags & 1) != 0, bChecksum, bSize);
    return c;
}

/// Installs the fake file system with the case's files and builds the paths;
/// puts the start-up state back when it goes.
class CDriverDirectory {
public:
    explicit CDriverDirectory(const SDriverCase& c) {
        ResetProcessState();
        SetDriverFileSystem(&m_fs);
        m_bPaths = BuildDriverPaths();
        if (!m_bPaths) return;
        if (c.bDriver) m_fs.PutFile(g_strDriverPath, c.driver, c.dwDriverAttributes);
        const uint32_t dwProtected = 0x20 | kAttributesProtected;
        if (c.nBackup == 1) m_fs.PutFile(g_strBackupPath, RestorableBackup(), dwProtected);
        if (c.nBackup == 2) m_fs.PutFile(g_strBackupPath, OtherVersionBackup(), dwProtected);
        if (c.nBackup == 3) m_fs.PutFile(g_strBackupPath, c.driver, dwProtected);
        if (c.nBackup == 4) m_fs.PutFile(g_strBackupPath, std::vector<uint8_t>(300, 0x11), dwProtected);
        if (c.nBackup == 5) m_fs.PutFile(g_strBackupPath, ForeignRestorableBackup(), dwProtected);
        if (c.bSpare) m_fs.PutFile(g_strSparePath, SpareCopy(), 0x20);
    }
    ~CDriverDirectory() {
        SetDriverFileSystem(nullptr);
        ResetProcessState();
    }
    CDriverDirectory(const CDriverDirectory&) = delete;
    CDriverDirectory& operator=(const CDriverDirectory&) = delete;

    bool PathsBuilt() const { return m_bPaths; }
    CFakeDriverFileSystem& Fs() { return m_fs; }
    const SFakeFile* Find(const std::string& strPath) const {
        return m_fs.HasFile(strPath) ? &m_fs.File(strPath) : nullptr;
    }

private:
    CFakeDriverFileSystem m_fs;
    bool m_bPaths = false;
};

/// Empty when the files after an operation are those before it, except
/// the one at strChanged (none when it is empty), which may be new.
std::string ChangedOnly(const FileMap& before, const FileMap& after, const std::string& strChanged,
                        const char* pszWhat) {
    for (const auto& entry : after) {
        if (entry.first == strChanged) continue;
        auto it = before.find(entry.first);
        if (it == before.end()) return std::string(pszWhat) + " left a new file " + Printable(entry.first);
        if (it->second != entry.second) return std::string(pszWhat) + " changed " + Printable(entry.first);
    }
    for (const auto& entry : before) {
        if (entry.first != strChanged && after.count(entry.first) == 0)
            return std::string(pszWhat) + " removed " + Printable(entry.first);
    }
    return "";
}

// ---- PE checksum ----

std::string CheckChecksum(const std::vector<uint8_t>& image) {
    const size_t nExpectedField = ReferenceChecksumField(image);
    size_t nField = kNoField;
    const bool bFound = FindChecksumField(image.data(), image.size(), nField);
    if (bFound != (nExpectedField != kNoField) || (bFound && nField != nExpectedField))
        return "FindChecksumField gives " + (bFound ? std::to_string(nField) : std::string("none")) +
               ", the PE format " +
               (nExpectedField != kNoField ? std::to_string(nExpectedField) : std::string("none"));
    const uint32_t dwExpected = ReferenceChecksum(image, nExpectedField);
    const uint32_t dwComputed = ComputeImageChecksum(image.data(), image.size());
    if (dwComputed != dwExpected)
        return "ComputeImageChecksum gives " + Hex(dwComputed) + ", the definition " + Hex(dwExpected);

    std::vector<uint8_t> updated = image;
    const bool bUpdated = UpdateImageChecksum(updated.data(), static_cast<uint32_t>(updated.size()));
    if (bUpdated != (nExpectedField == kChecksumFieldOffset))
        return std::string("UpdateImageChecksum ") + (bUpdated ? "stored" : "refused") +
               " with the field at " + std::to_string(nExpectedField);
    if (!bUpdated) return updated == image ? "" : "UpdateImageChecksum refused but changed the image";
    if (StoredChecksumOf(updated) != dwExpected)
        return "UpdateImageChecksum stored " + Hex(StoredChecksumOf(updated)) + ", the definition gives " +
               Hex(dwExpected);
    WriteLe32(&updated[kChecksumFieldOffset], ReadLe32(&image[kChecksumFieldOffset]));
    return updated == image ? "" : "UpdateImageChecksum changed bytes outside the field";
}

// ---- Version check ----

/// What the version check must do: its result, and the file that becomes
/// the backup copy with the attributes added to it (none when none does).
struct SVersionOutcome {
    int nResult = kDriverVersionUnknown;
    const SFakeFile* pSource = nullptr;
    uint32_t dwAdd = 0;
};

SVersionOutcome ExpectedVersionOutcome(CDriverDirectory& dir) {
    const SFakeFile* pDriver = dir.Find(g_strDriverPath);
    const SFakeFile* pSpare = dir.Find(g_strSparePath);
    bool bKnown = false;
    for (uint32_t dwKnown : kKnownChecksums)
        bKnown |= pDriver != nullptr && StoredChecksumOf(pDriver->content) == dwKnown;
    SVersionOutcome outcome;
    if (dir.Find(g_strBackupPath) != nullptr) {
        outcome.nResult = kDriverVersionBackupPresent;
    } else if (pDriver == nullptr) {
        outcome.nResult = kDriverVersionNoDriver;
    } else if (bKnown) {
        outcome = {kDriverVersionBackupPresent, pDriver, kAttributesProtected};
    } else if (pSpare != nullptr) {
        outcome = {kDriverVersionBackupPresent, pSpare, 0};
    }
    return outcome;
}

std::string CheckVersion(CDriverDirectory& dir) {
    const FileMap before = dir.Fs().Files();
    const SVersionOutcome expected = ExpectedVersionOutcome(dir);
    const SFakeFile source = expected.pSource != nullptr ? *expected.pSource : SFakeFile();

    const int nResult = CheckDriverVersion();
    if (nResult != expected.nResult)
        return "CheckDriverVersion gives " + std::to_string(nResult) + ", expected " +
               std::to_string(expected.nResult);
    const FileMap after = dir.Fs().Files();
    if (expected.pSource == nullptr) return ChangedOnly(before, after, "", "the version check");
    const SFakeFile* pBackup = dir.Find(g_strBackupPath);
    if (pBackup == nullptr || pBackup->content != source.content)
        return "the backup copy does not hold its source's bytes";
    if (pBackup->dwAttributes != (source.dwAttributes | expected.dwAdd))
        return "the backup copy's attributes are " + Hex(pBackup->dwAttributes) + ", expected " +
               Hex(source.dwAttributes | expected.dwAdd);
    return ChangedOnly(before, after, g_strBackupPath, "the version check");
}

// ---- Table read ----

/// A slot's name as the plain code page gives it: the units up to the first
/// zero, at most 16; no name when any unit is beyond ASCII.
std::string ReferenceSlotName(const std::vector<uint8_t>& image, size_t nSlot) {
    std::string strName;
    for (size_t i = 0; i < kNameSlotUnits; ++i) {
        const uint16_t wUnit = ReadLe16(&image[nSlot + 2 * i]);
        if (wUnit == 0) break;
        if (wUnit >= 0x80) return "";
        strName += static_cast<char>(wUnit);
    }
    return strName;
}

std::string CheckTableRead(CDriverDirectory& dir) {
    const FileMap before = dir.Fs().Files();
    const SFakeFile* pDriver = dir.Find(g_strDriverPath);
    const bool bExpected = pDriver != nullptr && pDriver->content.size() == kDriverFileSize;
    for (int i = 0; i < 4; ++i) SetPortAssignment(i, "as before " + std::to_string(i));

    const bool bRead = ReadDeviceNameTable();
    if (bRead != bExpected)
        return std::string("ReadDeviceNameTable ") + (bRead ? "read" : "refused") + " a file";
    for (size_t i = 0; i < 4; ++i) {
        const std::string strExpected =
            bRead ? ReferenceSlotName(pDriver->content, kNameTableOffset + kNameSlotBytes * i)
                  : "as before " + std::to_string(i);
        if (g_strPortAssignment[i] != strExpected)
            return "table read: name " + std::to_string(i) + " is " + Printable(g_strPortAssignment[i]) +
                   ", expected " + Printable(strExpected);
    }
    return ChangedOnly(before, dir.Fs().Files(), "", "the table read");
}

// ---- Patch ----

/// The driver as the patch must leave it: the names in both tables, each
/// byte one unit, then the stored checksum by the definition.
std::vector<uint8_t> ExpectedPatch(std::vector<uint8_t> image, const std::string (&astrNames)[4]) {
    for (size_t i = 0; i < 4; ++i) {
        for (size_t nTable : {kNameTableOffset, kNameTableCopyOffset}) {
            for (size_t u = 0; u < kNameSlotUnits; ++u) {
                const uint16_t wUnit =
                    u < astrNames[i].size() ? static_cast<unsigned char>(astrNames[i][u]) : 0;
                WriteLe16(&image[nTable + kNameSlotBytes * i + 2 * u], wUnit);
            }
        }
    }
    WriteLe32(&image[kChecksumFieldOffset], ReferenceChecksum(image, kChecksumFieldOffset));
    return image;
}

std::string CheckPatchedDriver(CDriverDirectory& dir, const FileMap& before,
                               const std::vector<uint8_t>& expected, uint32_t dwAttributes, bool bPatched,
                               const char* pszWhat) {
    const SFakeFile* pDriver = dir.Find(g_strDriverPath);
    if (pDriver == nullptr) return std::string(pszWhat) + " left no driver file";
    if (pDriver->content.size() != kDriverFileSize)
        return std::string(pszWhat) + " left " + std::to_string(pDriver->content.size()) + " bytes";
    if (pDriver->content != expected) return std::string(pszWhat) + " left other bytes than expected";
    // The restore puts the backup copy back as it is; a patch stores the true checksum.
    if (bPatched &&
        StoredChecksumOf(pDriver->content) != ReferenceChecksum(pDriver->content, kChecksumFieldOffset))
        return std::string(pszWhat) + " left a wrong stored checksum";
    if (pDriver->dwAttributes != dwAttributes)
        return std::string(pszWhat) + " left the driver's attributes " + Hex(pDriver->dwAttributes);
    return ChangedOnly(before, dir.Fs().Files(), g_strDriverPath, pszWhat);
}

/// Whether the backup copy belongs to another release than the driver file:
/// both driver-sized, and different somewhere outside the checksum field and
/// the two table copies.
bool IsForeignBackup(const SFakeFile* pDriver, const SFakeFile* pBackup) {
    if (pDriver == nullptr || pBackup == nullptr || pDriver->content.size() != kDriverFileSize) return false;
    if (pBackup->content.size() != kDriverFileSize) return true;
    const auto& a = pDriver->content;
    const auto& b = pBackup->content;
    const size_t nTableEnd = kNameTableCopyOffset + 4 * kNameSlotBytes;
    return !std::equal(a.begin(), a.begin() + kChecksumFieldOffset, b.begin()) ||
           !std::equal(a.begin() + kChecksumFieldOffset + 4, a.begin() + kNameTableOffset,
                       b.begin() + kChecksumFieldOffset + 4) ||
           !std::equal(a.begin() + nTableEnd, a.end(), b.begin() + nTableEnd);
}

/// After a write in which one file call failed. The driver file never holds
/// a foreign backup copy's bytes; success means it holds the restore (only
/// where one may be made) or the patch; a refusal leaves it as it was. The
/// backup copy and every other file stay, but a temporary file of ours that
/// could not be removed.
std::string CheckFaultedWrite(CDriverDirectory& dir, const FileMap& before, const SDriverCase& c,
                              bool bWritten, bool bForeign, bool bRestore, bool bPatchable) {
    const auto itDriver = before.find(g_strDriverPath);
    const auto itBackup = before.find(g_strBackupPath);
    const SFakeFile* pAfter = dir.Find(g_strDriverPath);
    if (bForeign && pAfter != nullptr && pAfter->content == itBackup->second.content)
        return "a failed call let the write copy back a backup copy that is not the original";
    if (bWritten) {
        const bool bRestored = bRestore && pAfter != nullptr && pAfter->content == itBackup->second.content;
        const bool bPatched = bPatchable && pAfter != nullptr &&
                              pAfter->content == ExpectedPatch(itDriver->second.content, c.astrNames);
        if (!bRestored && !bPatched)
            return "success after a failed call, but the driver file holds neither the restore nor the patch";
    } else if ((pAfter != nullptr) != (itDriver != before.end()) ||
               (pAfter != nullptr && pAfter->content != itDriver->second.content)) {
        return "a refused write changed the driver file";
    }
    const FileMap after = dir.Fs().Files();
    for (const auto& entry : after) {
        if (entry.first == g_strDriverPath) continue;
        const auto it = before.find(entry.first);
        if (it != before.end() && it->second == entry.second) continue;
        const std::string& strPath = entry.first;
        const std::string strSuffix = kTemporarySuffix;
        const bool bOurTemporary =
            it == before.end() && strPath.size() > strSuffix.size() &&
            strPath.compare(strPath.size() - strSuffix.size(), strSuffix.size(), strSuffix) == 0;
        if (!bOurTemporary) return "a faulted write changed or left " + Printable(strPath);
    }
    for (const auto& entry : before) {
        if (after.count(entry.first) == 0) return "a faulted write removed " + Printable(entry.first);
    }
    return "";
}

std::string CheckPatch(CDriverDirectory& dir, const SDriverCase& c) {
    const FileMap before = dir.Fs().Files();
    const SFakeFile* pDriver = dir.Find(g_strDriverPath);
    const SFakeFile* pBackup = dir.Find(g_strBackupPath);
    bool bFits = true;
    bool bDefaults = true;
    for (int i = 0; i < 4; ++i) {
        SetPortAssignment(i, c.astrNames[i]);
        bFits &= c.astrNames[i].size() <= kNameSlotUnits;
        bDefaults &= c.astrNames[i] == DefaultNames()[i];
    }
    const bool bWholeBackup = pBackup != nullptr && pBackup->content.size() == kDriverFileSize;
    const bool bWholeDriver = pDriver != nullptr && pDriver->content.size() == kDriverFileSize;
    // Only a backup copy found to be the driver's original is copied back:
    // one of another release never, nor one beside a driver file that
    // cannot be compared with it.
    const bool bForeign = IsForeignBackup(pDriver, pBackup);
    const bool bRestore = bFits && bDefaults && bWholeBackup && bWholeDriver &&
                          StoredChecksumOf(pBackup->content) == kRestoreChecksum && !bForeign;
    const bool bPatchable = bFits && bWholeBackup && bWholeDriver &&
                            ReferenceChecksumField(pDriver->content) == kChecksumFieldOffset;
    const bool bPatch = !bRestore && bPatchable;
    const SFakeFile backup = pBackup != nullptr ? *pBackup : SFakeFile();
    const SFakeFile driver = pDriver != nullptr ? *pDriver : SFakeFile();

    CFaultingFileSystem faulting(dir.Fs());
    faulting.Arm(c.nFaultCall > 0 ? CFaultingFileSystem::EMode::FailOne : CFaultingFileSystem::EMode::Off,
                 c.nFaultCall);
    SetDriverFileSystem(&faulting);
    const bool bWritten = WriteDeviceNameTable();
    SetDriverFileSystem(&dir.Fs());
    if (faulting.FaultReached())
        return CheckFaultedWrite(dir, before, c, bWritten, bForeign, bRestore, bPatchable);
    if (bWritten != (bRestore || bPatch))
        return std::string("WriteDeviceNameTable ") + (bWritten ? "succeeded" : "refused") +
               " against the rule";
    if (!bWritten) return ChangedOnly(before, dir.Fs().Files(), "", "a refused patch");
    if (bRestore)
        return CheckPatchedDriver(dir, before, backup.content, backup.dwAttributes & ~kAttributesProtected,
                                  false, "the restore");
    return CheckPatchedDriver(dir, before, ExpectedPatch(driver.content, c.astrNames),
                              driver.dwAttributes & ~kAttributesProtected, true, "the patch");
}

/// The system's image checksum function, as the system names it, computed
/// by our own code: builds without Windows have no system libraries.
class CChecksumSetup {
public:
    CChecksumSetup() { SetSystemLibraries(&m_library); }
    ~CChecksumSetup() { SetSystemLibraries(nullptr); }
    CChecksumSetup(const CChecksumSetup&) = delete;
    CChecksumSetup& operator=(const CChecksumSetup&) = delete;

private:
    CFakeChecksumLibrary m_library;
};

}  // namespace

std::string CheckDriverImage(const uint8_t* pData, size_t cbData) {
    CFuzzInput input(pData, cbData);
    const SDriverCase c = DecodeCase(input);
    CChecksumSetup checksum;

    std::string strFailed = CheckChecksum(c.driver);
    if (!strFailed.empty()) return strFailed;

    CDriverDirectory dir(c);
    if (!dir.PathsBuilt()) return "the driver paths cannot be built";
    for (auto check : {&CheckVersion, &CheckTableRead}) {
        strFailed = check(dir);
        if (!strFailed.empty()) return strFailed;
    }
    return CheckPatch(dir, c);
}

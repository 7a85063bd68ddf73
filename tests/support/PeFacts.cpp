/*
 * Reads a PE file held in a byte vector into SPeFacts: its header fields, its imported and
 * delay-loaded DLLs with their function names or ordinals, and its resource data grouped by
 * numeric type. CPeReader gives bounds-checked little-endian reads and maps RVAs to file offsets
 * through the section table that ReadPeFacts loads before it follows any directory. A read past
 * the end of the file, an RVA in no section or a resource tree that is too deep throws
 * std::out_of_range. ReadPeFacts catches it in one place and returns false with a message.
 */
#include "tests/support/PeFacts.h"

#include <stdexcept>

namespace {

// One section's mapping: where it sits in memory (RVA and virtual size) and where its data sits in
// the file (raw offset and size).
struct SSection {
    uint32_t dwVirtualAddress;
    uint32_t dwVirtualSize;
    uint32_t dwRawOffset;
    uint32_t dwRawSize;
};

// Bounds-checked little-endian reads; a read outside the file throws, which
// ReadPeFacts turns into its error.
class CPeReader {
public:
    explicit CPeReader(const std::vector<uint8_t>& file) : m_file(file) {}

    uint8_t Byte(size_t offset) const { return m_file.at(offset); }
    // Little-endian, with the lower offset as the low byte; bytes 4D 5A read as 0x5A4D.
    uint16_t U16(size_t offset) const { return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8); }
    uint32_t U32(size_t offset) const { return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16; }
    uint64_t U64(size_t offset) const { return U32(offset) | static_cast<uint64_t>(U32(offset + 4)) << 32; }

    size_t RvaToOffset(uint32_t dwRva) const {
        for (const SSection& s : m_arSections) {
            // The first section whose span covers the RVA wins, and the span is the larger of the
            // two sizes. For example, a section at RVA 0x1000 with raw offset 0x400 maps RVA
            // 0x1010 to file offset 0x410.
            const uint32_t dwSpan = s.dwVirtualSize > s.dwRawSize ? s.dwVirtualSize : s.dwRawSize;
            if (dwRva >= s.dwVirtualAddress && dwRva - s.dwVirtualAddress < dwSpan) {
                return s.dwRawOffset + (dwRva - s.dwVirtualAddress);
            }
        }
        throw std::out_of_range("RVA outside every section");
    }

    std::string CString(size_t offset) const {
        std::string str;
        // Collects bytes up to a zero; a string without one runs into the end of the file, and
        // Byte throws there.
        for (uint8_t c; (c = Byte(offset)) != 0; ++offset) str += static_cast<char>(c);
        return str;
    }

    std::string Bytes(size_t offset, size_t count) const {
        // The test is written as count > size - offset so that offset + count cannot overflow.
        if (offset > m_file.size() || count > m_file.size() - offset)
            throw std::out_of_range("data outside file");
        return std::string(m_file.begin() + offset, m_file.begin() + offset + count);
    }

    void AddSection(const SSection& s) { m_arSections.push_back(s); }

private:
    const std::vector<uint8_t>& m_file;
    std::vector<SSection> m_arSections;
};

constexpr uint32_t kSubdirectoryBit = 0x80000000u;

// Walks one level of the resource tree and collects the data entries below it.
void CollectResources(const CPeReader& pe, size_t rootOffset, uint32_t dwDirOffset, int nDepth,
                      std::vector<std::string>& arData) {
    // ReadPeFacts starts the walk at depth 1, so this limit ends with an error a directory offset
    // that leads back into the tree instead of recursing without end.
    if (nDepth > 3) throw std::out_of_range("resource tree too deep");
    const size_t dir = rootOffset + dwDirOffset;
    // Named and ID entry counts sit at +12 and +14; 8-byte entries follow the 16-byte header, each
    // with its target at +4.
    const unsigned nEntries = pe.U16(dir + 12) + pe.U16(dir + 14);
    for (unsigned i = 0; i < nEntries; ++i) {
        const uint32_t dwTarget = pe.U32(dir + 16 + 8 * i + 4);
        // Both kinds of target are offsets from the resource root, not RVAs. A data entry starts
        // with the data's RVA and then its size.
        if (dwTarget & kSubdirectoryBit) {
            CollectResources(pe, rootOffset, dwTarget & ~kSubdirectoryBit, nDepth + 1, arData);
        } else {
            const size_t entry = rootOffset + dwTarget;
            arData.push_back(pe.Bytes(pe.RvaToOffset(pe.U32(entry)), pe.U32(entry + 4)));
        }
    }
}

// Reads the name table of one import descriptor: one thunk per function, the
// top bit set for an import by ordinal, else the RVA of a hint and a name.
void CollectImportedFunctions(const CPeReader& pe, bool bPe32Plus, size_t tableOffset, SImportedDll& dll) {
    const size_t cbThunk = bPe32Plus ? 8 : 4;
    for (size_t t = tableOffset;; t += cbThunk) {
        const uint64_t qwThunk = bPe32Plus ? pe.U64(t) : pe.U32(t);
        // A zero thunk ends the table.
        if (qwThunk == 0) break;
        const uint64_t qwOrdinalFlag = bPe32Plus ? 0x8000000000000000ull : 0x80000000ull;
        if (qwThunk & qwOrdinalFlag) {
            // An ordinal import keeps only the low 16 bits.
            dll.arOrdinals.push_back(static_cast<uint16_t>(qwThunk & 0xFFFF));
        } else {
            // The name comes after a 2-byte hint.
            dll.arNames.push_back(pe.CString(pe.RvaToOffset(static_cast<uint32_t>(qwThunk)) + 2));
        }
    }
}

}  // namespace

bool ReadPeFacts(const std::vector<uint8_t>& file, SPeFacts& facts, std::string& strError) {
    // Each call starts from a default SPeFacts; fields set before an error stay set when it
    // returns false.
    facts = SPeFacts();
    try {
        CPeReader pe(file);
        if (pe.U16(0) != 0x5A4D) {
            strError = "no MZ signature";
            return false;
        }
        // The PE header's offset is stored at 0x3C.
        const size_t peHeader = pe.U32(0x3C);
        if (pe.U32(peHeader) != 0x00004550) {
            strError = "no PE signature";
            return false;
        }
        facts.wMachine = pe.U16(peHeader + 4);
        const unsigned nSections = pe.U16(peHeader + 6);
        const size_t optional = peHeader + 24;
        // The section table follows the optional header, whose size is stored at peHeader + 20.
        const size_t sections = optional + pe.U16(peHeader + 20);
        const uint16_t wMagic = pe.U16(optional);
        if (wMagic != 0x010B && wMagic != 0x020B) {
            strError = "unknown optional header magic";
            return false;
        }
        facts.bPe32Plus = wMagic == 0x020B;
        facts.wMajorSubsystemVersion = pe.U16(optional + 48);
        facts.wMinorSubsystemVersion = pe.U16(optional + 50);
        facts.wSubsystem = pe.U16(optional + 68);
        // The image base is used only to turn old-style delay-import addresses into RVAs.
        const uint64_t qwImageBase = facts.bPe32Plus ? pe.U64(optional + 24) : pe.U32(optional + 28);
        facts.wDllCharacteristics = pe.U16(optional + 70);
        // The data directories start at 112 in PE32+ and at 96 in PE32, right after their count.
        const size_t directories = optional + (facts.bPe32Plus ? 112 : 96);
        const uint32_t nDirectories = pe.U32(directories - 4);

        // The sections must be loaded before any RvaToOffset call below, or every mapping throws.
        for (unsigned i = 0; i < nSections; ++i) {
            const size_t s = sections + 40 * i;
            pe.AddSection({pe.U32(s + 12), pe.U32(s + 8), pe.U32(s + 20), pe.U32(s + 16)});
        }
        // An index at or past the declared count reads as 0, which the callers take to mean the
        // directory is absent.
        auto directory = [&](uint32_t index) {
            return index < nDirectories ? pe.U32(directories + 8 * index) : 0;
        };

        if (uint32_t dwImports = directory(1)) {
            // Import descriptors are 20 bytes long, and the list ends at one whose name and both
            // tables are zero.
            for (size_t d = pe.RvaToOffset(dwImports);; d += 20) {
                const uint32_t dwNameTable = pe.U32(d);
                const uint32_t dwName = pe.U32(d + 12);
                const uint32_t dwAddressTable = pe.U32(d + 16);
                if (dwName == 0 && dwNameTable == 0 && dwAddressTable == 0) break;
                SImportedDll dll;
                dll.strDll = pe.CString(pe.RvaToOffset(dwName));
                // Some linkers leave the name table out; the address table
                // holds the same thunks until the loader binds it.
                const uint32_t dwTable = dwNameTable != 0 ? dwNameTable : dwAddressTable;
                if (dwTable != 0) CollectImportedFunctions(pe, facts.bPe32Plus, pe.RvaToOffset(dwTable), dll);
                facts.arImports.push_back(dll);
            }
        }
        if (uint32_t dwDelayImports = directory(13)) {
            // Delay-import descriptors are 32 bytes long, and the list ends at a zero name.
            for (size_t d = pe.RvaToOffset(dwDelayImports);; d += 32) {
                const uint32_t dwName = pe.U32(d + 4);
                if (dwName == 0) break;
                // Attribute bit 0 clear: an old-style descriptor whose
                // fields are addresses, not RVAs.
                const uint32_t dwBias = (pe.U32(d) & 1) ? 0 : static_cast<uint32_t>(qwImageBase);
                SImportedDll dll;
                dll.bDelayLoaded = true;
                dll.strDll = pe.CString(pe.RvaToOffset(dwName - dwBias));
                if (const uint32_t dwNameTable = pe.U32(d + 16)) {
                    CollectImportedFunctions(pe, facts.bPe32Plus, pe.RvaToOffset(dwNameTable - dwBias), dll);
                }
                facts.arImports.push_back(dll);
            }
        }
        if (uint32_t dwResources = directory(2)) {
            const size_t root = pe.RvaToOffset(dwResources);
            const unsigned nNamed = pe.U16(root + 12);
            const unsigned nTypes = nNamed + pe.U16(root + 14);
            // The loop starts past the named entries, so only types with numeric IDs are read. A
            // type whose entry points straight at data still gets an empty list from the map
            // lookup.
            for (unsigned i = nNamed; i < nTypes; ++i) {
                const uint32_t dwType = pe.U32(root + 16 + 8 * i);
                const uint32_t dwTarget = pe.U32(root + 16 + 8 * i + 4);
                std::vector<std::string>& arData = facts.mapResources[dwType];
                if (dwTarget & kSubdirectoryBit) {
                    CollectResources(pe, root, dwTarget & ~kSubdirectoryBit, 1, arData);
                }
            }
        }
    } catch (const std::out_of_range& e) {
        // Every bounds failure, including those thrown by vector::at, ends here with its reason
        // appended.
        strError = std::string("structure outside the file: ") + e.what();
        return false;
    }
    return true;
}

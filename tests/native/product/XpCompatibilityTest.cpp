// Whether the product starts on Windows XP SP3: every import must be one that
// XP's DLL exports, and the subsystem version must be 5.1 or lower. The
// checker is tried first on small images made here, each with one fault, so
// that a clean result on the product means something.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/PeFacts.h"
#include "tests/support/XpExports.h"

namespace {

using ::testing::ElementsAreArray;

std::string SourceDir() {
    const char* psz = std::getenv("LINTRA_SOURCE_DIR");
    return psz != nullptr ? psz : ".";
}

// ---- A tiny PE image with chosen imports and manifest ----------------------

struct SImageLayout {
    // False builds a PE32 image for i386, true a PE32+ image for AMD64; this also sets the thunk
    // width to 4 or 8 bytes.
    bool bPe32Plus = false;
    // Written as the optional header's subsystem version; the default 4.0 passes the check, as the
    // XpImportsOnly case shows.
    uint16_t wMajorSubsystem = 4;
    uint16_t wMinorSubsystem = 0;
    std::vector<SImportedDll> arImports;  ///< plain and delay-loaded, in order
    std::string strManifest;              ///< none when empty
};

// Lays out a minimal PE image: headers in the first 0x200 bytes, then one section at RVA 0x1000
// that holds the import, delay-import and resource tables the layout asks for. The layout is held
// by reference, so it must outlive the builder.
class CImageBuilder {
public:
    explicit CImageBuilder(const SImageLayout& layout) : m_layout(layout) {}

    // Fills the DOS header, PE signature, file header, optional header and one section header, all
    // little-endian, then appends the section bytes at file offset 0x200, where its header says
    // they start.
    std::vector<uint8_t> Build() {
        const bool b64 = m_layout.bPe32Plus;
        // Size of the optional header with all 16 data directories: 96 or 112 bytes of fields plus
        // 16 × 8 bytes of directories.
        const size_t cbOptional = b64 ? 240 : 224;
        std::vector<uint8_t> image(kRawOffset, 0);
        Put16(image, 0, 0x5A4D);
        Put32(image, 0x3C, 0x40);
        Put32(image, 0x40, 0x00004550);
        Put16(image, 0x44, b64 ? 0x8664 : 0x014C);
        Put16(image, 0x46, 1);  // one section
        Put16(image, 0x54, static_cast<uint16_t>(cbOptional));
        // The optional header follows the 4-byte signature and the 20-byte file header: 0x40 + 4 +
        // 20 = 0x58.
        const size_t optional = 0x58;
        Put16(image, optional, b64 ? 0x020B : 0x010B);
        // Offsets 48 and 50 hold the major and minor subsystem version in both PE32 and PE32+;
        // offset 68 holds the subsystem, where 2 is the Windows GUI subsystem.
        Put16(image, optional + 48, m_layout.wMajorSubsystem);
        Put16(image, optional + 50, m_layout.wMinorSubsystem);
        Put16(image, optional + 68, 2);
        const size_t directories = optional + (b64 ? 112 : 96);
        // NumberOfRvaAndSizes sits just before the directories; all 16 are declared.
        Put32(image, directories - 4, 16);

        // Must run first: it fills m_section and the three table RVAs written just below.
        BuildSection();
        // Directory entries are 8 bytes; indexes 1, 2 and 13 are import, resource and
        // delay-import. Only the RVA is written, and a zero RVA leaves the directory absent.
        if (m_dwImports) Put32(image, directories + 8 * 1, m_dwImports);
        if (m_dwResources) Put32(image, directories + 8 * 2, m_dwResources);
        if (m_dwDelayImports) Put32(image, directories + 8 * 13, m_dwDelayImports);

        // Virtual and raw sizes are equal, so RVA r lies at file offset r − 0x1000 + 0x200.
        const size_t section = optional + cbOptional;
        const char szName[8] = ".data";
        std::copy(szName, szName + 8, image.begin() + static_cast<long>(section));
        Put32(image, section + 8, static_cast<uint32_t>(m_section.size()));
        Put32(image, section + 12, kSectionRva);
        Put32(image, section + 16, static_cast<uint32_t>(m_section.size()));
        Put32(image, section + 20, kRawOffset);
        image.insert(image.end(), m_section.begin(), m_section.end());
        return image;
    }

private:
    static constexpr uint32_t kSectionRva = 0x1000;
    static constexpr uint32_t kRawOffset = 0x200;

    static void Put16(std::vector<uint8_t>& v, size_t at, uint16_t w) {
        v[at] = static_cast<uint8_t>(w);
        v[at + 1] = static_cast<uint8_t>(w >> 8);
    }
    static void Put32(std::vector<uint8_t>& v, size_t at, uint32_t dw) {
        Put16(v, at, static_cast<uint16_t>(dw));
        Put16(v, at + 2, static_cast<uint16_t>(dw >> 16));
    }
    // Reserves cb zero bytes in the section, 8-aligned; returns their RVA.
    uint32_t Reserve(size_t cb) {
        // Rounds the end up to a multiple of 8 first, e.g. 13 becomes 16, so each table starts
        // 8-aligned; resize zero-fills both the padding and the reserved bytes.
        m_section.resize((m_section.size() + 7) & ~size_t{7});
        const size_t at = m_section.size();
        m_section.resize(at + cb);
        return kSectionRva + static_cast<uint32_t>(at);
    }
    uint32_t AddText(const std::string& str) {
        // The extra byte is the terminating NUL, already zero from Reserve.
        const uint32_t dwRva = Reserve(str.size() + 1);
        std::copy(str.begin(), str.end(), m_section.begin() + static_cast<long>(dwRva - kSectionRva));
        return dwRva;
    }
    void PutAt(uint32_t dwRva, uint32_t dw) { Put32(m_section, dwRva - kSectionRva, dw); }

    // A name table: one thunk per function, then a zero thunk.
    uint32_t AddThunks(const SImportedDll& dll) {
        // Name thunks first, then ordinal thunks; the extra slot is the ending zero thunk, left
        // zero by Reserve.
        const size_t cbThunk = m_layout.bPe32Plus ? 8 : 4;
        const uint32_t dwTable = Reserve(cbThunk * (dll.arNames.size() + dll.arOrdinals.size() + 1));
        uint32_t dwAt = dwTable;
        for (const std::string& strName : dll.arNames) {
            // The RVA of a hint/name entry: a 2-byte hint of 0, then the NUL-terminated name.
            PutAt(dwAt, AddText(std::string(2, '\0') + strName));  // hint 0, then the name
            dwAt += static_cast<uint32_t>(cbThunk);
        }
        for (uint16_t wOrdinal : dll.arOrdinals) {
            // The by-ordinal flag is the thunk's top bit: bit 31 in PE32 (ordinal 176 gives
            // 0x800000B0), bit 63 in PE32+, which is bit 31 of the upper half.
            if (m_layout.bPe32Plus) {
                PutAt(dwAt, wOrdinal);
                PutAt(dwAt + 4, 0x80000000u);
            } else {
                PutAt(dwAt, 0x80000000u | wOrdinal);
            }
            dwAt += static_cast<uint32_t>(cbThunk);
        }
        return dwTable;
    }

    void BuildSection() {
        // Splits by bDelayLoaded while keeping the order within each kind.
        std::vector<const SImportedDll*> plain, delayed;
        for (const SImportedDll& dll : m_layout.arImports)
            (dll.bDelayLoaded ? delayed : plain).push_back(&dll);
        if (!plain.empty()) {
            // 20-byte import descriptors, one per DLL plus an all-zero one that ends the array.
            m_dwImports = Reserve(20 * (plain.size() + 1));
            for (size_t i = 0; i < plain.size(); ++i) {
                const uint32_t dwName = AddText(plain[i]->strDll);
                const uint32_t dwThunks = AddThunks(*plain[i]);
                // Offsets +0 and +16 are the lookup and address tables, both pointing at the same
                // thunks here; +12 is the DLL name.
                PutAt(m_dwImports + 20 * static_cast<uint32_t>(i), dwThunks);
                PutAt(m_dwImports + 20 * static_cast<uint32_t>(i) + 12, dwName);
                PutAt(m_dwImports + 20 * static_cast<uint32_t>(i) + 16, dwThunks);
            }
        }
        if (!delayed.empty()) {
            // 32-byte delay-load descriptors, again ending in a zero one; attributes 1 marks RVAs,
            // +4 is the name, +16 the name table.
            m_dwDelayImports = Reserve(32 * (delayed.size() + 1));
            for (size_t i = 0; i < delayed.size(); ++i) {
                const uint32_t d = m_dwDelayImports + 32 * static_cast<uint32_t>(i);
                PutAt(d, 1);  // RVAs
                PutAt(d + 4, AddText(delayed[i]->strDll));
                PutAt(d + 16, AddThunks(*delayed[i]));
            }
        }
        if (!m_layout.strManifest.empty()) {
            // Type 24, name 1, language 1033: three directories of one entry each.
            m_dwResources = Reserve(3 * 24 + 16);
            const uint32_t dwData = AddText(m_layout.strManifest);
            const uint32_t adwIds[3] = {kResourceTypeManifest, 1, 1033};
            for (uint32_t level = 0; level < 3; ++level) {
                const uint32_t dir = m_dwResources + 24 * level;
                // NumberOfNamedEntries in the low half and NumberOfIdEntries in the high half of
                // this 32-bit write.
                PutAt(dir + 12, 1u << 16);  // no named entries, one with an id
                PutAt(dir + 16, adwIds[level]);
                // The high bit marks a subdirectory; offsets count from the resource root, so
                // level 0 points to 24, level 1 to 48, level 2 to the data entry at 72.
                PutAt(dir + 20, level < 2 ? (0x80000000u | 24 * (level + 1)) : 72);
            }
            // The manifest's RVA and its size without the NUL that AddText adds.
            PutAt(m_dwResources + 72, dwData);
            PutAt(m_dwResources + 76, static_cast<uint32_t>(m_layout.strManifest.size()));
        }
    }

    const SImageLayout& m_layout;
    std::vector<uint8_t> m_section;
    // Zero when the layout has no table of that kind; Build writes only non-zero ones into the
    // directories.
    uint32_t m_dwImports = 0;
    uint32_t m_dwDelayImports = 0;
    uint32_t m_dwResources = 0;
};

// Asks for common controls 6.0; with it, the CommonControls6 case expects GetWindowSubclass to
// pass and DPA_Create to fail, the reverse of CommonControls582.
const char kCommonControls6[] =
    "<assembly><dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
    "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\"/>"
    "</dependentAssembly></dependency></assembly>";

SImportedDll Dll(const char* pszDll, std::vector<std::string> arNames, std::vector<uint16_t> arOrdinals = {},
                 bool bDelayLoaded = false) {
    SImportedDll dll;
    dll.strDll = pszDll;
    dll.arNames = std::move(arNames);
    dll.arOrdinals = std::move(arOrdinals);
    dll.bDelayLoaded = bDelayLoaded;
    return dll;
}

class CXpCompatibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        // A fatal failure here skips the test body when the export lists under tests/data/xp
        // cannot be loaded; strError says why.
        ASSERT_TRUE(m_exports.Load(SourceDir() + "/tests/data/xp", strError)) << strError;
    }
    CXpExports m_exports;
};

// ---- The checker on images with one fault each ---------------------------

struct SCheckCase {
    const char* pszName;
    SImageLayout layout;
    // The exact list the checker must return, in order; empty for an accepted image.
    std::vector<std::string> arExpected;
};

std::vector<SCheckCase> CheckCases() {
    // Accepted as it is (first case); each further case copies it and adds a fault.
    SImageLayout base;
    base.arImports = {Dll("KERNEL32.dll", {"CloseHandle", "GetTickCount"}),
                      Dll("USER32.dll", {"MessageBoxA"})};
    std::vector<SCheckCase> cases;
    cases.push_back({"XpImportsOnly", base, {}});

    SImageLayout tick = base;
    tick.arImports[0].arNames.push_back("GetTickCount64");
    cases.push_back({"VistaFunction", tick, {"KERNEL32.dll!GetTickCount64"}});

    SImageLayout tick64 = tick;
    tick64.bPe32Plus = true;
    cases.push_back({"VistaFunctionPe32Plus", tick64, {"KERNEL32.dll!GetTickCount64"}});

    SImageLayout ordinal = base;
    // Only the ordinal import is reported; the SHLWAPI function imported by name passes.
    ordinal.arImports.push_back(Dll("SHLWAPI.dll", {"PathFileExistsA"}, {176}));
    cases.push_back({"ByOrdinal", ordinal, {"SHLWAPI.dll!#176 (imported by ordinal)"}});

    SImageLayout unknown = base;
    unknown.arImports.push_back(Dll("libwinpthread-1.dll", {"pthread_mutex_lock"}));
    // A DLL without an export list is reported once as a whole, not per function.
    cases.push_back({"DllWithoutList", unknown, {"libwinpthread-1.dll (no XP SP3 export list)"}});

    SImageLayout delayed = base;
    delayed.arImports.push_back(Dll("KERNEL32.dll", {"InitOnceExecuteOnce"}, {}, true));
    // A second, delay-loaded KERNEL32 entry: delay-loaded imports are checked like plain ones.
    cases.push_back({"DelayLoadedVistaFunction", delayed, {"KERNEL32.dll!InitOnceExecuteOnce"}});

    SImageLayout vista = base;
    vista.wMajorSubsystem = 6;
    cases.push_back({"SubsystemVersion6", vista, {"subsystem version 6.0 (XP SP3 starts 5.1 at most)"}});

    SImageLayout xp = base;
    xp.wMajorSubsystem = 5;
    xp.wMinorSubsystem = 1;
    // 5.1 is the highest accepted subsystem version.
    cases.push_back({"SubsystemVersion51", xp, {}});

    // GetWindowSubclass is in XP's common controls 6.0 only; DPA_Create in 5.82 only.
    SImageLayout controls582 = base;
    controls582.arImports.push_back(Dll("COMCTL32.dll", {"InitCommonControlsEx", "GetWindowSubclass"}));
    cases.push_back({"CommonControls582", controls582, {"COMCTL32.dll!GetWindowSubclass"}});

    SImageLayout controls6 = base;
    controls6.strManifest = kCommonControls6;
    controls6.arImports.push_back(
        Dll("COMCTL32.dll", {"InitCommonControlsEx", "GetWindowSubclass", "DPA_Create"}));
    cases.push_back({"CommonControls6", controls6, {"COMCTL32.dll!DPA_Create"}});

    SImageLayout several = tick;
    several.arImports[1].arNames.push_back("GetDpiForWindow");
    several.wMajorSubsystem = 6;
    several.wMinorSubsystem = 2;
    // Faults come in import order, KERNEL32 before USER32, with the subsystem version last;
    // ElementsAreArray checks that order.
    cases.push_back({"EveryFaultNamed",
                     several,
                     {"KERNEL32.dll!GetTickCount64", "USER32.dll!GetDpiForWindow",
                      "subsystem version 6.2 (XP SP3 starts 5.1 at most)"}});
    return cases;
}

TEST_F(CXpCompatibilityTest, NamesEveryFaultOfAnImage) {
    for (const SCheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.pszName);
        const std::vector<uint8_t> image = CImageBuilder(c.layout).Build();
        SPeFacts facts;
        std::string strError;
        ASSERT_TRUE(ReadPeFacts(image, facts, strError)) << strError;
        EXPECT_THAT(FindXpIncompatibilities(facts, m_exports), ElementsAreArray(c.arExpected));
    }
}

// Checks builder and reader against each other in both widths: names, ordinals and the delay-load
// flag come back as built.
TEST_F(CXpCompatibilityTest, ReadsTheImportsBackAsBuilt) {
    SImageLayout layout;
    layout.arImports = {Dll("KERNEL32.dll", {"CloseHandle"}, {7}),
                        Dll("imagehlp.dll", {"CheckSumMappedFile"}, {}, true)};
    for (bool b64 : {false, true}) {
        SCOPED_TRACE(b64 ? "PE32+" : "PE32");
        layout.bPe32Plus = b64;
        SPeFacts facts;
        std::string strError;
        ASSERT_TRUE(ReadPeFacts(CImageBuilder(layout).Build(), facts, strError)) << strError;
        ASSERT_EQ(facts.arImports.size(), 2u);
        EXPECT_EQ(facts.arImports[0].strDll, "KERNEL32.dll");
        EXPECT_THAT(facts.arImports[0].arNames, ElementsAreArray({"CloseHandle"}));
        EXPECT_THAT(facts.arImports[0].arOrdinals, ElementsAreArray({7}));
        EXPECT_FALSE(facts.arImports[0].bDelayLoaded);
        EXPECT_EQ(facts.arImports[1].strDll, "imagehlp.dll");
        EXPECT_TRUE(facts.arImports[1].bDelayLoaded);
        EXPECT_THAT(facts.arImports[1].arNames, ElementsAreArray({"CheckSumMappedFile"}));
    }
}

// A damaged image is an error, never a crash and never a clean result.
TEST_F(CXpCompatibilityTest, TruncatedImageIsAnError) {
    // A Vista function among plain imports, so the whole image fails the check.
    SImageLayout layout;
    layout.arImports = {Dll("KERNEL32.dll", {"CloseHandle", "GetTickCount64"})};
    const std::vector<uint8_t> image = CImageBuilder(layout).Build();
    // Every prefix from empty to one byte short must be rejected by ReadPeFacts or still show a
    // fault.
    for (size_t cb = 0; cb < image.size(); ++cb) {
        const std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(cb));
        SPeFacts facts;
        std::string strError;
        if (ReadPeFacts(cut, facts, strError)) {
            // Only a cut inside the last name can still parse, and then as a
            // different name: never as an image without the Vista import.
            EXPECT_FALSE(FindXpIncompatibilities(facts, m_exports).empty()) << "cut at " << cb;
        }
    }
}

// ---- The product itself -------------------------------------------------

TEST_F(CXpCompatibilityTest, ProductStartsOnXpSp3) {
    const std::string strPath = SourceDir() + "/dist/LintraConfig.exe";
    std::ifstream file(strPath, std::ios::binary);
    ASSERT_TRUE(file) << strPath << " is missing (make build-mingw)";
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    SPeFacts facts;
    std::string strError;
    ASSERT_TRUE(ReadPeFacts(image, facts, strError)) << strPath << ": " << strError;
    // The product must be a 32-bit i386 image.
    EXPECT_EQ(facts.wMachine, kMachineI386);
    EXPECT_TRUE(AsksForCommonControls6(facts)) << "the manifest no longer asks for common controls 6.0";
    // Counts names and ordinals over all DLLs, so an unread import list cannot pass the check
    // below as clean.
    size_t nFunctions = 0;
    for (const SImportedDll& dll : facts.arImports) nFunctions += dll.arNames.size() + dll.arOrdinals.size();
    EXPECT_GT(nFunctions, 0u) << "no imported function was read";
    const std::vector<std::string> arFound = FindXpIncompatibilities(facts, m_exports);
    std::string strList;
    for (const std::string& str : arFound) strList += "\n  " + str;
    EXPECT_TRUE(arFound.empty()) << strPath << " would not start on Windows XP SP3:" << strList;
}

}  // namespace

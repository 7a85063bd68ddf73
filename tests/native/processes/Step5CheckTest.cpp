#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "processes/Step5Check.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"
#include "tests/support/FakeCodePage.h"
#include "tests/support/FakeProcessSystem.h"

namespace {

struct SStripCase {
    std::string strSource;
    std::string strExpected;
};

// Runs each case into a separate buffer and in place.
void CheckStripCases(const std::vector<SStripCase>& cases) {
    for (const SStripCase& c : cases) {
        SCOPED_TRACE("\"" + c.strSource + "\"");
        std::vector<char> source(c.strSource.begin(), c.strSource.end());
        source.push_back('\0');
        std::vector<char> dest(source.size(), '\x7f');
        StripToFileName(dest.data(), source.data());
        EXPECT_EQ(c.strExpected, std::string(dest.data()));
        StripToFileName(source.data(), source.data());
        EXPECT_EQ(c.strExpected, std::string(source.data())) << "in place";
    }
}

/// How the fake system offers the process names.
struct SBackEndSetup {
    const char* pszName;
    bool bPsapi;      ///< PSAPI loads, else only Toolhelp32 is there
    bool bImageName;  ///< PSAPI has GetProcessImageFileNameA
};
const SBackEndSetup kBackEnds[] = {
    {"PSAPI", true, true},
    {"PSAPI without GetProcessImageFileNameA", true, false},
    {"Toolhelp32", false, true},
};

class Step5CheckTest : public ::testing::Test {
protected:
    void SetUp() override { m_fake.Install(); }
    void TearDown() override {
        SetAnsiCodePage(nullptr);
        CFakeProcessSystem::Uninstall();
    }
    /// True once every library and handle that a check took was given back.
    void ExpectAllReleased() {
        EXPECT_EQ(0, m_fake.LoadedLibraries());
        EXPECT_EQ(0, m_fake.OpenHandles());
        EXPECT_EQ(0, m_fake.m_nMisuses);
    }
    void UseBackEnd(const SBackEndSetup& backEnd) {
        m_fake.m_bHasPsapi = backEnd.bPsapi;
        m_fake.m_setMissingFunctions.clear();
        if (!backEnd.bImageName) m_fake.m_setMissingFunctions.insert("GetProcessImageFileNameA");
    }

    CFakeProcessSystem m_fake;
};

TEST(StripToFileNameTest, KeepsTheLastPathComponent) {
    const std::string str255(255, 'b');
    const std::string str256(256, 'b');
    CheckStripCases({
        {"D:\\Tools\\Run.exe", "Run.exe"},
        {"Run.exe", "Run.exe"},
        {"STEP5V7.EXE", "STEP5V7.EXE"},
        {"C:STEP5V7.EXE", "STEP5V7.EXE"},
        {"/usr/s5/STEP5V7.EXE", "STEP5V7.EXE"},
        {"C:\\S5/bin\\STEP5V7.EXE", "STEP5V7.EXE"},
        {"C:/S5\\bin/STEP5V7.EXE", "STEP5V7.EXE"},
        {"\\\\server\\share\\STEP5V7.EXE", "STEP5V7.EXE"},
        {"C:\\dir.d\\noext", "noext"},
        {"C:\\S5\\", ""},
        {"C:", ""},
        {"", ""},
        {"ab:c", "ab:c"},                    // a colon that is not the second character is no drive
        {"1:STEP5V7.EXE", "1:STEP5V7.EXE"},  // nor is one after a character other than a letter
        {".hidden", ".hidden"},
        {"C:\\" + str255 + ".exe", str255 + ".exe"},
        {"C:\\" + str256 + ".exe", ""},                                    // base name too long
        {"C:\\a." + std::string(254, 'e'), "a." + std::string(254, 'e')},  // extension of 255 bytes
        {"C:\\a." + str255, ""},                                           // extension of 256 bytes
        {str255 + "cdef", ""},  // 259 bytes without a directory or dot
        {std::string(251, 'n') + ".EXE", std::string(251, 'n') + ".EXE"},  // 255 bytes
    });
}

TEST(StripToFileNameTest, TakesDoubleByteCharactersWhole) {
    CFakeDoubleByteCodePage codePage;
    SetAnsiCodePage(&codePage);
    CheckStripCases({
        // 0x83 0x5C is one character whose trail byte looks like a backslash.
        {"C:\\\x83\\\\STEP5V7.EXE", "STEP5V7.EXE"},
        {"C:\\\x83\\STEP5V7.EXE", "\x83\\STEP5V7.EXE"},
        {"C:\\S5\\\x83\\", "\x83\\"},
        {"\x83/x.exe", "\x83/x.exe"},
        // A trail byte that looks like a dot starts no extension: this base
        // name is 256 bytes long, not 1.
        {"\x83." + std::string(254, 'e'), ""},
        {"\x83." + std::string(253, 'e'), "\x83." + std::string(253, 'e')},
        // A lone lead byte at the end stands alone.
        {"C:\\a\\\x83", "\x83"},
    });
    SetAnsiCodePage(nullptr);
}

// One process of a case: executable path, libraries, snapshot name (empty: the path).
struct SProcessSetup {
    std::string strExe;
    std::vector<std::string> dlls;
    std::string strSnapshotName;
};

TEST_F(Step5CheckTest, FindsTheExecutableByFileNameThroughEachBackEnd) {
    // processes, running
    const struct {
        const char* pszWhat;
        std::vector<SProcessSetup> processes;
        bool bRunning;
    } cases[] = {
        {"exact, in a directory", {{"C:\\Siemens\\STEP5\\S5_ST\\STEP5V7.EXE", {}, ""}}, true},
        {"other case", {{"c:\\s5\\Step5v7.exe", {}, ""}}, true},
        {"without a directory", {{"STEP5V7.EXE", {}, ""}}, true},
        {"forward slashes", {{"C:/S5/STEP5V7.EXE", {}, ""}}, true},
        {"among others",
         {{"C:\\a.exe", {}, ""}, {"C:\\b.exe", {}, ""}, {"D:\\S5\\STEP5V7.EXE", {}, ""}},
         true},
        {"twice", {{"C:\\STEP5V7.EXE", {}, ""}, {"D:\\STEP5V7.EXE", {}, ""}}, true},
        {"snapshot name without a directory", {{"C:\\S5\\STEP5V7.EXE", {}, "STEP5V7.EXE"}}, true},
        {"longer, ends with it", {{"C:\\XSTEP5V7.EXE", {}, ""}}, false},
        {"longer, begins with it", {{"C:\\STEP5V7.EXE.OLD", {}, ""}}, false},
        {"longer by a prefix", {{"C:\\S5\\MYSTEP5V7.EXE", {}, ""}}, false},
        {"contains it", {{"C:\\MYSTEP5V7.EXE2", {}, ""}}, false},
        {"shorter", {{"C:\\STEP5V7.EX", {}, ""}}, false},
        {"directory of that name", {{"C:\\STEP5V7.EXE\\run.exe", {}, ""}}, false},
        {"only a library of that name", {{"C:\\host.exe", {"C:\\S5\\STEP5V7.EXE"}, ""}}, false},
        {"empty name", {{"", {}, ""}}, false},
        {"no processes", {}, false},
    };
    for (const auto& c : cases) {
        for (const SBackEndSetup& backEnd : kBackEnds) {
            SCOPED_TRACE(std::string(c.pszWhat) + ", " + backEnd.pszName);
            for (std::uint32_t dwId = 4; dwId < 4 + 4 * 8; dwId += 4) m_fake.RemoveProcess(dwId);
            std::uint32_t dwId = 4;
            for (const SProcessSetup& setup : c.processes) {
                SFakeProcess& process = m_fake.AddProcess(dwId, setup.strExe, setup.dlls);
                if (!setup.strSnapshotName.empty()) process.strSnapshotName = setup.strSnapshotName;
                dwId += 4;
            }
            UseBackEnd(backEnd);
            EXPECT_EQ(c.bRunning, IsStep5Running());
            ExpectAllReleased();
        }
    }
}

TEST_F(Step5CheckTest, ReadsNamesOnlyAndOpensEachProcessOnce) {
    const std::vector<std::string> dlls = {
        "C:\\WINDOWS\\system32\\ntdll.dll", "C:\\WINDOWS\\system32\\kernel32.dll",
        "C:\\WINDOWS\\system32\\user32.dll", "C:\\WINDOWS\\system32\\gdi32.dll"};
    m_fake.AddProcess(4, "C:\\WINDOWS\\system32\\smss.exe").bCanOpen = false;
    std::vector<std::uint32_t> readable;
    for (std::uint32_t dwId = 8; dwId < 8 + 4 * 6; dwId += 4) {
        m_fake.AddProcess(dwId, "C:\\Programs\\App" + std::to_string(dwId) + "\\app.exe", dlls);
        readable.push_back(dwId);
    }
    m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE", dlls);  // last, so every other one is read first
    readable.push_back(100);
    const int nReadable = static_cast<int>(readable.size());

    // back end, opens of each process, GetProcessImageFileNameA calls,
    // GetModuleFileNameExA calls without a module handle, snapshots
    const struct {
        const SBackEndSetup& backEnd;
        int nOpens;
        int nImageNameCalls;
        int nExeNameCalls;
        int nSnapshots;
    } cases[] = {
        {kBackEnds[0], 1, nReadable, 0, 0},
        {kBackEnds[1], 1, 0, nReadable, 0},
        {kBackEnds[2], 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backEnd.pszName);
        UseBackEnd(c.backEnd);
        m_fake.ResetCounters();
        EXPECT_TRUE(IsStep5Running());
        EXPECT_EQ(0, m_fake.m_nEnumProcessModulesCalls);
        EXPECT_EQ(c.nExeNameCalls, m_fake.m_nGetModuleFileNameExACalls) << "only for an executable";
        EXPECT_EQ(0, m_fake.m_nModuleSnapshots);
        EXPECT_EQ(c.nImageNameCalls, m_fake.m_nGetProcessImageFileNameACalls);
        EXPECT_EQ(c.nSnapshots, m_fake.m_nSnapshots);
        EXPECT_EQ(c.nOpens, m_fake.OpensOf(4)) << "tried once, though it cannot be opened";
        for (std::uint32_t dwId : readable) EXPECT_EQ(c.nOpens, m_fake.OpensOf(dwId)) << dwId;
        ExpectAllReleased();
    }
}

TEST_F(Step5CheckTest, ANameThatCannotBeReadNeverMatches) {
    // What the failed read leaves in the buffer, "\STEP5V7.EXE", would match.
    SFakeProcess& unreadable = m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE");
    unreadable.strImageName = "\\STEP5V7.EXE\\STEP5V7.EXX";
    unreadable.bImageNameFails = true;
    unreadable.modules[0].bNameUnreadable = true;
    m_fake.AddProcess(12, "C:\\WINDOWS\\explorer.exe");
    EXPECT_FALSE(IsStep5Running());
    EXPECT_EQ(2, m_fake.m_nGetProcessImageFileNameACalls);
    EXPECT_EQ(1, m_fake.m_nExeFileNameCalls) << "one second read, only after the failed one";
    // The processes after it are still read.
    m_fake.AddProcess(16, "D:\\S5\\STEP5V7.EXE");
    EXPECT_TRUE(IsStep5Running());
    ExpectAllReleased();
}

TEST_F(Step5CheckTest, AnImagePathTooLongInDeviceFormIsReadInDriveForm) {
    // The device form is longer than the drive form; where only the drive
    // form fits the buffer, STEP 5 must still be seen.
    SFakeProcess& deep = m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE");
    deep.bImageNameFails = true;
    EXPECT_TRUE(IsStep5Running());
    EXPECT_EQ(1, m_fake.m_nGetProcessImageFileNameACalls);
    EXPECT_EQ(1, m_fake.m_nExeFileNameCalls);
    EXPECT_EQ(0, m_fake.ModuleReads());
    ExpectAllReleased();
}

TEST_F(Step5CheckTest, DoubleByteDirectoryDoesNotHideOrFakeTheName) {
    CFakeDoubleByteCodePage codePage;
    SetAnsiCodePage(&codePage);
    // path, running
    const struct {
        const char* pszPath;
        bool bRunning;
    } cases[] = {
        {"C:\\\x83\\\\STEP5V7.EXE", true},
        {"C:\\\x83\\STEP5V7.EXE", false},  // the trail byte is no separator
        {"C:\\\x83\\\\step5v7.exe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszPath);
        m_fake.RemoveProcess(8);
        m_fake.AddProcess(8, c.pszPath);
        EXPECT_EQ(c.bRunning, IsStep5Running());
    }
}

TEST_F(Step5CheckTest, AProcessThatCannotBeReadIsNotSeenByPsapi) {
    m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE").bCanOpen = false;
    EXPECT_FALSE(IsStep5Running());
    m_fake.m_bHasPsapi = false;  // a snapshot needs no process handle
    EXPECT_TRUE(IsStep5Running());
    ExpectAllReleased();
}

TEST_F(Step5CheckTest, FalseWithoutUsableInterface) {
    m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE");
    // PSAPI present, Toolhelp32 present, missing function
    const struct {
        bool bPsapi;
        bool bKernel;
        const char* pszMissing;
    } cases[] = {
        {true, true, "EnumProcesses"}, {true, true, "GetModuleFileNameExA"},
        {false, true, "Module32Next"}, {false, true, "CreateToolhelp32Snapshot"},
        {false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszMissing != nullptr ? c.pszMissing : "neither library");
        m_fake.m_bHasPsapi = c.bPsapi;
        m_fake.m_bHasKernel = c.bKernel;
        m_fake.m_setMissingFunctions.clear();
        if (c.pszMissing != nullptr) m_fake.m_setMissingFunctions.insert(c.pszMissing);
        EXPECT_FALSE(IsStep5Running());
        ExpectAllReleased();
    }
}

// A STEP 5 beyond the first 1024 processes is still seen: the check must not
// let a write through because a buffer was too small. A listing that fills
// every buffer, up to the largest, cannot be told complete.
TEST_F(Step5CheckTest, AProcessBeyondTheFirst1024IsSeenAndAListingThatNeverFitsCannotTell) {
    for (std::uint32_t i = 1; i <= 1500; ++i) m_fake.AddProcess(i * 4, "C:\\p" + std::to_string(i) + ".exe");
    m_fake.AddProcess(1501 * 4, "C:\\S5\\STEP5V7.EXE");
    for (const SBackEndSetup& backEnd : kBackEnds) {
        SCOPED_TRACE(backEnd.pszName);
        UseBackEnd(backEnd);
        EXPECT_EQ(kStep5Running, CheckStep5Running());
        ExpectAllReleased();
    }
    UseBackEnd(kBackEnds[0]);
    m_fake.m_bEnumProcessesFillsEveryBuffer = true;
    EXPECT_EQ(kStep5Unknown, CheckStep5Running());
    ExpectAllReleased();
}

// The check guards the write at start and at OK: a process list that cannot
// be read is "cannot tell", never "not running", whichever way it fails.
TEST_F(Step5CheckTest, AProcessListThatCannotBeReadCannotTell) {
    // PSAPI loads, kernel library loads, missing function, listing fails, processes open
    const struct {
        const char* pszCase;
        bool bPsapi;
        bool bKernel;
        const char* pszMissing;
        bool bEnumFails;
        bool bSnapshotFails;
        bool bCanOpen;
        int nExpected;
    } cases[] = {
        {"neither library", false, false, nullptr, false, false, true, kStep5Unknown},
        {"PSAPI without EnumProcesses", true, true, "EnumProcesses", false, false, true, kStep5Unknown},
        {"PSAPI without GetModuleFileNameExA", true, true, "GetModuleFileNameExA", false, false, true,
         kStep5Unknown},
        {"EnumProcesses fails", true, true, nullptr, true, false, true, kStep5Unknown},
        {"no process opens", true, true, nullptr, false, false, false, kStep5Unknown},
        {"Toolhelp32 without its snapshot", false, true, "CreateToolhelp32Snapshot", false, false, true,
         kStep5Unknown},
        {"the snapshot fails", false, true, nullptr, false, true, true, kStep5Unknown},
        {"PSAPI reads the list", true, true, nullptr, false, false, true, kStep5NotRunning},
        {"Toolhelp32 reads the list", false, true, nullptr, false, false, true, kStep5NotRunning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_fake.RemoveProcess(4);
        m_fake.AddProcess(4, "C:\\WINDOWS\\explorer.exe").bCanOpen = c.bCanOpen;
        m_fake.m_bHasPsapi = c.bPsapi;
        m_fake.m_bHasKernel = c.bKernel;
        m_fake.m_setMissingFunctions.clear();
        if (c.pszMissing != nullptr) m_fake.m_setMissingFunctions.insert(c.pszMissing);
        m_fake.m_bEnumProcessesFails = c.bEnumFails;
        m_fake.m_bProcessSnapshotFails = c.bSnapshotFails;
        EXPECT_EQ(c.nExpected, CheckStep5Running());
        EXPECT_FALSE(IsStep5Running());
        m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE").bCanOpen = c.bCanOpen;
        const bool bListed = c.nExpected != kStep5Unknown;
        EXPECT_EQ(bListed ? kStep5Running : kStep5Unknown, CheckStep5Running());
        m_fake.RemoveProcess(8);
        ExpectAllReleased();
    }
}

TEST_F(Step5CheckTest, EveryCallListsAnew) {
    m_fake.AddProcess(4, "C:\\WINDOWS\\explorer.exe");
    EXPECT_FALSE(IsStep5Running());
    m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE");
    EXPECT_TRUE(IsStep5Running());
    m_fake.RemoveProcess(8);
    EXPECT_FALSE(IsStep5Running());
    m_fake.AddProcess(12, "C:\\S5\\STEP5V7.EXE");
    EXPECT_TRUE(IsStep5Running());
    ExpectAllReleased();
}

}  // namespace

TEST_F(Step5CheckTest, FindsTheFullPathsOfTheRunningExecutablesOfAName) {
    for (const SBackEndSetup& backEnd : kBackEnds) {
        SCOPED_TRACE(backEnd.pszName);
        for (std::uint32_t dwId = 4; dwId <= 24; dwId += 4) m_fake.RemoveProcess(dwId);
        m_fake.AddProcess(4, "C:\\WINDOWS\\explorer.exe");
        // The process snapshot names the executable without its directory.
        m_fake.AddProcess(8, "C:\\Siemens\\STEP5\\S5_ST\\STEP5V7.EXE", {"C:\\WINDOWS\\system32\\ntdll.dll"})
            .strSnapshotName = "STEP5V7.EXE";
        m_fake.AddProcess(12, "C:\\host.exe", {"C:\\S5\\STEP5V7.EXE"});  // a library of that name
        m_fake.AddProcess(16, "D:\\S5 Kopie\\step5v7.exe").strSnapshotName = "step5v7.exe";
        // Its modules cannot be walked: the name the listing gave stands.
        SFakeProcess& unwalkable = m_fake.AddProcess(20, "E:\\S5\\STEP5V7.EXE");
        unwalkable.strSnapshotName = "STEP5V7.EXE";
        unwalkable.bModulesFail = true;
        unwalkable.bModuleSnapshotFails = true;
        UseBackEnd(backEnd);

        std::vector<std::string> paths = {"left over"};
        ASSERT_TRUE(FindRunningExecutables(Step5ModuleName, paths));
        const std::string strUnwalked =
            !backEnd.bPsapi
                ? "STEP5V7.EXE"
                : (backEnd.bImageName ? "\\Device\\HarddiskVolume3\\S5\\STEP5V7.EXE" : "E:\\S5\\STEP5V7.EXE");
        const std::vector<std::string> expected = {"C:\\Siemens\\STEP5\\S5_ST\\STEP5V7.EXE",
                                                   "D:\\S5 Kopie\\step5v7.exe", strUnwalked};
        EXPECT_EQ(expected, paths);
        ExpectAllReleased();

        // Only the processes of that name have their modules walked.
        m_fake.ResetCounters();
        ASSERT_TRUE(FindRunningExecutables("explorer.exe", paths));
        EXPECT_EQ(std::vector<std::string>{"C:\\WINDOWS\\explorer.exe"}, paths);
        EXPECT_EQ(1, m_fake.m_nModuleSnapshots + m_fake.m_nEnumProcessModulesCalls);
        ExpectAllReleased();

        ASSERT_TRUE(FindRunningExecutables("other.exe", paths));
        EXPECT_TRUE(paths.empty());
    }
}

TEST_F(Step5CheckTest, NoPathsWhenTheProcessListCannotBeRead) {
    m_fake.AddProcess(4, "C:\\S5\\STEP5V7.EXE");
    m_fake.m_bHasPsapi = false;
    m_fake.m_bHasKernel = false;
    std::vector<std::string> paths = {"left over"};
    EXPECT_FALSE(FindRunningExecutables(Step5ModuleName, paths));
    EXPECT_TRUE(paths.empty());
    m_fake.m_bHasPsapi = true;
    m_fake.m_bEnumProcessesFails = true;
    EXPECT_FALSE(FindRunningExecutables(Step5ModuleName, paths));
    EXPECT_TRUE(paths.empty());
    ExpectAllReleased();
}

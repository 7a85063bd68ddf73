#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "processes/TaskManager.h"
#include "tests/support/FakeProcessSystem.h"

namespace {

enum class EBackEnd { None, Psapi, Toolhelp };

const char* BackEndName(EBackEnd backEnd) {
    switch (backEnd) {
        case EBackEnd::Psapi:
            return "PSAPI";
        case EBackEnd::Toolhelp:
            return "Toolhelp32";
        default:
            return "none";
    }
}

EBackEnd BackEndOf(const CTaskManager& taskManager) {
    if (dynamic_cast<CPsapiHandler*>(taskManager.Handler()) != nullptr) return EBackEnd::Psapi;
    if (dynamic_cast<CToolhelpHandler*>(taskManager.Handler()) != nullptr) return EBackEnd::Toolhelp;
    EXPECT_EQ(nullptr, taskManager.Handler()) << "unknown back end";
    return EBackEnd::None;
}

void* Handle(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

std::vector<std::string> ModuleNames(const CModuleInstance& process) {
    std::vector<std::string> names;
    if (process.m_pModuleList == nullptr) return names;
    for (const auto& pModule : *process.m_pModuleList) names.push_back(pModule->m_pszName.get());
    return names;
}

const CExeModuleInstance& ProcessAt(const CTaskManager& taskManager, std::size_t i) {
    const CExeModuleInstance* pProcess =
        dynamic_cast<const CExeModuleInstance*>(taskManager.Processes().GetAt(i));
    if (pProcess == nullptr) throw std::logic_error("process entry of the wrong type");
    return *pProcess;
}

/// The two fills of a back end: the full listing and the names listing.
struct SFill {
    const char* pszName;
    int (CLibHandler::*pfnFill)();
};
const SFill kFills[] = {{"FillProcessList", &CLibHandler::FillProcessList},
                        {"FillProcessNames", &CLibHandler::FillProcessNames}};

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_fake.Install(); }
    void TearDown() override {
        EXPECT_EQ(0, m_fake.m_nMisuses) << "bad handle, bad free, or PSAPI used after its last free";
        CFakeProcessSystem::Uninstall();
    }
    /// Leaves only Toolhelp32 on the system.
    void HidePsapi() { m_fake.m_bHasPsapi = false; }

    /// The processes that the PSAPI listings are read from: one that cannot
    /// be opened, one whose modules cannot be listed, one whose names cannot
    /// be read (a failed image-name read leaving part of a name that would
    /// match), one without modules, and two plain ones.
    void AddPsapiProcesses() {
        m_fake.AddProcess(4, "C:\\WINDOWS\\system32\\smss.exe").bCanOpen = false;
        m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE",
                          {"C:\\WINDOWS\\system32\\ntdll.dll", "C:\\S5\\S5AS511.DLL"});
        m_fake.AddProcess(200, "C:\\WINDOWS\\csrss.exe").bModulesFail = true;
        SFakeProcess& unreadable =
            m_fake.AddProcess(300, "C:\\Tools\\hidden.exe", {"C:\\WINDOWS\\system32\\kernel32.dll"});
        unreadable.modules[0].bNameUnreadable = true;
        unreadable.bImageNameFails = true;
        unreadable.strImageName = "\\STEP5V7.EXE\\STEP5V7.EXX";
        m_fake.AddProcess(400, "C:\\Tools\\nomodules.exe").modules.clear();
        m_fake.AddProcess(500, "D:\\Run.exe", {"D:\\a.dll"});
    }

    /// The processes that the Toolhelp32 listings are read from: one without
    /// modules whose module snapshot fails, one whose snapshot name has no
    /// directory and that cannot be opened (a snapshot needs no process
    /// handle), and a plain one.
    void AddToolhelpProcesses() {
        SFakeProcess& system = m_fake.AddProcess(4, "System");
        system.modules.clear();
        system.bModuleSnapshotFails = true;
        SFakeProcess& step5 =
            m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE", {"C:\\WINDOWS\\system32\\ntdll.dll"});
        step5.strSnapshotName = "STEP5V7.EXE";
        step5.dwModuleId = 0x77;
        step5.bCanOpen = false;
        m_fake.AddProcess(200, "C:\\Tools\\Run.exe", {"C:\\a.dll"});
    }

    CFakeProcessSystem m_fake;
};

TEST_F(TaskManagerTest, ChoosesPsapiThenToolhelpThenNothing) {
    // psapi, kernel, missing function, expected back end
    const struct {
        bool bPsapi;
        bool bKernel;
        const char* pszMissing;
        EBackEnd expected;
    } cases[] = {
        {true, true, nullptr, EBackEnd::Psapi},
        {true, false, nullptr, EBackEnd::Psapi},
        // The probe only asks whether PSAPI loads; its functions are found out later.
        {true, true, "EnumProcesses", EBackEnd::Psapi},
        {false, true, nullptr, EBackEnd::Toolhelp},
        // ... and for Toolhelp32 only whether the snapshot function exists.
        {false, true, "Process32First", EBackEnd::Toolhelp},
        {false, true, "CreateToolhelp32Snapshot", EBackEnd::None},
        {false, false, nullptr, EBackEnd::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("psapi ") + (c.bPsapi ? "yes" : "no") + ", kernel " +
                     (c.bKernel ? "yes" : "no") + ", missing " + (c.pszMissing ? c.pszMissing : "nothing"));
        m_fake.m_bHasPsapi = c.bPsapi;
        m_fake.m_bHasKernel = c.bKernel;
        m_fake.m_setMissingFunctions.clear();
        if (c.pszMissing != nullptr) m_fake.m_setMissingFunctions.insert(c.pszMissing);
        CTaskManager taskManager;
        EXPECT_EQ(BackEndName(c.expected), std::string(BackEndName(BackEndOf(taskManager))));
        ASSERT_NE(nullptr, &taskManager.Processes());
        EXPECT_EQ(0u, taskManager.Processes().GetCount());
        EXPECT_EQ(0, m_fake.LoadedLibraries()) << "the probe keeps no library loaded";
    }
}

TEST_F(TaskManagerTest, MissingFunctionOrFailedListingLeavesTheListEmpty) {
    m_fake.AddProcess(8, "C:\\S5\\STEP5V7.EXE", {"C:\\WINDOWS\\system32\\ntdll.dll"});
    // missing function (or null for a failed EnumProcesses), back end the system offers
    const struct {
        const char* pszMissing;
        bool bPsapi;
    } cases[] = {
        {"EnumProcesses", true},  {"EnumProcessModules", true}, {"GetModuleFileNameExA", true},
        {nullptr, true},          {"Process32First", false},    {"Process32Next", false},
        {"Module32First", false}, {"Module32Next", false},
    };
    // The names listing needs the same functions as the full listing, even
    // those it does not call: a PSAPI or kernel library that lacks one is
    // not the interface the back end was written for.
    for (const SFill& fill : kFills) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fill.pszName) + ", " +
                         (c.pszMissing != nullptr ? c.pszMissing : "EnumProcesses fails"));
            m_fake.m_bHasPsapi = c.bPsapi;
            m_fake.m_setMissingFunctions.clear();
            if (c.pszMissing != nullptr) m_fake.m_setMissingFunctions.insert(c.pszMissing);
            m_fake.m_bEnumProcessesFails = c.pszMissing == nullptr;
            m_fake.ResetCounters();
            CTaskManager taskManager;
            ASSERT_NE(nullptr, taskManager.Handler());
            EXPECT_EQ(0, (taskManager.Handler()->*fill.pfnFill)());
            EXPECT_EQ(0u, taskManager.Processes().GetCount());
            EXPECT_EQ(0, m_fake.m_nSnapshots) << "Toolhelp32 is not tried instead of PSAPI";
            EXPECT_EQ(0, m_fake.m_nOpenCalls);
            EXPECT_EQ(0, m_fake.OpenHandles());
        }
    }
}

TEST_F(TaskManagerTest, PsapiListsReadableProcessesWithTheExecutableFirst) {
    AddPsapiProcesses();

    CTaskManager taskManager;
    ASSERT_EQ(EBackEnd::Psapi, BackEndOf(taskManager));
    EXPECT_EQ(1, taskManager.Handler()->FillProcessList());

    // identifier, name, modules; the unopenable, unlistable and empty processes are left out
    const struct {
        std::uint32_t dwProcessId;
        const char* pszName;
        std::vector<std::string> modules;
    } expected[] = {
        {100,
         "C:\\S5\\STEP5V7.EXE",
         {"C:\\S5\\STEP5V7.EXE", "C:\\WINDOWS\\system32\\ntdll.dll", "C:\\S5\\S5AS511.DLL"}},
        {300, "", {"", "C:\\WINDOWS\\system32\\kernel32.dll"}},
        {500, "D:\\Run.exe", {"D:\\Run.exe", "D:\\a.dll"}},
    };
    ASSERT_EQ(std::size(expected), taskManager.Processes().GetCount());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].dwProcessId);
        const CExeModuleInstance& process = ProcessAt(taskManager, i);
        EXPECT_EQ(expected[i].dwProcessId, process.m_dwProcessId);
        EXPECT_STREQ(expected[i].pszName, process.m_pszName.get());
        EXPECT_EQ(expected[i].modules, ModuleNames(process));
        ASSERT_NE(nullptr, process.m_pModuleList.get());
        const CModuleInstance& exe = *process.m_pModuleList->GetAt(0);
        EXPECT_EQ(Handle(0x00400000), process.m_hModule);
        EXPECT_EQ(process.m_hModule, exe.m_hModule);
        EXPECT_STREQ(process.m_pszName.get(), exe.m_pszName.get());
        EXPECT_EQ(nullptr, exe.m_pModuleList.get());
    }
    // One listing, every process opened once, each listed one opened once
    // more by its identifier for its modules; every handle closed.
    EXPECT_EQ(1, m_fake.m_nEnumProcessesCalls);
    EXPECT_EQ(6 + 3, m_fake.m_nOpenCalls);
    EXPECT_EQ(0, m_fake.OpenHandles());
}

TEST_F(TaskManagerTest, PsapiModuleListStaysNullWhenTheProcessEndedMeanwhile) {
    m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE", {"C:\\a.dll"});
    CPsapiHandler handler(nullptr);
    CExeModuleInstance gone("C:\\S5\\STEP5V7.EXE", Handle(0x00400000), 999);
    EXPECT_EQ(1, handler.FillModuleList(&gone));
    EXPECT_EQ(nullptr, gone.m_pModuleList.get());
    CModuleInstance notAProcess("C:\\a.dll");
    EXPECT_EQ(0, handler.FillModuleList(&notAProcess));
    EXPECT_EQ(0, m_fake.OpenHandles());
}

TEST_F(TaskManagerTest, PsapiNamesListEachOpenableProcessOnceWithoutModules) {
    AddPsapiProcesses();

    // identifier, name through GetProcessImageFileNameA, name through GetModuleFileNameExA;
    // the process that cannot be opened is left out, the unreadable one listed
    // without a name (what its failed read left behind would match), the one
    // without modules named only by the image-name read
    const struct {
        std::uint32_t dwProcessId;
        const char* pszImageName;
        const char* pszExeName;
    } expected[] = {
        {100, "\\Device\\HarddiskVolume1\\S5\\STEP5V7.EXE", "C:\\S5\\STEP5V7.EXE"},
        {200, "\\Device\\HarddiskVolume1\\WINDOWS\\csrss.exe", "C:\\WINDOWS\\csrss.exe"},
        {300, "", ""},
        {400, "\\Device\\HarddiskVolume1\\Tools\\nomodules.exe", ""},
        {500, "\\Device\\HarddiskVolume2\\Run.exe", "D:\\Run.exe"},
    };
    for (bool bImageName : {true, false}) {
        SCOPED_TRACE(bImageName ? "GetProcessImageFileNameA" : "without GetProcessImageFileNameA");
        m_fake.m_setMissingFunctions.clear();
        if (!bImageName) m_fake.m_setMissingFunctions.insert("GetProcessImageFileNameA");
        m_fake.ResetCounters();
        CTaskManager taskManager;
        ASSERT_EQ(EBackEnd::Psapi, BackEndOf(taskManager));
        EXPECT_EQ(1, taskManager.Handler()->FillProcessNames());

        ASSERT_EQ(std::size(expected), taskManager.Processes().GetCount());
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(expected[i].dwProcessId);
            const CExeModuleInstance& process = ProcessAt(taskManager, i);
            EXPECT_EQ(expected[i].dwProcessId, process.m_dwProcessId);
            EXPECT_STREQ(bImageName ? expected[i].pszImageName : expected[i].pszExeName,
                         process.m_pszName.get());
            EXPECT_EQ(nullptr, process.m_hModule);
            EXPECT_EQ(nullptr, process.m_pModuleList.get());
        }
        // One listing; every process opened once and, when it opened, named
        // by one call (two where the first failed); no module listed.
        EXPECT_EQ(1, m_fake.m_nEnumProcessesCalls);
        for (std::uint32_t dwId : {4u, 100u, 200u, 300u, 400u, 500u})
            EXPECT_EQ(1, m_fake.OpensOf(dwId)) << dwId;
        EXPECT_EQ(bImageName ? 5 : 0, m_fake.m_nGetProcessImageFileNameACalls);
        // The drive-form read serves without the image-name call, and once
        // more for the process whose image name failed.
        EXPECT_EQ(bImageName ? 1 : 5, m_fake.m_nExeFileNameCalls);
        EXPECT_EQ(0, m_fake.ModuleReads());
        EXPECT_EQ(0, m_fake.OpenHandles());
    }
}

TEST_F(TaskManagerTest, ToolhelpNamesComeFromTheProcessSnapshotAlone) {
    HidePsapi();
    AddToolhelpProcesses();

    CTaskManager taskManager;
    ASSERT_EQ(EBackEnd::Toolhelp, BackEndOf(taskManager));
    EXPECT_EQ(1, taskManager.Handler()->FillProcessNames());

    // identifier, snapshot name, module identifier
    const struct {
        std::uint32_t dwProcessId;
        const char* pszName;
        std::uintptr_t nModuleId;
    } expected[] = {{4, "System", 0}, {100, "STEP5V7.EXE", 0x77}, {200, "C:\\Tools\\Run.exe", 0}};
    ASSERT_EQ(std::size(expected), taskManager.Processes().GetCount());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].dwProcessId);
        const CExeModuleInstance& process = ProcessAt(taskManager, i);
        EXPECT_EQ(expected[i].dwProcessId, process.m_dwProcessId);
        EXPECT_STREQ(expected[i].pszName, process.m_pszName.get());
        EXPECT_EQ(Handle(expected[i].nModuleId), process.m_hModule);
        EXPECT_EQ(nullptr, process.m_pModuleList.get());
    }
    EXPECT_EQ(1, m_fake.m_nSnapshots);
    EXPECT_EQ(0, m_fake.m_nModuleSnapshots);
    EXPECT_EQ(0, m_fake.m_nOpenCalls);
    EXPECT_EQ(0, m_fake.OpenHandles());
    EXPECT_EQ(0, m_fake.LoadedLibraries());
}

TEST_F(TaskManagerTest, ToolhelpListsEverySnapshotEntry) {
    HidePsapi();
    AddToolhelpProcesses();

    CTaskManager taskManager;
    ASSERT_EQ(EBackEnd::Toolhelp, BackEndOf(taskManager));
    EXPECT_EQ(1, taskManager.Handler()->FillProcessList());

    ASSERT_EQ(3u, taskManager.Processes().GetCount());
    const CExeModuleInstance& p0 = ProcessAt(taskManager, 0);
    EXPECT_EQ(4u, p0.m_dwProcessId);
    EXPECT_STREQ("System", p0.m_pszName.get());
    EXPECT_EQ(nullptr, p0.m_pModuleList.get());
    const CExeModuleInstance& p1 = ProcessAt(taskManager, 1);
    EXPECT_EQ(100u, p1.m_dwProcessId);
    EXPECT_STREQ("STEP5V7.EXE", p1.m_pszName.get());
    EXPECT_EQ(Handle(0x77), p1.m_hModule);
    EXPECT_EQ((std::vector<std::string>{"C:\\S5\\STEP5V7.EXE", "C:\\WINDOWS\\system32\\ntdll.dll"}),
              ModuleNames(p1));
    EXPECT_EQ(Handle(0x00400000), p1.m_pModuleList->GetAt(0)->m_hModule);
    EXPECT_EQ(Handle(0x10000000), p1.m_pModuleList->GetAt(1)->m_hModule);
    EXPECT_EQ((std::vector<std::string>{"C:\\Tools\\Run.exe", "C:\\a.dll"}),
              ModuleNames(ProcessAt(taskManager, 2)));
    EXPECT_EQ(0, m_fake.m_nOpenCalls);
    EXPECT_EQ(0, m_fake.OpenHandles()) << "every snapshot closed";
    EXPECT_EQ(0, m_fake.LoadedLibraries());
}

TEST_F(TaskManagerTest, ToolhelpWithoutProcessSnapshotSucceedsEmpty) {
    HidePsapi();
    m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE");
    m_fake.m_bProcessSnapshotFails = true;
    CTaskManager taskManager;
    EXPECT_EQ(1, taskManager.Handler()->FillProcessList());
    EXPECT_EQ(0u, taskManager.Processes().GetCount());
}

TEST_F(TaskManagerTest, ToolhelpModuleListNeedsABoundFunctionSet) {
    m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE");
    CModuleList processes;
    CToolhelpHandler handler(&processes);
    CExeModuleInstance process("STEP5V7.EXE", nullptr, 100);
    EXPECT_EQ(0, handler.FillModuleList(&process)) << "before any FillProcessList";
    EXPECT_EQ(nullptr, process.m_pModuleList.get());
}

// PSAPI asks again with a larger buffer while the list fills it, so it sees
// every process, as Toolhelp32 does; the module handles stay at 1024.
TEST_F(TaskManagerTest, PsapiSeesEveryProcessAnd1024ModulesToolhelpAll) {
    const std::size_t kMany = 1030;
    std::vector<std::string> dlls;
    for (std::size_t i = 1; i < kMany; ++i) dlls.push_back("C:\\lib\\m" + std::to_string(i) + ".dll");
    m_fake.AddProcess(1, "C:\\big.exe", dlls);
    for (std::uint32_t i = 2; i <= kMany; ++i) m_fake.AddProcess(i * 4, "C:\\p" + std::to_string(i) + ".exe");

    // back end, fill, processes seen, modules of the first
    const struct {
        bool bPsapi;
        const SFill& fill;
        std::size_t nProcesses;
        std::size_t nModules;
    } cases[] = {
        {true, kFills[0], kMany, 1024},
        {false, kFills[0], kMany, kMany},
        {true, kFills[1], kMany, 0},
        {false, kFills[1], kMany, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bPsapi ? "PSAPI, " : "Toolhelp32, ") + c.fill.pszName);
        m_fake.m_bHasPsapi = c.bPsapi;
        CTaskManager taskManager;
        ASSERT_EQ(1, (taskManager.Handler()->*c.fill.pfnFill)());
        ASSERT_EQ(c.nProcesses, taskManager.Processes().GetCount());
        EXPECT_EQ(1023u * 4, ProcessAt(taskManager, 1022).m_dwProcessId) << "the first ones, in order";
        const std::vector<std::string> modules = ModuleNames(ProcessAt(taskManager, 0));
        ASSERT_EQ(c.nModules, modules.size());
        if (c.nModules != 0) {
            EXPECT_EQ("C:\\lib\\m1023.dll", modules[1023]);
        }
    }
}

TEST_F(TaskManagerTest, NamesAreCutTo259BytesAndNeverNull) {
    const std::string strLong = "C:\\" + std::string(297, 'x');  // 300 bytes
    const std::string str259 = "C:\\" + std::string(256, 'y');
    // name given by the system, name stored
    const struct {
        std::string strSystem;
        std::string strStored;
    } names[] = {{strLong, strLong.substr(0, 259)}, {str259, str259}, {"", ""}};
    // back end, whether PSAPI has GetProcessImageFileNameA, fill
    const struct {
        bool bPsapi;
        bool bImageName;
        const SFill& fill;
    } setups[] = {
        {true, true, kFills[0]},  {false, true, kFills[0]}, {true, true, kFills[1]},
        {true, false, kFills[1]}, {false, true, kFills[1]},
    };
    for (const auto& setup : setups) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(setup.bPsapi ? "PSAPI" : "Toolhelp32") +
                         (setup.bImageName ? ", " : " without GetProcessImageFileNameA, ") +
                         setup.fill.pszName + ", " + std::to_string(n.strSystem.size()));
            m_fake.RemoveProcess(10);
            m_fake.AddProcess(10, n.strSystem, {n.strSystem}).strImageName = n.strSystem;
            m_fake.m_bHasPsapi = setup.bPsapi;
            m_fake.m_setMissingFunctions.clear();
            if (!setup.bImageName) m_fake.m_setMissingFunctions.insert("GetProcessImageFileNameA");
            CTaskManager taskManager;
            ASSERT_EQ(1, (taskManager.Handler()->*setup.fill.pfnFill)());
            ASSERT_EQ(1u, taskManager.Processes().GetCount());
            const CExeModuleInstance& process = ProcessAt(taskManager, 0);
            ASSERT_NE(nullptr, process.m_pszName.get());
            EXPECT_EQ(n.strStored, process.m_pszName.get());
            const std::vector<std::string> modules = setup.fill.pfnFill == &CLibHandler::FillProcessList
                                                         ? std::vector<std::string>{n.strStored, n.strStored}
                                                         : std::vector<std::string>{};
            EXPECT_EQ(modules, ModuleNames(process));
        }
    }
}

// Counts the destructors that run, to show what a list and an entry release.
class CCountedModule : public CExeModuleInstance {
public:
    CCountedModule(const char* pszName, int& nDeleted)
        : CExeModuleInstance(pszName, nullptr, 0), m_nDeleted(nDeleted) {}
    ~CCountedModule() override { ++m_nDeleted; }

private:
    int& m_nDeleted;
};

TEST_F(TaskManagerTest, DeletingTheFacadeReleasesEntriesListsAndTheLibrary) {
    m_fake.AddProcess(100, "C:\\S5\\STEP5V7.EXE", {"C:\\a.dll", "C:\\b.dll"});
    m_fake.AddProcess(200, "C:\\Run.exe", {"C:\\c.dll"});
    int nDeleted = 0;
    {
        auto taskManager = std::make_unique<CTaskManager>();
        ASSERT_EQ(1, taskManager->Handler()->FillProcessList());
        EXPECT_EQ(1, m_fake.PsapiRefs()) << "the back end keeps PSAPI while it lives";
        CModuleInstance* pProcess =
            taskManager->Processes().Add(std::make_unique<CCountedModule>("C:\\counted.exe", nDeleted));
        pProcess->AddModule(std::make_unique<CCountedModule>("C:\\one.dll", nDeleted));
        pProcess->AddModule(std::make_unique<CCountedModule>("C:\\two.dll", nDeleted));
        EXPECT_EQ(3u, taskManager->Processes().GetCount());
        // Another seam installed by now: the library goes back to the one it came from.
        CFakeProcessSystem::Uninstall();
    }
    EXPECT_EQ(3, nDeleted);
    EXPECT_EQ(0, m_fake.LoadedLibraries());
    EXPECT_EQ(2, m_fake.m_nLoads) << "once by the probe, once by the back end";
    EXPECT_EQ(m_fake.m_nLoads, m_fake.m_nFrees);
    // Further leaks of entries, lists or names show in the leak checker.
}

TEST_F(TaskManagerTest, ListsAndEntriesKeepTheirContracts) {
    int nDeleted = 0;
    CModuleList list;
    CModuleInstance* pFirst = list.Add(std::make_unique<CCountedModule>("a", nDeleted));
    EXPECT_EQ(nullptr, list.Add(nullptr)) << "a null entry is kept, and tolerated by Clear";
    list.Add(std::make_unique<CCountedModule>("b", nDeleted));
    EXPECT_EQ(3u, list.GetCount());
    EXPECT_EQ(pFirst, list.GetAt(0)) << "Add returns the entry it appended";
    EXPECT_EQ(nullptr, list.GetAt(1));
    EXPECT_STREQ("b", list.GetAt(2)->m_pszName.get());
    EXPECT_THROW(list.GetAt(3), CInvalidArgException) << "the error every list raises";
    list.Clear();
    EXPECT_EQ(2, nDeleted);
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_THROW(list.GetAt(0), CInvalidArgException);

    CModuleInstance module("C:\\first.dll", Handle(0x1234));
    module.SetName("C:\\second.dll");
    EXPECT_STREQ("C:\\second.dll", module.m_pszName.get());
    for (const char* pszEmpty : {static_cast<const char*>(nullptr), ""}) {
        module.SetName(pszEmpty);
        ASSERT_NE(nullptr, module.m_pszName.get());
        EXPECT_STREQ("", module.m_pszName.get());
    }
    CModuleInstance unnamed;
    EXPECT_STREQ("", unnamed.m_pszName.get());
    EXPECT_EQ(nullptr, unnamed.m_pModuleList.get());
}

}  // namespace

// The process back ends and the STEP 5 check on the real system, over
// processes that the test starts from copies of its own small programs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "processes/Step5Check.h"
#include "processes/TaskManager.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"

namespace {

// The error code is read when the message is built. In the `ASSERT`/`EXPECT ... <<
// LastErrorText(...)` uses below, that happens only after the check has failed, right after the
// failed call and before another call can overwrite it.
std::string LastErrorText(const std::string& strWhat) {
    return strWhat + " failed, error " + std::to_string(GetLastError());
}

/// The directory of this test program, where its helper programs lie.
std::string ProgramDirectory() {
    // If GetModuleFileNameA fails, the zeroed buffer stays empty and so does the result.
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string strPath = szPath;
    // The trailing backslash is kept so a helper's file name can be appended directly:
    // "C:\t\app.exe" gives "C:\t\". With no backslash at all, npos + 1 wraps to 0 and the result
    // is empty.
    return strPath.substr(0, strPath.find_last_of('\\') + 1);
}

std::string FileNameOf(const char* pszPath) {
    // StripToFileName takes the same buffer as source and target, so the const path is first
    // copied with its terminating zero into a writable buffer.
    std::vector<char> buffer(pszPath, pszPath + std::strlen(pszPath) + 1);
    StripToFileName(buffer.data(), buffer.data());
    return buffer.data();
}

/// Polls until the condition holds or about 20 seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
    // 400 tries with 50 ms between them is about 20 seconds. The check after the loop also counts
    // a condition that became true during the last sleep.
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

/// The system's libraries with some libraries or functions hidden, to
/// present a system without them.
class CHidingLibraries final : public ISystemLibraries {
public:
    // The wrapped libraries are held by reference and must outlive this object. The fixture
    // declares m_system before the two wrappers, so it is set up first.
    CHidingLibraries(ISystemLibraries& system, std::set<std::string> setHidden,
                     std::set<std::string> setHiddenFunctions = {})
        : m_system(system),
          m_setHidden(std::move(setHidden)),
          m_setHiddenFunctions(std::move(setHiddenFunctions)) {}
    LibraryHandle Load(const char* pszName) override {
        // Hidden library names match ignoring case, so "psapi.dll" is hidden by "PSAPI.DLL". A
        // hidden library returns null, as a failed load would.
        for (const std::string& strHidden : m_setHidden)
            if (TextEqualsNoCase(pszName, strHidden.c_str())) return nullptr;
        return m_system.Load(pszName);
    }
    ProcAddress Lookup(LibraryHandle h, const char* pszName) override {
        // Function names are looked up in the set exactly, so case counts here, unlike library
        // names.
        return m_setHiddenFunctions.count(pszName) != 0 ? nullptr : m_system.Lookup(h, pszName);
    }
    // Only handles that came from the wrapped system reach Free, since hidden loads return null.
    void Free(LibraryHandle h) override { m_system.Free(h); }

private:
    ISystemLibraries& m_system;
    std::set<std::string> m_setHidden;
    std::set<std::string> m_setHiddenFunctions;
};

/// A started program, ended when it goes out of scope if it still runs.
class CChildProcess {
public:
    // Zeroing m_info lets End and IsRunning see a null process handle before Start, or after a
    // Start that failed.
    CChildProcess() { std::memset(&m_info, 0, sizeof(m_info)); }
    ~CChildProcess() { End(); }
    // Copies are forbidden because two copies would close the same process and thread handles
    // twice.
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Start(const std::string& strProgram, const std::string& strArguments) {
        // The program path is quoted so a path with spaces stays one argument. For example
        // "C:\dir\a.exe" 60000.
        std::string strCommandLine = "\"" + strProgram + "\" " + strArguments;
        // CreateProcessA takes a writable command-line buffer, so the string is copied into a
        // vector with its own zero.
        std::vector<char> commandLine(strCommandLine.begin(), strCommandLine.end());
        commandLine.push_back('\0');
        STARTUPINFOA startup;
        std::memset(&startup, 0, sizeof(startup));
        startup.cb = sizeof(startup);
        // No handles are inherited and no creation flags are set. On success m_info holds the
        // process and thread handles that End closes.
        return CreateProcessA(strProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &m_info) != FALSE;
    }
    DWORD Id() const { return m_info.dwProcessId; }
    // A process still counts as running while GetExitCodeProcess reports STILL_ACTIVE. With no
    // process, or if the call fails, the result is false.
    bool IsRunning() const {
        DWORD dwCode = 0;
        return m_info.hProcess != nullptr && GetExitCodeProcess(m_info.hProcess, &dwCode) &&
               dwCode == STILL_ACTIVE;
    }
    /// Waits up to 30 seconds for the end; the exit code, or ~0 when it did not end.
    DWORD WaitForExit() {
        // ~0 is the result both when there is no process and when it did not end within 30
        // seconds.
        DWORD dwCode = ~0u;
        if (m_info.hProcess != nullptr && WaitForSingleObject(m_info.hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_info.hProcess, &dwCode);
        return dwCode;
    }
    /// Ends the program if it still runs and lets go of it.
    void End() {
        if (m_info.hProcess == nullptr) return;
        if (IsRunning()) {
            // The wait after TerminateProcess lets the executable file be deleted in TearDown. The
            // termination only starts the end, and a running image cannot be removed.
            TerminateProcess(m_info.hProcess, 1);
            WaitForSingleObject(m_info.hProcess, 30000);
        }
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
        // Clearing m_info makes a second End, including the one in the destructor, return at once.
        std::memset(&m_info, 0, sizeof(m_info));
    }

private:
    PROCESS_INFORMATION m_info;
};

// Each test gets its own scratch directory under the temp path. Everything put into it is recorded
// in m_files and removed in TearDown.
class Win32ProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemp[MAX_PATH] = {};
        ASSERT_NE(0u, GetTempPathA(MAX_PATH, szTemp)) << LastErrorText("GetTempPathA");
        // The process id keeps concurrent test programs apart, and the static counter keeps tests
        // within one program apart. The first test of process 4242 gets
        // "lintra-processes-4242-1\".
        static int s_nDirectory = 0;
        m_strDirectory = std::string(szTemp) + "lintra-processes-" + std::to_string(GetCurrentProcessId()) +
                         "-" + std::to_string(++s_nDirectory) + "\\";
        ASSERT_TRUE(CreateDirectoryA(m_strDirectory.c_str(), nullptr)) << LastErrorText("CreateDirectoryA");
    }
    void TearDown() override {
        // Tests install the member wrappers as the system libraries; uninstalling here keeps a
        // test that stopped early from leaving behind a wrapper that dies with the fixture.
        SetSystemLibraries(nullptr);
        // Entries ending in a backslash are directories. Tests push a directory after the files
        // inside it, so walking in insertion order empties it before RemoveDirectoryA, which needs
        // an empty directory.
        for (const std::string& strPath : m_files) {
            if (strPath.back() == '\\')
                RemoveDirectoryA(strPath.c_str());
            else
                DeleteFileA(strPath.c_str());
        }
        RemoveDirectoryA(m_strDirectory.c_str());
    }

    /// Copies one of the helper programs into the scratch directory under a new name.
    std::string CopyHelper(const char* pszHelper, const std::string& strName) {
        const std::string strSource = ProgramDirectory() + pszHelper;
        const std::string strTarget = m_strDirectory + strName;
        // FALSE lets the copy overwrite an existing file. The target is recorded even when the
        // copy fails; its DeleteFileA then simply fails.
        EXPECT_TRUE(CopyFileA(strSource.c_str(), strTarget.c_str(), FALSE))
            << LastErrorText("CopyFileA " + strSource + " to " + strTarget);
        m_files.push_back(strTarget);
        return strTarget;
    }

    /// The ways to reach the system: as it is (PSAPI), as an older PSAPI
    /// without GetProcessImageFileNameA, and with PSAPI hidden (Toolhelp32).
    struct SBackEnd {
        const char* pszName;
        ISystemLibraries* pLibraries;
    };
    // PSAPI as the system has it, PSAPI with GetProcessImageFileNameA hidden, and PSAPI.DLL hidden
    // so that Toolhelp32 is chosen.
    std::vector<SBackEnd> BackEnds() {
        return {{"PSAPI", &m_system},
                {"PSAPI without GetProcessImageFileNameA", &m_withoutImageName},
                {"Toolhelp32", &m_withoutPsapi}};
    }

    /// A facade made while libraries are installed; its back end keeps using them.
    static std::unique_ptr<CTaskManager> TaskManagerOver(ISystemLibraries& libraries) {
        // The libraries are installed only while the facade is built. The caller must keep them
        // alive for as long as the facade.
        SetSystemLibraries(&libraries);
        auto pTaskManager = std::make_unique<CTaskManager>();
        SetSystemLibraries(nullptr);
        return pTaskManager;
    }

    /// The names listing of the back end over libraries: process identifier to name.
    static std::vector<std::pair<DWORD, std::string>> ListNames(ISystemLibraries& libraries) {
        std::vector<std::pair<DWORD, std::string>> names;
        const auto pTaskManager = TaskManagerOver(libraries);
        CTaskManager& taskManager = *pTaskManager;
        // An empty result stands for both a missing back end and a failed listing.
        if (taskManager.Handler() == nullptr || taskManager.Handler()->FillProcessNames() != 1) return names;
        for (std::size_t i = 0; i < taskManager.Processes().GetCount(); ++i) {
            const auto* pProcess = static_cast<const CExeModuleInstance*>(taskManager.Processes().GetAt(i));
            // The names listing is expected to leave every process without a module list.
            EXPECT_EQ(nullptr, pProcess->m_pModuleList.get()) << pProcess->m_pszName.get();
            names.emplace_back(pProcess->m_dwProcessId, pProcess->m_pszName.get());
        }
        return names;
    }

    /// True when the back end over libraries lists a process with that
    /// executable file name and identifier; fills its module names.
    static bool FindProcess(ISystemLibraries& libraries, DWORD dwId, const std::string& strFileName,
                            std::vector<std::string>* pModules = nullptr) {
        const auto pTaskManager = TaskManagerOver(libraries);
        CTaskManager& taskManager = *pTaskManager;
        if (taskManager.Handler() == nullptr || taskManager.Handler()->FillProcessList() != 1) return false;
        for (std::size_t i = 0; i < taskManager.Processes().GetCount(); ++i) {
            const auto* pProcess = static_cast<const CExeModuleInstance*>(taskManager.Processes().GetAt(i));
            // A process matches on its identifier plus its file name without the directory,
            // compared ignoring case. Identifier reuse alone thus cannot give a false match.
            if (pProcess->m_dwProcessId != dwId ||
                !TextEqualsNoCase(FileNameOf(pProcess->m_pszName.get()).c_str(), strFileName.c_str()))
                continue;
            // Module names are appended in the back end's order. The own-process test relies on
            // the executable coming first.
            if (pModules != nullptr && pProcess->m_pModuleList != nullptr)
                for (const auto& pModule : *pProcess->m_pModuleList)
                    pModules->push_back(pModule->m_pszName.get());
            return true;
        }
        return false;
    }

    std::string m_strDirectory;
    std::vector<std::string> m_files;
    // The order of these members matters: m_system must be initialized before the wrappers that
    // bind to it.
    ISystemLibraries& m_system = SystemLibraries();
    CHidingLibraries m_withoutPsapi{m_system, {"PSAPI.DLL"}};
    CHidingLibraries m_withoutImageName{m_system, {}, {"GetProcessImageFileNameA"}};
};

TEST_F(Win32ProcessesTest, EachBackEndIsChosenAndBindsItsFunctions) {
    {
        const auto pTaskManager = TaskManagerOver(m_system);
        CPsapiHandler* pPsapi = dynamic_cast<CPsapiHandler*>(pTaskManager->Handler());
        ASSERT_NE(nullptr, pPsapi) << "PSAPI is preferred where it loads";
        EXPECT_EQ(1, pPsapi->LoadFunctions());
    }
    const auto pTaskManager = TaskManagerOver(m_withoutPsapi);
    CToolhelpHandler* pToolhelp = dynamic_cast<CToolhelpHandler*>(pTaskManager->Handler());
    ASSERT_NE(nullptr, pToolhelp) << "Toolhelp32 without PSAPI";
    EXPECT_EQ(1, pToolhelp->LoadFunctions());
}

TEST_F(Win32ProcessesTest, OwnProcessIsListedWithItsExecutableFirst) {
    char szSelf[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, szSelf, MAX_PATH));
    for (const SBackEnd& backEnd : BackEnds()) {
        SCOPED_TRACE(backEnd.pszName);
        std::vector<std::string> modules;
        // The test program itself must be found by every back end. Its module list must start with
        // its full executable path and include kernel32.dll.
        ASSERT_TRUE(FindProcess(*backEnd.pLibraries, GetCurrentProcessId(), FileNameOf(szSelf), &modules));
        ASSERT_LE(2u, modules.size()) << "the executable and at least the system libraries";
        EXPECT_TRUE(TextEqualsNoCase(szSelf, modules[0].c_str())) << modules[0];
        bool bKernel = false;
        for (const std::string& strModule : modules)
            bKernel = bKernel || TextEqualsNoCase(FileNameOf(strModule.c_str()).c_str(), "kernel32.dll");
        EXPECT_TRUE(bKernel);
    }
}

TEST_F(Win32ProcessesTest, NamesListingFindsAStartedProgramByItsFileName) {
    const std::string strProgram = CopyHelper("lintra_test_sleeper.exe", "Lintra-Names.exe");
    CChildProcess child;
    ASSERT_TRUE(child.Start(strProgram, "60000")) << LastErrorText("CreateProcessA " + strProgram);
    for (const SBackEnd& backEnd : BackEnds()) {
        SCOPED_TRACE(backEnd.pszName);
        std::string strName;
        // The listing is retried because a process started just now need not appear in the very
        // next snapshot.
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& process : ListNames(*backEnd.pLibraries))
                if (process.first == child.Id()) strName = process.second;
            return !strName.empty();
        })) << "the started program never showed in the names listing";
        EXPECT_TRUE(TextEqualsNoCase(FileNameOf(strName.c_str()).c_str(), "Lintra-Names.exe")) << strName;
        // Over the unchanged system the name starts with "\Device\". With the function hidden, the
        // name equals the path the program was started from, ignoring case.
        if (backEnd.pLibraries == &m_system) {
            // GetProcessImageFileNameA gives the kernel's form of the path.
            EXPECT_EQ(0u, strName.find("\\Device\\")) << strName;
        } else if (backEnd.pLibraries == &m_withoutImageName) {
            EXPECT_TRUE(TextEqualsNoCase(strName.c_str(), strProgram.c_str())) << strName;
        }
    }
}

TEST_F(Win32ProcessesTest, PsapiNamesAgreeWithTheProcessSnapshot) {
    // Every process that PSAPI opens gets its name from GetProcessImageFileNameA;
    // Toolhelp32 reads the same processes' names without opening them.
    const std::string strProgram = CopyHelper("lintra_test_sleeper.exe", "Lintra-Agree.exe");
    CChildProcess child;
    ASSERT_TRUE(child.Start(strProgram, "60000")) << LastErrorText("CreateProcessA " + strProgram);
    // Waiting until PSAPI lists the child means both snapshots below are taken after it has
    // started.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& process : ListNames(m_system))
            if (process.first == child.Id()) return true;
        return false;
    }));
    const auto psapi = ListNames(m_system);
    const auto toolhelp = ListNames(m_withoutPsapi);
    // The two listings are taken one after the other, so processes can come and go in between.
    // Only identifiers present in both are compared and counted.
    std::size_t nCompared = 0;
    for (const auto& process : psapi) {
        SCOPED_TRACE("process " + std::to_string(process.first) + " " + process.second);
        EXPECT_FALSE(process.second.empty()) << "GetProcessImageFileNameA failed for it";
        for (const auto& other : toolhelp) {
            if (other.first != process.first) continue;
            EXPECT_TRUE(TextEqualsNoCase(FileNameOf(process.second.c_str()).c_str(),
                                         FileNameOf(other.second.c_str()).c_str()))
                << "Toolhelp32 says " << other.second;
            ++nCompared;
        }
    }
    EXPECT_LE(3u, nCompared) << "the test program, its child and at least one system process";
}

TEST_F(Win32ProcessesTest, RunningStep5IsFoundThroughEachBackEndUntilItEnds) {
    // file name of the started copy, counts as STEP 5
    const struct {
        const char* pszFileName;
        bool bStep5;
    } cases[] = {
        {"STEP5V7.EXE", true},
        {"step5v7.exe", true},
        {"XSTEP5V7.EXE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFileName);
        // Each case gets its own subdirectory. Names differing only in case, such as "STEP5V7.EXE"
        // and "step5v7.exe", are one file on a case-insensitive file system, and the first may
        // still be running.
        const std::string strSubdirectory = m_strDirectory + "run-" + std::to_string(&c - cases) + "\\";
        ASSERT_TRUE(CreateDirectoryA(strSubdirectory.c_str(), nullptr)) << LastErrorText("CreateDirectoryA");
        const std::string strProgram =
            CopyHelper("lintra_test_sleeper.exe", "run-" + std::to_string(&c - cases) + "\\" + c.pszFileName);
        CChildProcess child;
        ASSERT_TRUE(child.Start(strProgram, "60000")) << LastErrorText("CreateProcessA " + strProgram);
        for (const SBackEnd& backEnd : BackEnds()) {
            SCOPED_TRACE(backEnd.pszName);
            // The program must be listed before IsStep5Running is asked. Otherwise a false result
            // could mean only that the snapshot came too early.
            ASSERT_TRUE(WaitFor([&] { return FindProcess(*backEnd.pLibraries, child.Id(), c.pszFileName); }))
                << "the started program never showed in the process list";
            SetSystemLibraries(backEnd.pLibraries);
            EXPECT_EQ(c.bStep5, IsStep5Running());
        }
        child.End();
        for (const SBackEnd& backEnd : BackEnds()) {
            SCOPED_TRACE(std::string(backEnd.pszName) + ", ended");
            SetSystemLibraries(backEnd.pLibraries);
            // Polling allows for an ended process that still shows in a listing for a short while.
            EXPECT_TRUE(WaitFor([] { return !IsStep5Running(); }));
        }
        SetSystemLibraries(nullptr);
        // Pushed after the copied file, so TearDown removes the file first and then the emptied
        // directory.
        m_files.push_back(strSubdirectory);  // removed after the files
    }
}

TEST_F(Win32ProcessesTest, TheFullPathsOfRunningStep5ProgramsAreFoundThroughEachBackEnd) {
    const std::string strFirstDirectory = m_strDirectory + "first\\";
    const std::string strSecondDirectory = m_strDirectory + "second\\";
    for (const std::string& strDirectory : {strFirstDirectory, strSecondDirectory})
        ASSERT_TRUE(CreateDirectoryA(strDirectory.c_str(), nullptr)) << LastErrorText("CreateDirectoryA");
    const std::string strFirst = CopyHelper("lintra_test_sleeper.exe", "first\\STEP5V7.EXE");
    const std::string strSecond = CopyHelper("lintra_test_sleeper.exe", "second\\step5v7.exe");
    // Its name only ends in the module name, so it must not be among the two paths found.
    const std::string strOther = CopyHelper("lintra_test_sleeper.exe", "second\\XSTEP5V7.EXE");
    CChildProcess first, second, other;
    ASSERT_TRUE(first.Start(strFirst, "60000")) << LastErrorText("CreateProcessA " + strFirst);
    ASSERT_TRUE(second.Start(strSecond, "60000")) << LastErrorText("CreateProcessA " + strSecond);
    ASSERT_TRUE(other.Start(strOther, "60000")) << LastErrorText("CreateProcessA " + strOther);
    for (const SBackEnd& backEnd : BackEnds()) {
        SCOPED_TRACE(backEnd.pszName);
        ASSERT_TRUE(WaitFor([&] {
            return FindProcess(*backEnd.pLibraries, first.Id(), "STEP5V7.EXE") &&
                   FindProcess(*backEnd.pLibraries, second.Id(), "step5v7.exe");
        })) << "the started programs never showed in the process list";
        SetSystemLibraries(backEnd.pLibraries);
        std::vector<std::string> paths;
        ASSERT_TRUE(FindRunningExecutables(Step5ModuleName, paths));
        SetSystemLibraries(nullptr);
        ASSERT_EQ(2u, paths.size());
        // In the system's order, which need not be the order of the starts.
        const bool bFirstFirst = TextEqualsNoCase(paths[0].c_str(), strFirst.c_str());
        EXPECT_TRUE(TextEqualsNoCase(paths[bFirstFirst ? 0 : 1].c_str(), strFirst.c_str())) << paths[0];
        EXPECT_TRUE(TextEqualsNoCase(paths[bFirstFirst ? 1 : 0].c_str(), strSecond.c_str())) << paths[1];
    }
    first.End();
    second.End();
    other.End();
    // The directories follow their files in m_files, so they are empty when TearDown removes them.
    m_files.push_back(strFirstDirectory);  // removed after the files
    m_files.push_back(strSecondDirectory);
}

TEST_F(Win32ProcessesTest, SleeperEndsWithZeroAfterItsTime) {
    const std::string strProgram = CopyHelper("lintra_test_sleeper.exe", "STEP5V7.EXE");
    CChildProcess child;
    // The sleeper is given "100" so it ends on its own. WaitForExit would report ~0 if it were
    // still running after 30 seconds.
    ASSERT_TRUE(child.Start(strProgram, "100")) << LastErrorText("CreateProcessA " + strProgram);
    EXPECT_EQ(0u, child.WaitForExit());
    child.End();
    for (const SBackEnd& backEnd : BackEnds()) {
        SCOPED_TRACE(backEnd.pszName);
        SetSystemLibraries(backEnd.pLibraries);
        EXPECT_TRUE(WaitFor([] { return !IsStep5Running(); }));
    }
}

TEST_F(Win32ProcessesTest, ALoadedLibraryOfThatNameDoesNotCount) {
    // A library copied under the STEP 5 executable's name is passed to the host as a quoted path
    // in its arguments.
    const std::string strLibrary = CopyHelper("lintra_test_library.dll", "STEP5V7.EXE");
    const std::string strHost = CopyHelper("lintra_test_sleeper.exe", "host.exe");
    CChildProcess child;
    ASSERT_TRUE(child.Start(strHost, "60000 \"" + strLibrary + "\""))
        << LastErrorText("CreateProcessA " + strHost);
    for (const SBackEnd& backEnd : BackEnds()) {
        SCOPED_TRACE(backEnd.pszName);
        // Wait until the library shows among the host's modules.
        ASSERT_TRUE(WaitFor([&] {
            std::vector<std::string> modules;
            if (!FindProcess(*backEnd.pLibraries, child.Id(), "host.exe", &modules)) return false;
            for (const std::string& strModule : modules)
                if (TextEqualsNoCase(FileNameOf(strModule.c_str()).c_str(), "STEP5V7.EXE")) return true;
            return false;
        })) << "the host never listed the library (still running: "
            << child.IsRunning() << ")";
        SetSystemLibraries(backEnd.pLibraries);
        EXPECT_FALSE(IsStep5Running());
    }
}

}  // namespace

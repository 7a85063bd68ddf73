// Two instances of the tool that press OK at the same moment, as two users in
// two sessions may: two processes that read the real driver file's table,
// then write it at once with OK's guarded write. One writes; the other waits
// for the machine-wide lock and then finds the table changed, or gives up
// after its wait; the driver file is the old one or the new one, never a mix.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/WriteLock.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "tests/support/DriverImage.h"
#include "tests/support/PeChecksum.h"
#include "tests/support/ProcessState.h"

namespace {

std::string ProbePath() {
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string strPath(szPath);
    return strPath.substr(0, strPath.rfind('\\') + 1) + "lintra_write_probe.exe";
}

void WriteFileBytes(const std::string& strPath, const std::vector<uint8_t>& data) {
    SetFileAttributesA(strPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE h = CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << strPath;
    DWORD cb = 0;
    ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &cb, nullptr));
    CloseHandle(h);
}

std::vector<uint8_t> ReadFileBytes(const std::string& strPath) {
    std::vector<uint8_t> data;
    HANDLE h =
        CreateFileA(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return data;
    uint8_t buffer[4096];
    DWORD cb = 0;
    while (ReadFile(h, buffer, sizeof buffer, &cb, nullptr) && cb != 0)
        data.insert(data.end(), buffer, buffer + cb);
    CloseHandle(h);
    return data;
}

/// The unpatched image with COM 1 named in both table copies.
std::vector<uint8_t> ImageWithCom1(const char16_t* pszName) {
    SDriverImageOptions options;
    if (pszName != nullptr) options.astrFirstCopy[0] = options.astrSecondCopy[0] = pszName;
    return MakeDriverImage(options);
}

/// Whether the image equals `expected` outside the checksum field, and its
/// checksum field holds its true PE checksum (or, untouched, expected's).
bool SameWithTrueOrOriginalChecksum(const std::vector<uint8_t>& image, const std::vector<uint8_t>& expected) {
    if (image.size() != expected.size()) return false;
    for (size_t i = 0; i < image.size(); ++i) {
        if (i >= kChecksumFieldOffset && i < kChecksumFieldOffset + 4) continue;
        if (image[i] != expected[i]) return false;
    }
    uint32_t dwStored = 0;
    for (int i = 3; i >= 0; --i) dwStored = (dwStored << 8) | image[kChecksumFieldOffset + i];
    uint32_t dwExpected = 0;
    for (int i = 3; i >= 0; --i) dwExpected = (dwExpected << 8) | expected[kChecksumFieldOffset + i];
    return dwStored == ComputeImageChecksum(image.data(), image.size()) || dwStored == dwExpected;
}

/// Closes its handles and ends any process still running.
struct SProbes {
    std::vector<HANDLE> arProcesses;
    ~SProbes() {
        for (HANDLE h : arProcesses) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 99);
            CloseHandle(h);
        }
    }
};

struct SRaceCase {
    const char* pszName;
    /// The time each probe spends inside the lock before it writes.
    DWORD dwWaitInsideMs;
    /// What the probe that does not write reports.
    int nLoserResult;
};
void PrintTo(const SRaceCase& c, std::ostream* os) { *os << c.pszName; }

class WriteLockTest : public ::testing::TestWithParam<SRaceCase> {
protected:
    void SetUp() override {
        ResetProcessState();
        SetDriverFileSystem(nullptr);
        ASSERT_TRUE(BuildDriverPaths());
        m_original = ImageWithCom1(nullptr);
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(g_strDriverPath, m_original));
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(g_strBackupPath, m_original));
    }
    void TearDown() override {
        SetFileAttributesA(g_strBackupPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(g_strBackupPath.c_str());
    }

    std::vector<uint8_t> m_original;
};

TEST_P(WriteLockTest, OneWritesTheOtherWritesNothingAndTheFileIsOldOrNew) {
    const SRaceCase& c = GetParam();
    const std::string strTag = std::to_string(GetCurrentProcessId()) + "." + c.pszName;
    const std::string strReady = "LintraWriteLockTest.Ready." + strTag;
    const std::string strGo = "LintraWriteLockTest.Go." + strTag;
    HANDLE hReady = CreateSemaphoreA(nullptr, 0, 2, strReady.c_str());
    HANDLE hGo = CreateEventA(nullptr, TRUE, FALSE, strGo.c_str());
    ASSERT_NE(hReady, nullptr);
    ASSERT_NE(hGo, nullptr);

    const char* const apszNames[2] = {"\\Device\\VCP0", "\\Device\\VCP1"};
    const char16_t* const apszWide[2] = {u"\\Device\\VCP0", u"\\Device\\VCP1"};
    SProbes probes;
    for (const char* pszName : apszNames) {
        std::string strCommandLine = "\"" + ProbePath() + "\" " + pszName + " " +
                                     std::to_string(c.dwWaitInsideMs) + " " + strReady + " " + strGo;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessA(ProbePath().c_str(), &strCommandLine[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &si, &pi))
            << ProbePath() << " error " << GetLastError();
        CloseHandle(pi.hThread);
        probes.arProcesses.push_back(pi.hProcess);
    }
    // Both have read the table before either writes.
    for (int i = 0; i < 2; ++i) {
        HANDLE ahWait[2] = {hReady, probes.arProcesses[static_cast<size_t>(i)]};
        ASSERT_EQ(WaitForMultipleObjects(2, ahWait, FALSE, 60000), WAIT_OBJECT_0)
            << "a probe did not get ready";
    }
    SetEvent(hGo);
    ASSERT_EQ(WaitForMultipleObjects(2, probes.arProcesses.data(), TRUE, 60000), WAIT_OBJECT_0)
        << "the probes did not end";

    DWORD adwExit[2] = {};
    for (int i = 0; i < 2; ++i) GetExitCodeProcess(probes.arProcesses[static_cast<size_t>(i)], &adwExit[i]);
    CloseHandle(hReady);
    CloseHandle(hGo);
    SCOPED_TRACE("results " + std::to_string(adwExit[0]) + " and " + std::to_string(adwExit[1]));
    const int nWinner = adwExit[0] == static_cast<DWORD>(kGuardedWritten) ? 0 : 1;
    EXPECT_EQ(adwExit[nWinner], static_cast<DWORD>(kGuardedWritten)) << "neither probe wrote";
    EXPECT_EQ(adwExit[1 - nWinner], static_cast<DWORD>(c.nLoserResult));

    const std::vector<uint8_t> now = ReadFileBytes(g_strDriverPath);
    EXPECT_TRUE(SameWithTrueOrOriginalChecksum(now, ImageWithCom1(apszWide[nWinner])))
        << "the driver file is not the one written by the probe that reported writing";
}

const SRaceCase kRaceCases[] = {
    // The second waits for the first's write, then finds the table changed.
    {"AtOnce", 0, kGuardedTableChanged},
    {"SlowWrite", 1000, kGuardedTableChanged},
    // The first holds the lock longer than the second waits.
    {"WriteLongerThanTheWait", kWriteLockWaitMs + 2000, kGuardedLocked},
};
INSTANTIATE_TEST_SUITE_P(Races, WriteLockTest, ::testing::ValuesIn(kRaceCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

/// Takes the write lock and ends holding it, as a process that died would.
DWORD WINAPI TakeLockAndEnd(LPVOID) {
    HANDLE hMutex = CreateMutexW(nullptr, FALSE, kWriteLockName);
    WaitForSingleObject(hMutex, INFINITE);
    return 0;
}

TEST(WriteLockAbandoned, ALockWhoseHolderDiedIsTakenOver) {
    HANDLE hThread = CreateThread(nullptr, 0, TakeLockAndEnd, nullptr, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    CloseHandle(hThread);
    CDriverWriteLock lock(0);
    EXPECT_TRUE(lock.IsHeld());
}

}  // namespace

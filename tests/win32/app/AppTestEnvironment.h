// The surroundings of the application's dialogs in the dialog tests: the
// serial ports and adapter ports seeded as real registry keys of the test's
// own Wine prefix, the driver file in an in-memory file system, a process
// list in which STEP 5 may run, and the settings key. Every test starts from
// an empty inventory, default driver state and no stored settings.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Language.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "inventory/PortLists.h"
#include "strings/AssembledStrings.h"
#include "tests/support/DriverImage.h"
#include "tests/support/FakeDriverFileSystem.h"
#include "tests/support/FakeProcessSystem.h"
#include "tests/support/ProcessState.h"
#include "tests/win32/framework/DialogDriver.h"
#include "tests/win32/support/RegistrySeed.h"

namespace apptest {

constexpr const char* kSettingsKey = "SOFTWARE\\Velkor Sandrel GmbH\\VelkorusbConfig";
constexpr const char* kSystemDirectory = "C:\\windows\\system32";
constexpr const char* kDriverPath = "C:\\windows\\system32\\drivers\\S5AS511.sys";
constexpr const char* kBackupPath = "C:\\windows\\system32\\drivers\\S5AS511.bak";
constexpr const char* kSparePath = "C:\\windows\\system32\\drivers\\S5AS511.org";

// The registry is seeded through the Windows tests' one seeder; these fail
// the test where the seeding fails.
using regseed::kFtdiBusKey;
using regseed::kSerialCommKey;
using regseed::SAdapterPort;

inline void DeleteKeyTree(HKEY hRoot, const std::string& strPath) {
    EXPECT_TRUE(regseed::DeleteRegistryTree(hRoot, strPath));
}

inline void SetStringValue(HKEY hRoot, const std::string& strKey, const char* pszName,
                           const std::string& strValue) {
    ASSERT_TRUE(regseed::SetRegistryString(hRoot, strKey, pszName, strValue));
}

/// The serial-port map holds exactly these (device name, port name) pairs.
/// Wine's own entry is removed first.
inline void SeedSerialPorts(const std::vector<std::pair<std::string, std::string>>& ports) {
    ASSERT_TRUE(regseed::SeedSerialCommMap(ports));
}

/// The adapter bus holds exactly these ports, each as instance 0000.
inline void SeedAdapterPorts(const std::vector<SAdapterPort>& ports) {
    ASSERT_TRUE(regseed::SeedAdapterBus(ports));
}

/// Reads a value of the settings key; false when it is absent.
inline bool ReadSetting(const char* pszName, std::vector<BYTE>& data, DWORD* pdwType = nullptr) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    DWORD dwType = 0;
    DWORD cb = 0;
    LONG lResult = RegQueryValueExA(hKey, pszName, nullptr, &dwType, nullptr, &cb);
    if (lResult == ERROR_SUCCESS) {
        data.assign(cb, 0);
        lResult = RegQueryValueExA(hKey, pszName, nullptr, &dwType, data.data(), &cb);
    }
    RegCloseKey(hKey);
    if (pdwType) *pdwType = dwType;
    return lResult == ERROR_SUCCESS;
}

inline bool HasSetting(const char* pszName) {
    std::vector<BYTE> data;
    return ReadSetting(pszName, data);
}

inline void WriteSetting(const char* pszName, DWORD dwType, const void* pData, DWORD cbData) {
    ASSERT_TRUE(regseed::SetRegistryValue(HKEY_CURRENT_USER, kSettingsKey, pszName, dwType, pData, cbData));
}

inline void WriteLanguageSetting(DWORD dwLanguage) { WriteSetting("LanguageID", REG_DWORD, &dwLanguage, 4); }

/// The UTF-16 form of an ASCII device name.
inline std::u16string Wide(const std::string& strName) { return Widen(strName); }

/// The usual fixture: two adapter ports (COM5 and COM6) among three serial
/// ports, a known unpatched driver file with the default names, no STEP 5.
class CAppTest : public ::testing::Test {
public:
    void SetUp() override {
        // A run under another locale names the code page it was started for.
        if (const char* pszCodePage = getenv("LINTRA_EXPECT_CODE_PAGE")) {
            ASSERT_EQ(strtoul(pszCodePage, nullptr, 10), GetACP()) << "the locale did not set the code page";
        }
        ResetProcessState();
        SetLanguageID(0);
        DeleteKeyTree(HKEY_CURRENT_USER, kSettingsKey);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kSettingsKey);

        SeedSerialPorts(
            {{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}, {"\\Device\\VCP1", "COM6"}});
        SeedAdapterPorts({{"VID_0403+PID_6010+LT0001A", "USB Serial Port (COM5)", "COM5"},
                          {"VID_0403+PID_6010+LT0001B", "USB Serial Port (COM6)", "COM6"}});

        // Fresh fakes for every case, also when a test loops over cases.
        SetDriverFileSystem(nullptr);
        CFakeProcessSystem::Uninstall();
        m_pFiles.reset();
        m_pProcesses.reset();
        m_pFiles.reset(new CFakeDriverFileSystem);
        m_pProcesses.reset(new CFakeProcessSystem);
        // A process list that can be read holds the program itself.
        m_pProcesses->AddProcess(1000, "C:\\Program Files\\Lintra Config\\LintraConfig.exe");
        Files().SetSystemDirectory(kSystemDirectory);
        PutDriver(SDriverImageOptions());
        SetDriverFileSystem(m_pFiles.get());
        m_pProcesses->Install();
    }

    void TearDown() override {
        SetDriverFileSystem(nullptr);
        CFakeProcessSystem::Uninstall();
        ResetProcessState();
    }

    /// Starts the next case of a table afresh, as each test starts: through
    /// the fixture's own TearDown and SetUp, those of a derived one included.
    void StartNextCase() {
        TearDown();
        SetUp();
    }

    /// Puts a driver file with the given options in place.
    void PutDriver(const SDriverImageOptions& options) {
        Files().PutFile(kDriverPath, MakeDriverImage(options));
    }

    /// A driver file whose table copies both hold these names.
    void PutDriverWithNames(const std::u16string (&names)[4]) {
        SDriverImageOptions options;
        for (int i = 0; i < 4; ++i) options.astrFirstCopy[i] = options.astrSecondCopy[i] = names[i];
        PutDriver(options);
    }

    /// Makes STEP 5 run (as process 4711) or end.
    void SetStep5Running(bool bRunning) {
        if (bRunning) {
            Processes().AddProcess(4711, "C:\\SIEMENS\\STEP5\\S5_ST\\STEP5V7.EXE");
        } else {
            Processes().RemoveProcess(4711);
        }
    }

    CFakeDriverFileSystem& Files() { return *m_pFiles; }
    CFakeProcessSystem& Processes() { return *m_pProcesses; }

private:
    std::unique_ptr<CFakeDriverFileSystem> m_pFiles;
    std::unique_ptr<CFakeProcessSystem> m_pProcesses;
};

}  // namespace apptest

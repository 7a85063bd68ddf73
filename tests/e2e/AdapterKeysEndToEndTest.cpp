// The built LintraConfig.exe on a machine as technicians leave it, and with
// port names that the ANSI code page cannot spell:
// - the adapter bus keeps keys of adapters once plugged in, with port names
//   that now belong to other devices: one on the PC's own COM1, one on COM5,
//   now port A's. Only adapters that are plugged in are offered, and never
//   one on the PC's own port;
// - a Polish and a Russian port name show as the registry spells them on a
//   code page without those letters, a port without a friendly name shows
//   its port name, and a device name that the driver file cannot hold exactly
//   is refused with a message, nothing written.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"
#include "tests/win32/support/RegistrySeed.h"

namespace e2e {
namespace {

const wchar_t* const kDefaultEntry = L"- Default -";
const wchar_t* const kSuccess =
    L" The driver was successfully installed. \n Please select the serial interface \n within the orignal "
    L"STEP5\u00AE software. ";

/// Keys that adapters once plugged in left on the bus.
struct SLeftKey {
    const char* pszDeviceKey;
    const char* pszFriendlyName;
    const char* pszPortName;
};
const SLeftKey kLeftKeys[] = {
    {"VID_0403+PID_6001+FT0COM1", "USB Serial Port (COM1)", "COM1"},
    {"VID_0403+PID_6001+FT0OLD5", "Old Lintra (COM5)", "COM5"},
};

std::set<std::wstring> EntrySet(HWND hDlg, int nId) {
    const std::vector<std::wstring> arEntries = ComboEntries(hDlg, nId);
    return std::set<std::wstring>(arEntries.begin(), arEntries.end());
}

std::string Printable(const std::set<std::wstring>& entries) {
    std::string str;
    for (const std::wstring& strEntry : entries) str += " " + ::testing::PrintToString(strEntry);
    return str;
}

class CToolTest : public CUsualMachineTest {
protected:
    ::testing::AssertionResult StartTool(HWND& hDlg) {
        std::string strError;
        m_hTool = m_processes.Start(E2eArgs().strTool, "", strError);
        if (!m_hTool) return ::testing::AssertionFailure() << strError;
        return WaitForDialog({kCaptionEnglish, nullptr, kIdComFirst, GetProcessId(m_hTool)},
                             "the main dialog", hDlg);
    }

    /// Starts the tool and waits until its checks have passed.
    void StartAndPassChecks(HWND& hDlg) {
        ASSERT_TRUE(StartTool(hDlg));
        HWND hBox = nullptr;
        ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
        ASSERT_EQ(hBox, nullptr) << "unexpected message: "
                                 << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
    }

    std::vector<uint8_t> DriverFile() {
        std::vector<uint8_t> driver;
        EXPECT_TRUE(ReadWholeFile(DriverPath(), driver)) << DriverPath();
        return driver;
    }

    CProcessGroup m_processes;
    HANDLE m_hTool = nullptr;
};

// ---- keys of adapters that are no longer plugged in

struct SKeysCase {
    const char* pszName;
    bool bPresentList;  ///< Windows lists the devices that the bus's driver runs
    std::set<std::wstring> offered;
};
void PrintTo(const SKeysCase& c, std::ostream* os) { *os << c.pszName; }

class CLeftBusKeysTest : public CToolTest, public ::testing::WithParamInterface<SKeysCase> {
protected:
    void SetUp() override {
        CToolTest::SetUp();
        if (HasFatalFailure()) return;
        // The PC's own COM1, as the system's serial port driver names it.
        ASSERT_TRUE(regseed::AddSerialPort("\\Device\\Serial0", "COM1"));
        for (const SLeftKey& key : kLeftKeys)
            ASSERT_TRUE(regseed::AddAdapterPort(key.pszDeviceKey, key.pszFriendlyName, key.pszPortName));
        if (!GetParam().bPresentList) {
            ASSERT_TRUE(regseed::DeletePresentAdapters());
        }
    }

    void TearDown() override {
        m_processes.KillAll();
        for (const SLeftKey& key : kLeftKeys) {
            EXPECT_TRUE(regseed::DeleteRegistryTree(
                HKEY_LOCAL_MACHINE, std::string(regseed::kFtdiBusKey) + "\\" + key.pszDeviceKey));
        }
        EXPECT_TRUE(SeedAdapterRegistry());
    }
};

TEST_P(CLeftBusKeysTest, OffersOnlyPluggedInAdaptersAndNeverThePcsOwnPort) {
    HWND hDlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndPassChecks(hDlg));
    for (int nPort = 0; nPort < 4; ++nPort) {
        const std::set<std::wstring> entries = EntrySet(hDlg, kIdComFirst + nPort);
        EXPECT_EQ(entries, GetParam().offered) << "COM " << nPort + 1 << " offers" << Printable(entries);
    }

    // Port A, whose port name a left key also holds, is written as itself.
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, Widen(kAdapterPorts[0].pszFriendlyName)));
    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, kSuccess));
    ASSERT_TRUE(WaitForExit(m_hTool, kWaitMs)) << "the tool did not end after the success message";
    const std::vector<uint8_t> patched = DriverFile();
    ASSERT_EQ(patched.size(), kDriverFileSize);
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 0), ExpectedSlotBytes(kAdapterPorts[0].pszDeviceName));
}

const SKeysCase kKeysCases[] = {
    // Only the two ports plugged in.
    {"PresentList", true, {kDefaultEntry, L"USB Serial Port (COM5)", L"USB Serial Port (COM6)"}},
    // Without the list every key stays as before, but none on the PC's own port.
    {"NoPresentList",
     false,
     {kDefaultEntry, L"Old Lintra (COM5)", L"USB Serial Port (COM5)", L"USB Serial Port (COM6)"}},
};
INSTANTIATE_TEST_SUITE_P(Machines, CLeftBusKeysTest, ::testing::ValuesIn(kKeysCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// ---- names the ANSI code page cannot spell

const char* const kPolishKey = kAdapterPorts[0].pszDeviceKey;   // COM5, \Device\VCP0
const char* const kUnnamedKey = kAdapterPorts[1].pszDeviceKey;  // COM6, \Device\VCP1
const char* const kRussianKey = "VID_0403+PID_6010+LT4711C";    // COM7
const wchar_t* const kPolishName = L"Port szeregowy \u0141\u0105cze (COM5)";
const wchar_t* const kRussianName =
    L"\u041F\u043E\u0441\u043B\u0435\u0434\u043E\u0432\u0430\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
    L"\u043F\u043E\u0440\u0442 (COM7)";
// The Russian driver also names its device in Cyrillic letters.
const wchar_t* const kRussianDevice = L"\\Device\\\u041F\u043E\u0440\u04427";

class CPortNamesTest : public CToolTest {
protected:
    void SetUp() override {
        CToolTest::SetUp();
        if (HasFatalFailure()) return;
        const std::string strBus = std::string(regseed::kFtdiBusKey) + "\\";
        ASSERT_TRUE(regseed::SetRegistryStringWide(HKEY_LOCAL_MACHINE, strBus + kPolishKey + "\\0000",
                                                   L"FriendlyName", kPolishName));
        ASSERT_TRUE(regseed::SetRegistryString(HKEY_LOCAL_MACHINE, strBus + kUnnamedKey + "\\0000",
                                               "FriendlyName", ""));
        ASSERT_TRUE(regseed::AddAdapterPort(kRussianKey, nullptr, "COM7"));
        ASSERT_TRUE(regseed::SetRegistryStringWide(HKEY_LOCAL_MACHINE, strBus + kRussianKey + "\\0000",
                                                   L"FriendlyName", kRussianName));
        ASSERT_TRUE(regseed::SetRegistryStringWide(HKEY_LOCAL_MACHINE, regseed::kSerialCommKey,
                                                   kRussianDevice, L"COM7"));
        ASSERT_TRUE(regseed::AddPresentAdapter(kRussianKey));
    }

    void TearDown() override {
        m_processes.KillAll();
        EXPECT_TRUE(regseed::DeleteRegistryTree(HKEY_LOCAL_MACHINE,
                                                std::string(regseed::kFtdiBusKey) + "\\" + kRussianKey));
        HKEY hMap = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, regseed::kSerialCommKey, 0, KEY_SET_VALUE, &hMap) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(hMap, kRussianDevice);
            RegCloseKey(hMap);
        }
        EXPECT_TRUE(SeedAdapterRegistry());
    }
};

TEST_F(CPortNamesTest, NamesShowAsTheRegistrySpellsThemAndOnlyExactDeviceNamesAreWritten) {
    HWND hDlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAndPassChecks(hDlg));
    const std::set<std::wstring> expected = {kDefaultEntry, kPolishName, kRussianName, L"COM6"};
    for (int nPort = 0; nPort < 4; ++nPort) {
        const std::set<std::wstring> entries = EntrySet(hDlg, kIdComFirst + nPort);
        EXPECT_EQ(entries, expected) << "COM " << nPort + 1 << " offers" << Printable(entries);
    }

    // The Russian port's device name cannot go into the driver file as the
    // system spells it: refused, nothing written, the choice kept.
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, kRussianName));
    ASSERT_NO_FATAL_FAILURE(
        PressOkExpectingMessage(hDlg, std::wstring(L"Error, the device name ") + kRussianDevice +
                                          L" of the adaptor port chosen for COM 1 cannot be written into the "
                                          L"STEP5\u00AE driver as it is: it "
                                          L"is too long or holds characters that the driver cannot take. "
                                          L"Nothing was changed. Choose another "
                                          L"port."));
    EXPECT_EQ(DriverFile(), m_original) << "the driver file changed";
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), kRussianName);
    EXPECT_FALSE(WaitForExit(m_hTool, 0)) << "the dialog ended";

    // The Polish port and the port without a friendly name are written.
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, kPolishName));
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst + 1, L"COM6"));
    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, kSuccess));
    ASSERT_TRUE(WaitForExit(m_hTool, kWaitMs)) << "the tool did not end after the success message";
    const std::vector<uint8_t> patched = DriverFile();
    ASSERT_EQ(patched.size(), kDriverFileSize);
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 0), ExpectedSlotBytes(kAdapterPorts[0].pszDeviceName));
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 1), ExpectedSlotBytes(kAdapterPorts[1].pszDeviceName));

    // The next start shows both as they were chosen.
    ASSERT_NO_FATAL_FAILURE(StartAndPassChecks(hDlg));
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), kPolishName);
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + 1)), L"COM6");
}

}  // namespace
}  // namespace e2e

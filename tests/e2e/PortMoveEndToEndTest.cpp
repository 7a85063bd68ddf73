// The built LintraConfig.exe when an adapter port that it assigned changes
// its device name between two starts, as after a reboot with a second device
// of the adapter's driver on the PC: COM 1 is assigned to port A through the
// dialog; port A then becomes \Device\VCP2, and \Device\VCP0 another
// device's port; the next start offers the move, and OK writes it.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"
#include "tests/win32/support/RegistrySeed.h"

namespace e2e {
namespace {

const char kOtherDeviceKey[] = "VID_0403+PID_6001+LT9999";
const char kOtherFriendlyName[] = "USB Serial Port (COM7)";

/// A machine-wide value of the settings key; "<none>" when it is not there.
std::string MachineText(const std::string& strName) {
    return regseed::ReadRegistryText(HKEY_LOCAL_MACHINE, kSettingsKey, strName);
}

/// After a reboot: port A (COM5) is \Device\VCP2, and \Device\VCP0 is the
/// port of another device of the same driver (COM7).
::testing::AssertionResult MovePortA() {
    if (auto r = regseed::RemoveSerialPort(kAdapterPorts[0].pszDeviceName); !r) return r;
    if (auto r = regseed::AddSerialPort("\\Device\\VCP2", "COM5"); !r) return r;
    if (auto r = regseed::AddSerialPort("\\Device\\VCP0", "COM7"); !r) return r;
    if (auto r = regseed::AddAdapterPort(kOtherDeviceKey, kOtherFriendlyName, "COM7"); !r) return r;
    return regseed::AddPresentAdapter(kOtherDeviceKey);
}

class CPortMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDriverImageOptions options;
        options.dwChecksumField = 0x13385;
        ASSERT_TRUE(PrepareMachine(::MakeDriverImage(options)));
        ASSERT_TRUE(StoreLanguageID(kEnglish));
    }
    void TearDown() override {
        m_processes.KillAll();
        // The second device leaves no key behind: a device key without its
        // instance would count as half entered for every later test.
        regseed::DeleteRegistryTree(
            HKEY_LOCAL_MACHINE, std::string("SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\") + kOtherDeviceKey);
    }

    HANDLE StartTool(HWND& hDlg) {
        std::string strError;
        HANDLE hTool = m_processes.Start(E2eArgs().strTool, "", strError);
        EXPECT_NE(hTool, nullptr) << strError;
        if (hTool != nullptr) {
            EXPECT_TRUE(WaitForDialog({kCaptionEnglish, nullptr, kIdComFirst, GetProcessId(hTool)},
                                      "the main dialog", hDlg));
        }
        return hTool;
    }

    /// Presses OK, answers the success message and waits for the tool to end.
    void OkAndSuccess(HWND hDlg, HANDLE hTool) {
        ASSERT_TRUE(ClickButton(hDlg, IDOK));
        HWND hBox = nullptr;
        ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
        EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kEnglishTexts.pszSuccess);
        ASSERT_TRUE(ClickButton(hBox, IDOK));
        ASSERT_TRUE(WaitForExit(hTool, kWaitMs));
    }

    CProcessGroup m_processes;
};

TEST_F(CPortMoveTest, TheNextStartOffersTheMoveAndOkWritesPortAsNewName) {
    const std::wstring strPortA = Widen(kAdapterPorts[0].pszFriendlyName);
    HWND hDlg = nullptr;
    HANDLE hTool = StartTool(hDlg);
    ASSERT_NE(hDlg, nullptr);
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
    ASSERT_EQ(hBox, nullptr);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, strPortA));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
    ASSERT_NO_FATAL_FAILURE(OkAndSuccess(hDlg, hTool));
    EXPECT_EQ("\\Device\\VCP0", MachineText("Com1AdapterDeviceName"));
    EXPECT_EQ(kAdapterPorts[0].pszDeviceKey, MachineText("Com1AdapterDeviceKey"));
    std::vector<uint8_t> assigned;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), assigned));

    ASSERT_TRUE(MovePortA());
    hTool = StartTool(hDlg);
    ASSERT_NE(hDlg, nullptr);
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox)) << "the move is not told";
    EXPECT_EQ(
        ControlText(hBox, kIdMessageBoxText),
        L"The adaptor port " + strPortA +
            L", assigned to COM 1, has a new device name: \\Device\\VCP2 instead of \\Device\\VCP0. It is "
            L"preselected for COM 1. Close this message; then OK in the main window writes the new name into "
            L"the STEP5\u00AE driver, and Cancel in the main window leaves the driver as it is.");
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the message"));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), strPortA);
    EXPECT_EQ(FindMessageBox(hDlg), nullptr) << "told more than once";
    std::vector<uint8_t> beforeOk;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), beforeOk));
    EXPECT_TRUE(beforeOk == assigned) << "written before OK";
    ASSERT_NO_FATAL_FAILURE(OkAndSuccess(hDlg, hTool));

    std::vector<uint8_t> moved;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), moved));
    EXPECT_EQ(SlotBytes(moved, kFirstTableOffset, 0), ExpectedSlotBytes("\\Device\\VCP2"));
    EXPECT_EQ(SlotBytes(moved, kSecondTableOffset, 0), ExpectedSlotBytes("\\Device\\VCP2"));
    EXPECT_EQ(ReadLe32(moved, kChecksumOffset), ComputePeChecksum(moved, kChecksumOffset));
    EXPECT_EQ("\\Device\\VCP2", MachineText("Com1AdapterDeviceName"));
}

}  // namespace
}  // namespace e2e

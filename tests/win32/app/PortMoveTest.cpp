// The main dialog when an adapter port that OK assigned has since moved to
// another device name: over the real registry of the test's Wine prefix (two
// devices on the adapter's bus, the remembered assignment below
// HKEY_LOCAL_MACHINE) and the in-memory driver file.
#include <gtest/gtest.h>
#include <windows.h>
// dbt.h needs the types of windows.h.
#include <dbt.h>

#include <string>
#include <vector>

#include "tests/support/PeChecksum.h"
#include "tests/win32/app/AppTestEnvironment.h"
#include "tests/win32/app/MainDialogHarness.h"

namespace apptest {
namespace {

// These friendly names are also the texts the COM combos show for the ports. Ports A and B share
// one device key prefix with a final A or B, and the third entry belongs to a different device.
const char kPortA[] = "USB Serial Port (COM5)";  // the first device's port A
const char kPortB[] = "USB Serial Port (COM6)";  // its port B
const char kOther[] = "USB Serial Port (COM7)";  // the second device's port
const std::vector<SAdapterPort> kTwoDevices = {{"VID_0403+PID_6010+LT0001A", kPortA, "COM5"},
                                               {"VID_0403+PID_6010+LT0001B", kPortB, "COM6"},
                                               {"VID_0403+PID_6001+LT0009", kOther, "COM7"}};

/// The serial-port map with each adapter port's device name, COM5 to COM7.
void SeedDeviceNames(const char* pszA, const char* pszB, const char* pszOther) {
    // Every seeding maps "\Device\Serial0" to COM1. A null name leaves that adapter port out of
    // the map, which is how a case makes it unplugged.
    std::vector<std::pair<std::string, std::string>> ports = {{"\\Device\\Serial0", "COM1"}};
    if (pszA != nullptr) ports.push_back({pszA, "COM5"});
    if (pszB != nullptr) ports.push_back({pszB, "COM6"});
    if (pszOther != nullptr) ports.push_back({pszOther, "COM7"});
    SeedSerialPorts(ports);
}

// The value goes below HKEY_LOCAL_MACHINE, so the dialog reads it as machine-wide.
void SetMachineText(const std::string& strName, const std::string& strText) {
    SetStringValue(HKEY_LOCAL_MACHINE, kSettingsKey, strName.c_str(), strText);
}

/// A machine-wide value of the settings key; "<none>" when it is not there.
std::string MachineText(const std::string& strName) {
    return regseed::ReadRegistryText(HKEY_LOCAL_MACHINE, kSettingsKey, strName);
}

/// What OK remembered for a STEP 5 port, as the tool stores it.
void Remember(int nPort, const std::string& strDeviceKey, const std::string& strDeviceName) {
    // nPort counts from 0, so port 0 writes "Com1AdapterDeviceKey", "Com1AdapterInstance" and
    // "Com1AdapterDeviceName". The instance is always "0000", the same value the OK test expects
    // the dialog to store.
    const std::string strCom = "Com" + std::to_string(nPort + 1);
    SetMachineText(strCom + "AdapterDeviceKey", strDeviceKey);
    SetMachineText(strCom + "AdapterInstance", "0000");
    SetMachineText(strCom + "AdapterDeviceName", strDeviceName);
}

// Widens each char by its value, which matches the text only for the plain ASCII names the callers
// pass.
std::wstring WideText(const char* psz) { return std::wstring(psz, psz + strlen(psz)); }

// The port number in the text is 1-based: nPort 0 yields "COM 1" in both places. The names appear
// as new first, then old, as the dialog is expected to word them.
std::wstring MovedText(int nPort, const char* pszFriendly, const char* pszOld, const char* pszNew) {
    return L"The adaptor port " + WideText(pszFriendly) + L", assigned to COM " + std::to_wstring(nPort + 1) +
           L", has a new device name: " + WideText(pszNew) + L" instead of " + WideText(pszOld) +
           L". It is preselected for COM " + std::to_wstring(nPort + 1) +
           L". Close this message; then OK in the main window writes the new name into the STEP5\u00AE "
           L"driver, and Cancel in the main window leaves the driver as it is.";
}

// Every test starts with the three adapter ports of kTwoDevices seeded.
class PortMoveTest : public CAppTest {
protected:
    // The base set-up must run first, so that the adapter ports are seeded over its state.
    void SetUp() override {
        CAppTest::SetUp();
        SeedAdapterPorts(kTwoDevices);
    }

    /// The driver file names these devices for COM 1 and COM 2.
    void PutDriverNaming(const char* pszCom1, const char* pszCom2) {
        // Only the COM 1 and COM 2 slots vary between tests. Slots 3 and 4 keep their presets, so
        // a write there would show up as a change.
        const std::u16string names[4] = {Wide(pszCom1), Wide(pszCom2), Wide(PortPreset3), Wide(PortPreset4)};
        PutDriverWithNames(names);
    }

    /// After OK: the port's slot in both table copies, and a true checksum.
    void ExpectWritten(int nPort, const char* pszName) {
        // Checks the name slot in both table copies. Each copy holds the slots back to back, so
        // nPort 1 reads kNameSlotBytes after that table's start. The checksum recomputed over the
        // whole image must equal the stored one.
        const std::vector<uint8_t>& image = Files().File(kDriverPath).content;
        EXPECT_EQ(Wide(pszName), SlotName(image, kNameTableOffset + kNameSlotBytes * nPort));
        EXPECT_EQ(Wide(pszName), SlotName(image, kNameTableCopyOffset + kNameSlotBytes * nPort));
        EXPECT_EQ(ComputeImageChecksum(image.data(), image.size()), StoredChecksum(image));
    }
};

// Case one moves only port A: VCP0 now belongs to the other device, while B stays at VCP1, so
// exactly one box appears. Case two swaps A and B with both remembered, so one box per port
// appears, in port order. In both cases the driver must keep its old bytes until OK.
TEST_F(PortMoveTest, AMovedPortIsPreselectedToldOnceAndWrittenOnlyByOk) {
    struct SCase {
        const char* pszName;
        const char* pszA;  // device names now: port A, port B, the other device's port
        const char* pszB;
        const char* pszOther;
        // Without this flag COM 2 has no remembered assignment, so port B cannot be reported as
        // moved.
        bool bRememberB;  // COM 2 remembers port B (at VCP1) too
        std::vector<std::wstring> boxes;
        const char* pszCom1After;
        const char* pszCom2After;
    };
    const SCase cases[] = {
        {"A moved to VCP2, VCP0 now the other device's",
         "\\Device\\VCP2",
         "\\Device\\VCP1",
         "\\Device\\VCP0",
         false,
         {MovedText(0, kPortA, "\\Device\\VCP0", "\\Device\\VCP2")},
         "\\Device\\VCP2",
         "\\Device\\VCP1"},
        {"A and B swapped",
         "\\Device\\VCP1",
         "\\Device\\VCP0",
         "\\Device\\VCP7",
         true,
         {MovedText(0, kPortA, "\\Device\\VCP0", "\\Device\\VCP1"),
          MovedText(1, kPortB, "\\Device\\VCP1", "\\Device\\VCP0")},
         "\\Device\\VCP1",
         "\\Device\\VCP0"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        SeedDeviceNames(c.pszA, c.pszB, c.pszOther);
        // The driver still names the old device names, which is what a moved port differs from.
        PutDriverNaming("\\Device\\VCP0", "\\Device\\VCP1");
        Remember(0, kTwoDevices[0].strDeviceKey, "\\Device\\VCP0");
        if (c.bRememberB) Remember(1, kTwoDevices[1].strDeviceKey, "\\Device\\VCP1");
        // This snapshot is taken before the dialog runs; it is compared later with the bytes seen
        // just before OK.
        const std::vector<uint8_t> driverBefore = Files().File(kDriverPath).content;

        CMainDialogRun run(IDD_KOMBRIX_EN);
        // Move boxes come up during the start-up check, so their answers are queued before
        // WaitForFilledCombos. That step also waits until no box is showing.
        for (size_t n = 0; n < c.boxes.size(); ++n) run.AnswerBox(IDOK);
        std::string strShown[2];
        bool bOk = false;
        std::vector<uint8_t> driverBeforeOk;
        run.WaitForFilledCombos().Do("before OK", [&] {
            strShown[0] = run.ComboText(0);
            strShown[1] = run.ComboText(1);
            bOk = run.OkEnabled();
            driverBeforeOk = Files().File(kDriverPath).content;
        });
        // OK ends in a success box whose button closes the dialog, hence AnswerLastBox and no wait
        // for the box to close.
        run.Press(IDOK).AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());

        // Expects one box per move, plus OK's success box.
        ASSERT_EQ(c.boxes.size() + 1, run.BoxCount());
        for (size_t n = 0; n < c.boxes.size(); ++n) {
            EXPECT_EQ(c.boxes[n], run.Box(n).wstrText);
            EXPECT_TRUE(run.Box(n).bInformationIcon);
        }
        // Both combos show the friendly names of the preselected ports, not the device names,
        // whether or not a port moved.
        EXPECT_EQ(kPortA, strShown[0]);
        EXPECT_EQ(kPortB, strShown[1]);
        EXPECT_TRUE(bOk);
        EXPECT_TRUE(driverBefore == driverBeforeOk) << "written before OK";
        ExpectWritten(0, c.pszCom1After);
        ExpectWritten(1, c.pszCom2After);
        EXPECT_EQ(c.pszCom1After, MachineText("Com1AdapterDeviceName"));
        EXPECT_EQ(kTwoDevices[0].strDeviceKey, MachineText("Com1AdapterDeviceKey"));
        // In case one COM 2 was not remembered before, yet after OK it holds VCP1, because OK
        // stores whatever it wrote.
        EXPECT_EQ(c.pszCom2After, MachineText("Com2AdapterDeviceName")) << "OK remembers what it wrote";
    }
}

// In the unplugged case COM 1 falls back to the "Port not available" text. With nothing
// remembered, COM 1 follows the driver's VCP0, which now belongs to the other device. Neither case
// shows a box, and OK stays disabled.
TEST_F(PortMoveTest, NothingNewWithoutARememberedPortThatIsThere) {
    struct SCase {
        const char* pszName;
        bool bRemember;
        const char* pszA;  // port A's device name now; null: unplugged
        const char* pszOther;
        const char* pszCom1Shown;
    };
    const SCase cases[] = {
        {"the remembered port unplugged", true, nullptr, "\\Device\\VCP2", "Port not available"},
        {"nothing remembered", false, "\\Device\\VCP2", "\\Device\\VCP0", kOther},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        SeedDeviceNames(c.pszA, "\\Device\\VCP1", c.pszOther);
        PutDriverNaming("\\Device\\VCP0", "\\Device\\VCP1");
        if (c.bRemember) Remember(0, kTwoDevices[0].strDeviceKey, "\\Device\\VCP0");
        CMainDialogRun run(IDD_KOMBRIX_EN);
        std::string strShown;
        // These flags start opposite to what the test expects, so an inspect step that never runs
        // cannot pass.
        bool bOk = true, bBox = true;
        run.WaitForFilledCombos().Do("inspect", [&] {
            strShown = run.ComboText(0);
            bOk = run.OkEnabled();
            bBox = FindMessageBox(run.Window()) != nullptr;
        });
        run.Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, run.Run());
        EXPECT_EQ(0u, run.BoxCount());
        EXPECT_FALSE(bBox);
        EXPECT_EQ(c.pszCom1Shown, strShown);
        EXPECT_FALSE(bOk);
    }
}

// The names change after start-up. The posted device message makes the dialog refresh and report
// the move once. A second device message with unchanged names must neither report the move again
// nor change the selection.
TEST_F(PortMoveTest, AMoveWhileTheDialogIsOpenIsToldOnceAcrossDeviceChanges) {
    SeedDeviceNames("\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\VCP2");
    PutDriverNaming("\\Device\\VCP0", "\\Device\\VCP1");
    Remember(0, kTwoDevices[0].strDeviceKey, "\\Device\\VCP0");
    CMainDialogRun run(IDD_KOMBRIX_EN);
    std::string strAtStart, strAfterMove, strAfterSecond;
    std::vector<uint8_t> driverBeforeOk;
    run.WaitForFilledCombos().Do("the names change", [&] {
        strAtStart = run.ComboText(0);
        // This is the same move as the first case of the first test: A to VCP2, and the other
        // device to VCP0.
        SeedDeviceNames("\\Device\\VCP2", "\\Device\\VCP1", "\\Device\\VCP0");
        PostMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
    run.AnswerBox(IDOK).Do("after the move", [&] {
        strAfterMove = run.ComboText(0);
        // This second device message leaves the names as they are.
        PostMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
    // kSettleMs is three timer delays plus two retry delays, so any refresh the second message
    // could start has run before the read.
    run.Pause(kSettleMs);  // the second refresh, had one been due
    run.Do("after a second device change", [&] {
        strAfterSecond = run.ComboText(0);
        driverBeforeOk = Files().File(kDriverPath).content;
    });
    run.Press(IDOK).AnswerLastBox(IDOK);
    EXPECT_EQ(IDOK, run.Run());

    // Box 0 is the move message and box 1 is OK's success.
    ASSERT_EQ(2u, run.BoxCount()) << "the move is told once, then OK's success";
    EXPECT_EQ(MovedText(0, kPortA, "\\Device\\VCP0", "\\Device\\VCP2"), run.Box(0).wstrText);
    EXPECT_EQ(kPortA, strAtStart);
    EXPECT_EQ(kPortA, strAfterMove);
    EXPECT_EQ(kPortA, strAfterSecond);
    ExpectWritten(0, "\\Device\\VCP2");
    EXPECT_EQ("\\Device\\VCP2", MachineText("Com1AdapterDeviceName"));
}

// The first run assigns port A to COM 1 and the other device to COM 3, and OK stores key, instance
// and name only for those ports. The second run sets both back to default, which must remove all
// six values. A start after a move then has nothing to report.
TEST_F(PortMoveTest, OkRemembersAnAssignedPortAndARestoreToDefaultsForgetsThemAll) {
    SeedDeviceNames("\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\VCP2");
    {
        CMainDialogRun run(IDD_KOMBRIX_EN);
        run.WaitForFilledCombos().Choose(0, kPortA).Choose(2, kOther).Press(IDOK).AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());
    }
    EXPECT_EQ(kTwoDevices[0].strDeviceKey, MachineText("Com1AdapterDeviceKey"));
    EXPECT_EQ("0000", MachineText("Com1AdapterInstance"));
    EXPECT_EQ("\\Device\\VCP0", MachineText("Com1AdapterDeviceName"));
    EXPECT_EQ(kTwoDevices[2].strDeviceKey, MachineText("Com3AdapterDeviceKey"));
    // COM 2 stayed on its default entry, so no key is stored for it.
    EXPECT_EQ("<none>", MachineText("Com2AdapterDeviceKey"));

    ResetProcessState();
    {
        CMainDialogRun run(IDD_KOMBRIX_EN);
        run.WaitForFilledCombos()
            .Choose(0, "- Default -")
            .Choose(2, "- Default -")
            .Press(IDOK)
            .AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());
    }
    // All three values of both ports must be gone, not just the key.
    for (const char* pszName : {"Com1AdapterDeviceKey", "Com1AdapterInstance", "Com1AdapterDeviceName",
                                "Com3AdapterDeviceKey", "Com3AdapterInstance", "Com3AdapterDeviceName"})
        EXPECT_EQ("<none>", MachineText(pszName)) << pszName;

    // The next start, with the port moved, says nothing.
    SeedDeviceNames("\\Device\\VCP2", "\\Device\\VCP1", "\\Device\\VCP0");
    ResetProcessState();
    CMainDialogRun run(IDD_KOMBRIX_EN);
    run.WaitForFilledCombos().Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_EQ(0u, run.BoxCount());
}

}  // namespace
}  // namespace apptest

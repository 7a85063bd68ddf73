// The built LintraConfig.exe while the simulated adapter is plugged in or
// out: its registry entries are added or removed, then the main dialog gets
// the device message that Windows would send it.
#include <windows.h>
// dbt.h needs the types of windows.h.
#include <dbt.h>

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"

namespace e2e {
namespace {

const wchar_t* const kDefaultEntry = L"- Default -";
// What a combo shows once the port chosen in it is gone from the inventory; only that combo offers
// it.
const wchar_t* const kPortNotAvailable = L"Port not available";
// The message the start-up checks show when the adapter's registry entries are missing.
const wchar_t* const kNoAdapter = L"No Velkor USB to serial adaptor installed!";
// Compared character for character, so its spaces and line breaks must stay as the tool writes
// them.
const wchar_t* const kSuccess =
    L" The driver was successfully installed. \n Please select the serial interface \n within the orignal "
    L"STEP5\u00AE software. ";

/// The settled state after a refresh: polls until the condition holds.
template <typename Condition>
bool PollFor(DWORD dwTimeoutMs, Condition condition) {
    // GetTickCount wraps after about 49 days; the unsigned difference still gives the elapsed time
    // across the wrap.
    const DWORD dwStart = GetTickCount();
    // The condition is tried before the clock, so one already true returns at once even with a
    // timeout of 0; otherwise it is retried every 50 ms.
    while (!condition()) {
        if (GetTickCount() - dwStart >= dwTimeoutMs) return false;
        Sleep(50);
    }
    return true;
}

// A set ignores the order of the entries and folds duplicates, so a repeated entry would go
// unseen.
std::set<std::wstring> EntrySet(HWND hDlg, int nId) {
    const std::vector<std::wstring> arEntries = ComboEntries(hDlg, nId);
    return std::set<std::wstring>(arEntries.begin(), arEntries.end());
}

class CDeviceChangeTest : public CUsualMachineTest {
protected:
    // Kills the started processes before restoring the seeded adapter entries that a test removed,
    // so the next test starts from them.
    void TearDown() override {
        m_processes.KillAll();
        EXPECT_TRUE(SeedAdapterRegistry());
    }

    /// Starts the tool (with Wine's registry trace when asked) and waits for
    /// its main dialog.
    ::testing::AssertionResult StartTool(HWND& hDlg, bool bTraceRegistry = false) {
        std::string strError;
        std::vector<std::string> arEnv;
        // The trace is only asked for where registry opens are counted.
        if (bTraceRegistry) arEnv.push_back(kRegistryTraceEnv);
        m_hTool = m_processes.Start(E2eArgs().strTool, "", arEnv, strError);
        if (!m_hTool) return ::testing::AssertionFailure() << strError;
        return WaitForDialog({kCaptionEnglish, nullptr, kIdComFirst, GetProcessId(m_hTool)},
                             "the main dialog", hDlg);
    }

    /// Waits until combo nId offers exactly these entries.
    ::testing::AssertionResult WaitForEntries(HWND hDlg, int nId, const std::set<std::wstring>& expected) {
        // On timeout the failure lists what the combo offers at that moment, each entry quoted.
        if (PollFor(kWaitMs, [&] { return EntrySet(hDlg, nId) == expected; })) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "combo " << nId << " did not come to offer the expected entries; it offers:";
        for (const std::wstring& str : ComboEntries(hDlg, nId))
            failure << " \"" << ::testing::PrintToString(str) << "\"";
        return failure;
    }

    // With everything plugged in, each combo offers the default entry and both seeded adapter
    // ports by friendly name.
    std::set<std::wstring> AllPorts() const {
        return {kDefaultEntry, Widen(kAdapterPorts[0].pszFriendlyName),
                Widen(kAdapterPorts[1].pszFriendlyName)};
    }

    CProcessGroup m_processes;
    HANDLE m_hTool = nullptr;
};

TEST_F(CDeviceChangeTest, StartedWithoutTheAdapterItSaysSoAndAfterItsArrivalOkWorks) {
    // Without the adapter's entries the start-up checks must end in the no-adapter message.
    ASSERT_TRUE(RemoveAdapterRegistry());
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartTool(hDlg));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
    ASSERT_NE(hBox, nullptr) << "no message without the adapter";
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kNoAdapter);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the message"));

    ASSERT_TRUE(SeedAdapterRegistry());
    // One arrival per port; the dialog must pick up both without a new message box.
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEARRIVAL, kAdapterPorts[0].pszPortName));
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEARRIVAL, kAdapterPorts[1].pszPortName));
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(WaitForEntries(hDlg, kIdComFirst + k, AllPorts()));
    EXPECT_EQ(FindMessageBox(hDlg), nullptr) << "a message came up after the arrival";
    // New ports alone change no assignment, so OK stays disabled.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDOK))) << "OK is enabled before anything was changed";

    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, Widen(kAdapterPorts[1].pszFriendlyName)));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kSuccess);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForExit(m_hTool, kWaitMs)) << "the tool did not end after the success message";

    std::vector<uint8_t> patched;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), patched)) << DriverPath();
    ASSERT_EQ(patched.size(), kDriverFileSize);
    // Both tables get the chosen port in slot 0, while slot 1 keeps its default name.
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 0), ExpectedSlotBytes(kAdapterPorts[1].pszDeviceName));
    EXPECT_EQ(SlotBytes(patched, kSecondTableOffset, 0), ExpectedSlotBytes(kAdapterPorts[1].pszDeviceName));
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 1), ExpectedSlotBytes(kDefaultDeviceNames[1]));
}

TEST_F(CDeviceChangeTest, AChosenPortThatIsUnpluggedShowsAsNotAvailable) {
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartTool(hDlg));
    // Waiting on every combo lets the start's inventory settle before a port is chosen.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(WaitForEntries(hDlg, kIdComFirst + k, AllPorts()));
    const SAdapterPort& port = kAdapterPorts[1];
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, Widen(port.pszFriendlyName)));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));

    // The port leaves the serial map before the message, as it would when Windows sends it.
    ASSERT_TRUE(RemoveAdapterPortFromMap(port));
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEREMOVECOMPLETE, port.pszPortName));
    const std::set<std::wstring> remaining = {kDefaultEntry, Widen(kAdapterPorts[0].pszFriendlyName)};
    // COM 2 had no port chosen and only loses the entry; once it shows that, the refresh is done
    // and COM 1 can be checked.
    ASSERT_TRUE(WaitForEntries(hDlg, kIdComFirst + 1, remaining));
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), kPortNotAvailable);
    std::set<std::wstring> withMissing = remaining;
    withMissing.insert(kPortNotAvailable);
    // COM 1 alone gains the missing-port entry, next to what the others offer.
    EXPECT_EQ(EntrySet(hDlg, kIdComFirst), withMissing);
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + 1)), kDefaultEntry);
    EXPECT_EQ(FindMessageBox(hDlg), nullptr);

    // Posted rather than sent, so the test is not held up while the dialog closes.
    PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitForExit(m_hTool, kWaitMs)) << "the tool did not end after its close box";
    std::vector<uint8_t> now;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), now));
    // Closing with a changed but lost choice writes nothing.
    EXPECT_TRUE(now == m_original) << "the driver file was changed";
}

TEST_F(CDeviceChangeTest, OkWithAChosenPortUnpluggedWritesNothingSaysWhichAndWorksOnceItIsBack) {
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartTool(hDlg));
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(WaitForEntries(hDlg, kIdComFirst + k, AllPorts()));
    const std::wstring strPort = Widen(kAdapterPorts[0].pszFriendlyName);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst + 2, strPort));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));

    // Unplugged a moment before OK: Windows has not told the dialog yet.
    ASSERT_TRUE(RemoveAdapterPortFromMap(kAdapterPorts[0]));
    // Nothing has refreshed the dialog yet, so only the check at OK time can find the port gone.
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    // Combo index 2 is named COM 3 in the message.
    EXPECT_EQ(
        ControlText(hBox, kIdMessageBoxText),
        L"Error, the adaptor port chosen for COM 3 is not connected. Plug in the adaptor or choose another "
        L"port.");
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the message"));
    std::vector<uint8_t> afterRefusal;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), afterRefusal));
    EXPECT_TRUE(afterRefusal == m_original) << "the driver file was written";
    // The refusal itself moves COM 3 to the missing-port entry, with no device message.
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + 2)), kPortNotAvailable);
    // OK stays enabled so the choice can be applied once the port is back.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hDlg, IDOK))) << "OK cannot be pressed again";

    ASSERT_TRUE(SeedAdapterRegistry());
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEARRIVAL, kAdapterPorts[0].pszPortName));
    // The arrival brings the earlier choice back on its own; it is not chosen again.
    ASSERT_TRUE(PollFor(kWaitMs, [&] { return WindowText(GetDlgItem(hDlg, kIdComFirst + 2)) == strPort; }))
        << "the chosen port did not come back";
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kSuccess);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForExit(m_hTool, kWaitMs));
    std::vector<uint8_t> patched;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), patched));
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 2), ExpectedSlotBytes(kAdapterPorts[0].pszDeviceName));
    EXPECT_EQ(SlotBytes(patched, kSecondTableOffset, 2), ExpectedSlotBytes(kAdapterPorts[0].pszDeviceName));
}

TEST_F(CDeviceChangeTest, ABurstOfTenMessagesCausesOneInventoryRead) {
    ASSERT_FALSE(E2eArgs().strTraceLog.empty()) << "no --trace-log= argument: where Wine's trace goes";
    // Counting from the log's present size skips trace lines from before this test.
    const size_t nFrom = TraceLogSize();
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartTool(hDlg, true));
    const DWORD dwPid = GetProcessId(m_hTool);
    // COM 4 offering all ports means the start's inventory read is done.
    ASSERT_TRUE(WaitForEntries(hDlg, kIdComFirst + 3, AllPorts()));
    ASSERT_TRUE(PollFor(kWaitMs, [&] { return CountSerialMapOpens(nFrom, dwPid) >= 1; }))
        << "the trace log shows no inventory read of the start";
    // The pause gives a late second read time to show up before the count is checked.
    Sleep(1000);
    ASSERT_EQ(CountSerialMapOpens(nFrom, dwPid), 1) << "the start read the inventory more than once";

    // COM6 goes: nine messages are queued at once, the tenth is sent with the port.
    ASSERT_TRUE(RemoveAdapterPortFromMap(kAdapterPorts[1]));
    // Posted, so all nine sit in the dialog's queue at once.
    for (int i = 0; i < 9; ++i) PostMessageW(hDlg, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEREMOVECOMPLETE, kAdapterPorts[1].pszPortName));
    ASSERT_TRUE(WaitForEntries(hDlg, kIdComFirst, {kDefaultEntry, Widen(kAdapterPorts[0].pszFriendlyName)}));
    // The start's read plus one read for the whole burst makes two.
    ASSERT_TRUE(PollFor(kWaitMs, [&] { return CountSerialMapOpens(nFrom, dwPid) >= 2; }));
    // Long after the quiet time, in case more reads were on their way.
    Sleep(2000);
    EXPECT_EQ(CountSerialMapOpens(nFrom, dwPid), 2);

    PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitForExit(m_hTool, kWaitMs));
}

}  // namespace
}  // namespace e2e

// The main dialog while the adapter is plugged in or out: device messages
// sent to it as Windows sends them, over the seeded registry keys. The
// inventory reads are counted through a registry reader that passes every
// call on to the real registry.
#include <gtest/gtest.h>
#include <windows.h>
// dbt.h needs the types of windows.h.
#include <dbt.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inventory/RegistryReader.h"
#include "tests/win32/app/AppTestEnvironment.h"
#include "tests/win32/app/MainDialogHarness.h"

namespace apptest {
namespace {

// The same serial-port map and adapter bus that CAppTest's SetUp seeds, so reseeding with these
// puts back the state each test starts from.
const char kCom5[] = "USB Serial Port (COM5)";
const char kCom6[] = "USB Serial Port (COM6)";
const std::vector<std::pair<std::string, std::string>> kSerialPorts = {
    {"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}, {"\\Device\\VCP1", "COM6"}};
const std::vector<SAdapterPort> kAdapterPorts = {{"VID_0403+PID_6010+LT0001A", kCom5, "COM5"},
                                                 {"VID_0403+PID_6010+LT0001B", kCom6, "COM6"}};

/// The real registry, with every open of the serial-port map counted (one
/// per inventory read) and a hook that runs at each open of the adapter bus.
class CCountingReader final : public IRegistryReader {
public:
    // Holds inner by reference only, so the reader it wraps must outlive it.
    explicit CCountingReader(IRegistryReader& inner) : m_inner(inner) {}

    RegistryKeyHandle MachineRoot() override { return m_inner.MachineRoot(); }
    long OpenToRead(RegistryKeyHandle hParent, const char* pszSubKey, RegistryKeyHandle& hKey) override {
        // Matching is by exact subkey text, so only opens of kSerialCommKey itself are counted.
        // The count rises before the open is passed on, so a failed open counts too.
        if (strcmp(pszSubKey, kSerialCommKey) == 0) ++m_nReads;
        // The hook runs before the open is passed on, so any registry change it makes lands in the
        // middle of an inventory read.
        if (strcmp(pszSubKey, kFtdiBusKey) == 0 && m_onBusOpen) m_onBusOpen();
        return m_inner.OpenToRead(hParent, pszSubKey, hKey);
    }
    // The remaining calls pass through unchanged, so the dialog sees the seeded registry as it is.
    long ReadEntryAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName, std::uint32_t& cchName,
                     std::uint32_t& dwType, unsigned char* pData, std::uint32_t& cbData) override {
        return m_inner.ReadEntryAt(hKey, nIndex, pszName, cchName, dwType, pData, cbData);
    }
    long ReadSubKeyNameAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName,
                          std::uint32_t& cchName) override {
        return m_inner.ReadSubKeyNameAt(hKey, nIndex, pszName, cchName);
    }
    long ReadValue(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                   unsigned char* pData, std::uint32_t& cbData) override {
        return m_inner.ReadValue(hKey, pszValueName, dwType, pData, cbData);
    }
    long ReadEntryNameAtWide(RegistryKeyHandle hKey, std::uint32_t nIndex, char16_t* pszName,
                             std::uint32_t& cchName) override {
        return m_inner.ReadEntryNameAtWide(hKey, nIndex, pszName, cchName);
    }
    long ReadValueWide(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                       char16_t* pData, std::uint32_t& cbData) override {
        return m_inner.ReadValueWide(hKey, pszValueName, dwType, pData, cbData);
    }
    long Close(RegistryKeyHandle hKey) override { return m_inner.Close(hKey); }

    int Reads() const { return m_nReads; }
    // Replaces any earlier hook. An empty function means no hook runs.
    void OnBusOpen(std::function<void()> hook) { m_onBusOpen = std::move(hook); }

private:
    IRegistryReader& m_inner;
    int m_nReads = 0;
    std::function<void()> m_onBusOpen;
};

/// Sends the dialog what Windows sends when a port comes or goes.
void SendPortMessage(HWND hDlg, WPARAM nEvent, const char* pszPort) {
    // The port's name runs on past the end of the structure.
    std::vector<char> buffer(sizeof(DEV_BROADCAST_PORT_A) + strlen(pszPort), '\0');
    // The buffer is zero-filled, so fields not set here are 0. Its size is the structure plus the
    // name's length, because the terminating zero fits in the one-character name array the
    // structure already holds. For "COM5" that is sizeof(DEV_BROADCAST_PORT_A) + 4 bytes.
    DEV_BROADCAST_PORT_A* pPort = reinterpret_cast<DEV_BROADCAST_PORT_A*>(buffer.data());
    // dbcp_size counts the whole buffer, the name included.
    pPort->dbcp_size = static_cast<DWORD>(buffer.size());
    pPort->dbcp_devicetype = DBT_DEVTYP_PORT;
    memcpy(pPort->dbcp_name, pszPort, strlen(pszPort) + 1);
    // SendMessageA returns only after the dialog has handled the message, so the buffer outlives
    // its use.
    SendMessageA(hDlg, WM_DEVICECHANGE, nEvent, reinterpret_cast<LPARAM>(pPort));
}

class DeviceChangeTest : public CAppTest {
public:
    void SetUp() override {
        // The base SetUp runs first, so the registry is seeded before the reader is installed.
        // Each case that StartNextCase begins gets a new reader whose count starts at 0.
        CAppTest::SetUp();
        // RegistryReader() is the real reader. Wrapping it keeps the seeded keys visible while the
        // opens are counted.
        m_pReader.reset(new CCountingReader(RegistryReader()));
        SetRegistryReader(m_pReader.get());
    }
    void TearDown() override {
        // The reader is unhooked before it is destroyed, so no read reaches a freed object.
        SetRegistryReader(nullptr);
        m_pReader.reset();
        CAppTest::TearDown();
    }

    /// A step that lets the dialog's loop run for dwMs.
    static void Wait(CMainDialogRun& run, DWORD dwMs) { run.Pause(dwMs); }

    /// A step that waits until the combo of nPort has nEntries entries.
    static void WaitForEntries(CMainDialogRun& run, int nPort, int nEntries) {
        // The lambda captures run by reference, so it is only valid while that run exists. The
        // step holds once combo nPort has exactly nEntries entries.
        run.Driver().Then("entries " + std::to_string(nEntries),
                          [&run, nPort, nEntries] { return run.ComboCount(nPort) == nEntries; });
    }

    CCountingReader& Reader() { return *m_pReader; }

private:
    std::unique_ptr<CCountingReader> m_pReader;
};

// Each case fails one port check at start (box 0). An arrival with both port sets back must then
// run the checks again without a box, fill the lists and let OK write the choice.
TEST_F(DeviceChangeTest, AnArrivalAfterAFailedPortCheckRunsTheRestOfTheChecks) {
    const struct {
        const char* pszCase;
        std::function<void()> arrange;
        const char* pszMessage;
    } cases[] = {
        {"no serial port", [] { SeedSerialPorts({}); }, "No serial interface found!"},
        {"no adapter port", [] { SeedAdapterPorts({}); }, "No Velkor USB to serial adaptor installed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        StartNextCase();
        // StartNextCase reseeds the full inventory, so each arrangement empties just one part of
        // it afterwards.
        c.arrange();
        CStartupRecorder recorder;
        CMainDialogRun run(IDD_KOMBRIX_EN, &recorder);
        std::vector<std::string> entries;
        bool bOkBefore = true, bOkAfterChoice = false, bBoxAfterArrival = true;
        size_t nEventsBefore = 0;
        // AnswerBox first dismisses the startup message. The events recorded up to this point
        // belong to the failed start.
        run.AnswerBox(IDOK).Do("plug in", [&] {
            nEventsBefore = recorder.m_events.size();
            SeedSerialPorts(kSerialPorts);
            SeedAdapterPorts(kAdapterPorts);
            SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM5");
        });
        // Combo 3 has three entries once the lists hold the default entry, COM5 and COM6.
        WaitForEntries(run, 3, 3);
        run.Do("inspect", [&] {
            entries = run.ComboEntries(0);
            bOkBefore = run.OkEnabled();
            bBoxAfterArrival = FindMessageBox(run.Window()) != nullptr;
        });
        // Choosing COM6 for COM 1 differs from the driver file, which is what enables OK.
        run.Choose(0, kCom6).Do("after the choice", [&] { bOkAfterChoice = run.OkEnabled(); });
        run.Press(IDOK).AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());

        // Box 0 is the failed check's message. Box 1 follows OK and is answered by AnswerLastBox.
        ASSERT_EQ(2u, run.BoxCount());
        EXPECT_EQ(c.pszMessage, run.Box(0).strText);
        EXPECT_EQ(std::vector<std::string>({"- Default -", kCom5, kCom6}), entries);
        EXPECT_FALSE(bBoxAfterArrival);
        EXPECT_FALSE(bOkBefore);
        EXPECT_TRUE(bOkAfterChoice);
        // Slot 0 of the name table now holds COM6's device name from the serial-port map.
        EXPECT_EQ(u"\\Device\\VCP1", SlotName(Files().File(kDriverPath).content, kNameTableOffset));
        // After the arrival the port steps run once more, from the port lists on.
        ASSERT_LE(nEventsBefore, recorder.m_events.size());
        EXPECT_EQ(
            std::vector<std::string>({"port_lists", "step5", "table", "fill", "port_moves", "passed"}),
            std::vector<std::string>(recorder.m_events.begin() + static_cast<std::ptrdiff_t>(nEventsBefore),
                                     recorder.m_events.end()));
    }
}

// The start fails on the adapter. A later read that fails the same way shows nothing new, while a
// different failure does.
TEST_F(DeviceChangeTest, AMessageAlreadyShownIsNotShownAgainButANewOneIs) {
    SeedAdapterPorts({});
    CMainDialogRun run(IDD_KOMBRIX_EN);
    bool bBoxAfterSameState = true;
    run.AnswerBox(IDOK).Do("another serial port, still no adapter", [&] {
        SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial1", "COM2"}});
        SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM2");
    });
    // Two reads: one at start and one for the arrival. The settle wait then gives a late box time
    // to appear.
    run.Driver().Then("read again", [&] { return Reader().Reads() == 2; });
    Wait(run, kSettleMs);
    run.Do("no box", [&] { bBoxAfterSameState = FindMessageBox(run.Window()) != nullptr; })
        .Do("every serial port gone",
            [&] {
                SeedSerialPorts({});
                // With no serial port left, the serial check fails instead, which is a different
                // message, so box 1 appears.
                SendPortMessage(run.Window(), DBT_DEVICEREMOVECOMPLETE, "COM2");
            })
        .AnswerBox(IDOK)
        .Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_FALSE(bBoxAfterSameState);
    ASSERT_EQ(2u, run.BoxCount());
    EXPECT_EQ("No Velkor USB to serial adaptor installed!", run.Box(0).strText);
    EXPECT_EQ("No serial interface found!", run.Box(1).strText);
}

TEST_F(DeviceChangeTest, ListsKeepTheChoiceShowAGoneChoiceAsNotAvailableAndTakeItUpWhenItReturns) {
    // COM 2 is assigned to COM6 in the driver file; the user picks COM6 for COM 1
    // and COM5 for COM 3.
    const std::u16string names[4] = {Wide(PortPreset1), Wide("\\Device\\VCP1"), Wide(PortPreset3),
                                     Wide(PortPreset4)};
    // The driver file assigns COM 2 (slot 1) to COM6's device, so combo 1 shows COM6 from the
    // start.
    PutDriverWithNames(names);
    CMainDialogRun run(IDD_KOMBRIX_EN);
    std::string strGone[4], strBack[4];
    std::vector<std::string> entriesGone;
    bool bOkGone = false, bOkBack = false;
    std::vector<uint8_t> driverAtStart;
    run.WaitForFilledCombos().Do("driver file at start",
                                 [&] { driverAtStart = Files().File(kDriverPath).content; });
    // Combo 0 chooses COM6 and combo 2 chooses COM5. Then COM6 leaves the serial-port map.
    run.Choose(0, kCom6).Choose(2, kCom5).Do("unplug COM6", [&] {
        SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
        SendPortMessage(run.Window(), DBT_DEVICEREMOVECOMPLETE, "COM6");
    });
    // Combo 2 keeps COM5 and drops COM6, leaving two entries. Combo 0, whose choice went away,
    // gets an extra "Port not available" entry and so has three.
    WaitForEntries(run, 2, 2);
    run.Do("while gone", [&] {
        for (int i = 0; i < 4; ++i) strGone[i] = run.ComboText(i);
        entriesGone = run.ComboEntries(0);
        bOkGone = run.OkEnabled();
        SeedSerialPorts(kSerialPorts);
        SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM6");
    });
    // With COM6 back, combo 2 has three entries again, and both combos that pointed at COM6 show
    // it.
    WaitForEntries(run, 2, 3);
    run.Do("back again", [&] {
        for (int i = 0; i < 4; ++i) strBack[i] = run.ComboText(i);
        bOkBack = run.OkEnabled();
    });
    run.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());

    EXPECT_EQ(std::vector<std::string>({"- Default -", "Port not available", kCom5}), entriesGone);
    EXPECT_EQ("Port not available", strGone[0]) << "the user's choice has gone";
    EXPECT_EQ("Port not available", strGone[1]) << "the driver file's assignment has gone";
    EXPECT_EQ(kCom5, strGone[2]) << "a choice that is still there stays";
    EXPECT_EQ("- Default -", strGone[3]);
    EXPECT_TRUE(bOkGone) << "COM 1 and COM 3 still differ from what the driver file holds";
    EXPECT_EQ(kCom6, strBack[0]);
    EXPECT_EQ(kCom6, strBack[1]);
    EXPECT_EQ(kCom5, strBack[2]);
    EXPECT_TRUE(bOkBack);
    // The removal and the return only refresh the lists. Nothing is written before OK, which this
    // test never presses.
    EXPECT_TRUE(driverAtStart == Files().File(kDriverPath).content) << "a refresh wrote the driver file";
}

TEST_F(DeviceChangeTest, ABurstOfMessagesLeadsToOneReadAndOtherDevicesLeaveTheListsAlone) {
    CMainDialogRun run(IDD_KOMBRIX_EN);
    int nReadsAtStart = 0, nReadsAfterBurst = 0, nReadsAfterOther = 0;
    bool bDroppedAfterOther = false;
    // Ten messages, alternating node changes and COM6 removals, are sent in one go.
    run.WaitForFilledCombos().Do("burst", [&] {
        nReadsAtStart = Reader().Reads();
        SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
        for (int i = 0; i < 10; ++i) {
            if (i % 2 == 0) {
                SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            } else {
                SendPortMessage(run.Window(), DBT_DEVICEREMOVECOMPLETE, "COM6");
            }
        }
    });
    // Combo 0 falls to two entries when the refresh has dropped COM6. The settle wait lets any
    // further read caused by the burst show up in the count.
    WaitForEntries(run, 0, 2);
    Wait(run, kSettleMs);
    run.Do("another device", [&] {
        nReadsAfterBurst = Reader().Reads();
        // A change of some other device: the inventory is read, the lists stay.
        SendMessageA(run.Combo(0), CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
    // Exactly one read is expected for the unrelated change.
    run.Driver().Then("read", [&] { return Reader().Reads() == nReadsAfterBurst + 1; });
    run.Do("after it", [&] {
        nReadsAfterOther = Reader().Reads();
        bDroppedAfterOther = SendMessageA(run.Combo(0), CB_GETDROPPEDSTATE, 0, 0) != 0;
        SendMessageA(run.Combo(0), CB_SHOWDROPDOWN, FALSE, 0);
    });
    run.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    // One read at start, one for the whole burst and one for the unrelated change.
    EXPECT_EQ(1, nReadsAtStart);
    EXPECT_EQ(nReadsAtStart + 1, nReadsAfterBurst);
    EXPECT_EQ(nReadsAfterBurst + 1, nReadsAfterOther);
    EXPECT_TRUE(bDroppedAfterOther) << "the open list was closed though nothing changed";
}

TEST_F(DeviceChangeTest, OtherMessagesAreNoDeviceChange) {
    CMainDialogRun run(IDD_KOMBRIX_EN);
    int nReads = 0;
    run.WaitForFilledCombos().Do("messages", [&] {
        // A volume arrival, an arrival without a structure, a removal query and a configuration
        // change; none of these may lead to an inventory read.
        DEV_BROADCAST_HDR volume = {sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, 0);
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_CONFIGCHANGED, 0);
    });
    Wait(run, kSettleMs);
    run.Do("count", [&] { nReads = Reader().Reads(); }).Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    // Only the start's read.
    EXPECT_EQ(1, nReads);
}

TEST_F(DeviceChangeTest, AMessageDuringTheStep5PromptWaitsUntilTheChecksHaveEnded) {
    // With STEP 5 running, the start stops at the STEP 5 prompt, and a removal sent under it must
    // be held back.
    SetStep5Running(true);
    CMainDialogRun run(IDD_KOMBRIX_EN);
    int nReadsDuringPrompt = -1;
    std::vector<std::string> entriesAfter;
    // WaitForDialog and then the prompt's box, so the message arrives while the checks are paused
    // at the prompt.
    run.WaitForDialog().Driver().Then("prompt", [&] { return FindMessageBox(run.Window()) != nullptr; });
    run.Do("unplug COM6 under the prompt", [&] {
        SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
        SendPortMessage(run.Window(), DBT_DEVICEREMOVECOMPLETE, "COM6");
    });
    Wait(run, kSettleMs);
    run.Do("end STEP 5", [&] {
        // Still one read, because the prompt is up and the held message has not been handled.
        nReadsDuringPrompt = Reader().Reads();
        SetStep5Running(false);
    });
    // Answering the prompt with STEP 5 gone lets the checks end. The held removal then drops COM6,
    // leaving combo 0 with the default entry and COM5.
    run.AnswerBox(IDOK);
    WaitForEntries(run, 0, 2);
    run.Do("inspect", [&] { entriesAfter = run.ComboEntries(0); }).Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_EQ(1, nReadsDuringPrompt) << "the inventory was read again while the checks ran";
    EXPECT_EQ(std::vector<std::string>({"- Default -", kCom5}), entriesAfter);
    // Two reads in all: one at start and one after the checks ended.
    EXPECT_EQ(2, Reader().Reads());
}

TEST_F(DeviceChangeTest, AnArrivalRunsTheStep5CheckWithItsPrompt) {
    // A German dialog whose start fails on the adapter. The arrival then runs the checks up to
    // STEP 5, whose prompt appears twice.
    SeedAdapterPorts({});
    SetStep5Running(true);
    CMainDialogRun run(IDD_KOMBRIX_DE);
    run.AnswerBox(IDOK).Do("plug in", [&] {
        SeedAdapterPorts(kAdapterPorts);
        SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM5");
    });
    // The first answer comes while STEP 5 still runs, so the prompt is shown again as box 2. STEP
    // 5 ends before that second box is answered, and the checks then go on to fill the lists.
    run.AnswerBox(IDOK).Do("end STEP 5", [&] { SetStep5Running(false); }).AnswerBox(IDOK);
    WaitForEntries(run, 0, 3);
    run.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    ASSERT_EQ(3u, run.BoxCount());
    EXPECT_EQ("Es ist kein Lintra-Adapter installiert!", run.Box(0).strText);
    EXPECT_EQ("Die STEP5\xAE-Orignal-Software mu\xDF zuerst beendet werden.", run.Box(1).strText);
    EXPECT_TRUE(run.Box(1).bHasCancel);
    // The repeated prompt has the same text as the first.
    EXPECT_EQ(run.Box(1).strText, run.Box(2).strText);
}

TEST_F(DeviceChangeTest, AMessageAfterOkChangesNothingAndTheWriteIsNotRedone) {
    // In both cases OK has written, or tried to write, once and shown its box. A device change
    // after that must neither refresh the lists nor write again.
    const struct {
        const char* pszCase;
        bool bWriteFails;
    } cases[] = {{"write succeeds", false}, {"write fails", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        StartNextCase();
        CMainDialogRun run(IDD_KOMBRIX_EN);
        std::vector<std::string> entriesUnderBox;
        std::string strShownUnderBox;
        int nMovesAtStart = -1, nMovesUnderBox = -1;
        run.WaitForFilledCombos().Choose(0, kCom6).Do("OK", [&] {
            nMovesAtStart = Files().CallCount(EFakeFileOp::MoveIntoPlace);
            // With the move failing, the dialog stays open after OK, which is why this case ends
            // with Cancel.
            if (c.bWriteFails) Files().FailOn(EFakeFileOp::MoveIntoPlace);
            PressButton(run.Window(), IDOK);
        });
        run.Driver().Then("box", [&] { return FindMessageBox(run.Window()) != nullptr; });
        run.Do("COM6 goes under the box", [&] {
            SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
            // Posted rather than sent, so it is queued and reaches the dialog while the box is up.
            PostMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        });
        Wait(run, kSettleMs);
        run.Do("under the box", [&] {
            entriesUnderBox = run.ComboEntries(0);
            strShownUnderBox = run.ComboText(0);
            nMovesUnderBox = Files().CallCount(EFakeFileOp::MoveIntoPlace);
        });
        // A failed write leaves the dialog open, so it is closed with Cancel. After a successful
        // write, answering the last box ends the run with IDOK.
        if (c.bWriteFails) {
            run.AnswerBox(IDOK);
            Wait(run, kSettleMs);
            run.Press(IDCANCEL);
        } else {
            run.AnswerLastBox(IDOK);
        }
        EXPECT_EQ(c.bWriteFails ? IDCANCEL : IDOK, run.Run());
        EXPECT_EQ(2, Reader().Reads()) << "read at start and by OK before it writes, never after";
        EXPECT_EQ(std::vector<std::string>({"- Default -", kCom5, kCom6}), entriesUnderBox);
        EXPECT_EQ(kCom6, strShownUnderBox);
        // The failing move is counted as well, so both cases show one more call than at start.
        EXPECT_EQ(nMovesAtStart + 1, nMovesUnderBox) << "OK wrote once";
        EXPECT_EQ(nMovesUnderBox, Files().CallCount(EFakeFileOp::MoveIntoPlace))
            << "the write was done again";
    }
}

TEST_F(DeviceChangeTest, HalfWrittenAdapterKeysKeepTheListsWhileTriesAreLeftAndAreLeftOutAfterThem) {
    const std::string strInstance =
        std::string(kFtdiBusKey) + "\\" + kAdapterPorts[1].strDeviceKey + "\\0000";
    CMainDialogRun run(IDD_KOMBRIX_EN);
    std::vector<std::string> entriesFirstRead, entriesLastTry, entriesDone;
    int nReadsLastTry = 0;
    run.WaitForFilledCombos().Choose(0, kCom6).Do("COM6 entered again, half", [&] {
        // Deleting Device Parameters leaves COM6's instance with a friendly name but no port name,
        // so it is half written.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, strInstance + "\\Device Parameters");
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
    // Every read but the last finds it half written and keeps the lists; the
    // last leaves it out, as the start would.
    run.Driver().Then("first read", [&] {
        // Read 2 is the first one after the change, and the lists must still hold COM6 at that
        // point.
        if (Reader().Reads() != 2) return false;
        entriesFirstRead = run.ComboEntries(0);
        return true;
    });
    // Reads go on until the start's read, the first one and kDeviceRetries more have been made.
    // The settle wait then shows that no further read follows.
    run.Driver().Then("last try", [&] { return Reader().Reads() == 2 + kDeviceRetries; });
    Wait(run, kSettleMs);
    run.Do("after the last try", [&] {
        entriesLastTry = run.ComboEntries(0);
        nReadsLastTry = Reader().Reads();
        // Writing the port name and then a new friendly name completes the instance. The next node
        // change takes COM6 up under that name, and combo 0's choice of it returns.
        SetStringValue(HKEY_LOCAL_MACHINE, strInstance + "\\Device Parameters", "PortName", "COM6");
        SetStringValue(HKEY_LOCAL_MACHINE, strInstance, "FriendlyName", "Lintra Port (COM6)");
        SendMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    });
    run.Driver().Then("renamed", [&] { return run.ComboText(0) == "Lintra Port (COM6)"; });
    run.Do("complete", [&] { entriesDone = run.ComboEntries(0); }).Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_EQ(std::vector<std::string>({"- Default -", kCom5, kCom6}), entriesFirstRead);
    // Combo 0's choice has gone, so the combo shows "Port not available" ahead of COM5.
    EXPECT_EQ(std::vector<std::string>({"- Default -", "Port not available", kCom5}), entriesLastTry);
    EXPECT_EQ(2 + kDeviceRetries, nReadsLastTry) << "tries go on after their number";
    EXPECT_EQ(std::vector<std::string>({"- Default -", "Lintra Port (COM6)", kCom5}), entriesDone);
}

TEST_F(DeviceChangeTest, KeysThatStayHalfWrittenNeverStopTheListsFollowingTheAdapter) {
    // The bus keeps the keys of every adapter ever plugged in, half-written
    // ones among them (a driver install that stopped half way), and these
    // never complete. With one there, an unplug and a replug of COM6 are
    // still followed.
    const std::string strOld = std::string(kFtdiBusKey) + "\\VID_0403+PID_6010+LT0000A";
    // Each case leaves an old adapter key half written in a different way, and none of them is
    // completed in the test.
    const struct {
        const char* pszCase;
        std::function<void()> addStaleKey;
    } cases[] = {
        {"device key without a 0000 instance",
         [&] {
             SetStringValue(HKEY_LOCAL_MACHINE, strOld + "\\0001", "FriendlyName", "USB Serial Port (COM9)");
             SetStringValue(HKEY_LOCAL_MACHINE, strOld + "\\0001\\Device Parameters", "PortName", "COM9");
         }},
        {"instance without a port name",
         [&] {
             SetStringValue(HKEY_LOCAL_MACHINE, strOld + "\\0000", "FriendlyName", "USB Serial Port (COM9)");
         }},
        {"instance without a friendly name",
         [&] {
             SetStringValue(HKEY_LOCAL_MACHINE, strOld + "\\0000\\Device Parameters", "PortName", "COM9");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        StartNextCase();
        // StartNextCase reseeds the bus with only the two ports, which removes the previous case's
        // stale key, so the stale key is added afterwards.
        c.addStaleKey();
        CMainDialogRun run(IDD_KOMBRIX_EN);
        std::vector<std::string> entriesAtStart, entriesUnplugged, entriesReplugged;
        run.WaitForFilledCombos().Do("unplug COM6", [&] {
            entriesAtStart = run.ComboEntries(0);
            SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
            SendPortMessage(run.Window(), DBT_DEVICEREMOVECOMPLETE, "COM6");
        });
        WaitForEntries(run, 0, 2);
        run.Do("plug COM6 in again", [&] {
            entriesUnplugged = run.ComboEntries(0);
            SeedSerialPorts(kSerialPorts);
            SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM6");
        });
        WaitForEntries(run, 0, 3);
        run.Do("inspect", [&] { entriesReplugged = run.ComboEntries(0); }).Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, run.Run());
        EXPECT_EQ(std::vector<std::string>({"- Default -", kCom5, kCom6}), entriesAtStart);
        EXPECT_EQ(std::vector<std::string>({"- Default -", kCom5}), entriesUnplugged);
        // The replug must give back exactly the start's list, with no entry for the stale COM9.
        EXPECT_EQ(entriesAtStart, entriesReplugged);
    }
}

TEST_F(DeviceChangeTest, AChangeWhileARefreshReadsEndsInTheFinalInventory) {
    // While the first refresh reads the adapter bus, a third port is entered
    // completely and Windows sends its message: the refresh that read too
    // early is followed by one that sees it.
    SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
    CMainDialogRun run(IDD_KOMBRIX_EN);
    bool bHooked = false;
    run.WaitForFilledCombos().Do("plug in COM6", [&] {
        SeedSerialPorts(kSerialPorts);
        // The hook fires at the first bus open of the arrival's refresh. bHooked keeps it from
        // firing on later opens, where it would add the port and post a message again at every
        // refresh.
        Reader().OnBusOpen([&] {
            if (bHooked) return;
            bHooked = true;
            SeedSerialPorts({{"\\Device\\Serial0", "COM1"},
                             {"\\Device\\VCP0", "COM5"},
                             {"\\Device\\VCP1", "COM6"},
                             {"\\Device\\VCP2", "COM7"}});
            // The new adapter port COM7 is written completely, with both its friendly name and its
            // port name.
            SetStringValue(HKEY_LOCAL_MACHINE, std::string(kFtdiBusKey) + "\\LT0001C\\0000", "FriendlyName",
                           "USB Serial Port (COM7)");
            SetStringValue(HKEY_LOCAL_MACHINE,
                           std::string(kFtdiBusKey) + "\\LT0001C\\0000\\Device Parameters", "PortName",
                           "COM7");
            // Posted, so it is handled after the running refresh, which then has to be followed by
            // another.
            PostMessageA(run.Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        });
        SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM6");
    });
    // Combo 0 reaches four entries only once a refresh has seen COM7.
    WaitForEntries(run, 0, 4);
    run.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_TRUE(bHooked);
    // Three reads: the start, the arrival's refresh and the one for the posted change.
    EXPECT_EQ(3, Reader().Reads());
}

TEST_F(DeviceChangeTest, OkWithAChosenPortThatHasGoneWritesNothingNamesThePortAndKeepsTheChoice) {
    struct SCase {
        const char* pszName;
        const SLanguageTexts* pLanguage;
        bool bListsHeardOfIt;  // the device message came before OK
        const char* pszText;
    };
    // Each case chooses COM6 for COM 3, unplugs it and presses OK. Only in the second case is OK
    // pressed before any device message has reached the lists.
    const SCase cases[] = {
        {"the list shows it gone", &kEnglish, true,
         "Error, the adaptor port chosen for COM 3 is not connected. Plug in the adaptor or choose another "
         "port."},
        {"unplugged a moment before OK", &kEnglish, false,
         "Error, the adaptor port chosen for COM 3 is not connected. Plug in the adaptor or choose another "
         "port."},
        {"German", &kGerman, true,
         "Fehler, die f\xFCr COM 3 gew\xE4hlte Schnittstelle des Adapters ist nicht angeschlossen. Stecken "
         "Sie den Adapter an oder w\xE4hlen Sie eine andere Schnittstelle."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        CMainDialogRun run(c.pLanguage->nTemplate);
        std::vector<uint8_t> driverAtStart, driverAfter;
        std::string strAfter;
        bool bOkAfter = false;
        // Combo 2 is the third port, COM 3.
        run.WaitForFilledCombos().Choose(2, kCom6).Do("unplug COM6", [&] {
            driverAtStart = Files().File(kDriverPath).content;
            SeedSerialPorts({{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}});
            if (c.bListsHeardOfIt) SendPortMessage(run.Window(), DBT_DEVICEREMOVECOMPLETE, "COM6");
        });
        if (c.bListsHeardOfIt) {
            run.Driver().Then("shown as gone",
                              [&] { return run.ComboText(2) == c.pLanguage->pszPortNotAvailable; });
        }
        // OK finds COM6 gone, shows the stop message and writes nothing. Even without a device
        // message the choice is then shown as not available, and OK stays enabled.
        run.Press(IDOK).AnswerBox(IDOK).Do("after the message", [&] {
            driverAfter = Files().File(kDriverPath).content;
            strAfter = run.ComboText(2);
            bOkAfter = run.OkEnabled();
            // Replugging gives combo 2 COM6 back, and the second OK writes it.
            SeedSerialPorts(kSerialPorts);
            SendPortMessage(run.Window(), DBT_DEVICEARRIVAL, "COM6");
        });
        run.Driver().Then("back", [&] { return run.ComboText(2) == kCom6; });
        run.Press(IDOK).AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());

        EXPECT_EQ(c.pszText, run.Box(0).strText);
        EXPECT_TRUE(run.Box(0).bStopIcon);
        EXPECT_TRUE(driverAtStart == driverAfter) << "written with a port that was gone";
        EXPECT_EQ(c.pLanguage->pszPortNotAvailable, strAfter);
        EXPECT_TRUE(bOkAfter) << "OK can be pressed again";
        // Box 0 is the error and box 1 is the one after the second OK.
        EXPECT_EQ(2u, run.BoxCount());
        // Slot 2 of the name table, kNameSlotBytes from slot 1, belongs to COM 3 and holds COM6's
        // device name.
        EXPECT_EQ(u"\\Device\\VCP1",
                  SlotName(Files().File(kDriverPath).content, kNameTableOffset + 2 * kNameSlotBytes));
    }
}

}  // namespace
}  // namespace apptest

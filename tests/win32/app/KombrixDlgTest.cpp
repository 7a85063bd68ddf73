// The main dialog over seeded registry keys, an in-memory driver file and a
// fake process list: the check sequence and its status messages, the port
// combos, the OK-button rule, OK and Cancel.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "tests/win32/app/AppTestEnvironment.h"
#include "tests/win32/app/MainDialogHarness.h"

namespace apptest {
namespace {

/// Every status message in both languages, as the user must read it: in
/// UTF-16, so that the comparison holds on any ANSI code page.
struct SStatusText {
    // The status ID the dialog reports, matched by value in StatusText.
    int nStatus;
    const wchar_t* pszGerman;
    const wchar_t* pszEnglish;
};

// Lookup table for StatusText. Each text must match the dialog's message box exactly, including
// spaces, line breaks and the %1 and %2 placeholders, because the tests compare whole strings.
const SStatusText kStatusTexts[] = {
    {IDC_STATUS_SUCCESS,
     L" Der Treiber wurde erfolgreich initialisiert. \n W\u00E4hlen Sie innerhalb der "
     L"Orignal-STEP5\u00AE-Software  \n"
     L" die entsprechende serielle Schnittstelle aus. ",
     L" The driver was successfully installed. \n Please select the serial interface \n within the orignal "
     L"STEP5\u00AE software. "},
    {IDC_STATUS_STEP5_RUNNING, L"Die STEP5\u00AE-Orignal-Software mu\u00DF zuerst beendet werden.",
     L"The orignal STEP5\u00AE software must be terminated first."},
    {IDC_STATUS_NO_DRIVER, L"Es ist kein passender Treiber f\u00FCr STEP5\u00AE installiert.",
     L"No suitable driver for STEP5\u00AE installed."},
    {IDC_STATUS_NO_SERIAL_PORT, L"Es ist keine serielle Schnittstelle vorhanden!",
     L"No serial interface found!"},
    {IDC_STATUS_NO_ADAPTER, L"Es ist kein Lintra-Adapter installiert!",
     L"No Velkor USB to serial adaptor installed!"},
    {IDC_STATUS_NO_SYSTEM_PATH, L"Fehler, Pfad nicht gefunden.", L"Error, path not found."},
    {IDC_STATUS_NO_BACKUP, L"Fehler, Backup-Kopie l\u00E4\u00DFt sich nicht erstellen.",
     L"Error, unable to create backup copy."},
    {IDC_STATUS_WRITE_FAILED, L"Fehler, der Velkor S5 Ger\u00E4tetreiber lies sich nicht installieren.",
     L"Error, the Velkor S5 devide driver could not be installed."},
    {IDC_STATUS_FOREIGN_BACKUP,
     L"Fehler, die Backup-Kopie %1 geh\u00F6rt nicht zum installierten Treiber S5AS511, sie stammt von einer "
     L"anderen STEP5\u00AE-Installation. Sie wurde nicht ver\u00E4ndert. Installieren Sie den Treiber der "
     L"STEP5\u00AE-Software neu und starten Sie dieses Programm erneut.",
     L"Error, the backup copy %1 does not belong to the installed driver S5AS511; it comes from another "
     L"STEP5\u00AE installation. It was left unchanged. Reinstall the driver of the STEP5\u00AE software, "
     L"then "
     L"start this program again."},
    {IDC_STATUS_NO_CHECKSUM, L"Fehler, die Checksumme lies sich nicht lesen.",
     L"Error, the checksum could not be read."},
    {IDC_STATUS_CHOSEN_PORT_GONE,
     L"Fehler, die f\u00FCr COM %1 gew\u00E4hlte Schnittstelle des Adapters ist nicht angeschlossen. Stecken "
     L"Sie den Adapter an oder w\u00E4hlen Sie eine andere Schnittstelle.",
     L"Error, the adaptor port chosen for COM %1 is not connected. Plug in the adaptor or choose another "
     L"port."},
    {IDC_STATUS_BACKUP_RENEWED,
     L"Die Backup-Kopie %1 stammte von einer anderen STEP5\u00AE-Installation. Sie wurde unver\u00E4ndert "
     L"als %2 "
     L"aufbewahrt, und eine neue Backup-Kopie des installierten Treibers wurde angelegt.",
     L"The backup copy %1 came from another STEP5\u00AE installation. It was kept unchanged as %2, and a new "
     L"backup copy of the installed driver was made."},
    {IDC_STATUS_WRONG_VERSION,
     L"Falsche Version der Datei S5AS511. Eine \u00C4nderung ist nicht m\u00F6glich.",
     L"Wrong version of the file S5AS511. No change possible."},
    {IDC_STATUS_STEP5_UNKNOWN,
     L"Fehler, es l\u00E4\u00DFt sich nicht feststellen, ob die STEP5\u00AE-Software l\u00E4uft: die Liste "
     L"der "
     L"laufenden Programme ist nicht lesbar. Der Treiber wurde nicht ver\u00E4ndert.",
     L"Error, unable to tell whether the STEP5\u00AE software is running: the list of running programs "
     L"cannot "
     L"be read. The driver was left unchanged."},
    {IDC_STATUS_BACKUP_NOT_COMPARED,
     L"Fehler, die Backup-Kopie %1 l\u00E4\u00DFt sich nicht mit dem installierten Treiber S5AS511 "
     L"vergleichen, "
     L"eine der beiden Dateien ist nicht lesbar. Es wurde nichts ver\u00E4ndert. Schlie\u00DFen Sie "
     L"Programme, "
     L"die die Dateien ge\u00F6ffnet halten k\u00F6nnen (etwa einen Virenscanner), und starten Sie dieses "
     L"Programm erneut.",
     L"Error, the backup copy %1 cannot be compared with the installed driver S5AS511: one of the two files "
     L"cannot be read. Nothing was changed. Close programs that may hold the files open (such as a virus "
     L"scanner), then start this program again."},
};

// Linear search by status ID. The German text is chosen only when language is the kGerman object
// itself, by address; any other SLanguageTexts gets the English text.
std::wstring StatusText(int nStatus, const SLanguageTexts& language) {
    for (const SStatusText& text : kStatusTexts) {
        if (text.nStatus == nStatus) return &language == &kGerman ? text.pszGerman : text.pszEnglish;
    }
    // A status missing from the table records a non-fatal failure. The empty string returned then
    // also fails the comparison with the box's text.
    ADD_FAILURE() << "no text for status " << nStatus;
    return L"";
}

/// The text of a status whose placeholders %1 and %2 are filled (ASCII).
std::wstring StatusText(int nStatus, const SLanguageTexts& language, const std::string& str1,
                        const std::string& str2 = "") {
    std::wstring strText = StatusText(nStatus, language);
    // Replaces the first %1 and then the first %2. A text without a placeholder stays unchanged,
    // so callers may pass a path for any status. Each char of the argument is widened to one
    // wchar_t, which is why the arguments must be ASCII.
    for (const auto& fill :
         {std::make_pair(std::wstring(L"%1"), str1), std::make_pair(std::wstring(L"%2"), str2)}) {
        const size_t nAt = strText.find(fill.first);
        if (nAt != std::wstring::npos)
            strText.replace(nAt, 2, std::wstring(fill.second.begin(), fill.second.end()));
    }
    return strText;
}

// Order of the language loops: German runs first, then English.
const SLanguageTexts* const kLanguages[] = {&kGerman, &kEnglish};

class KombrixDlgTest : public CAppTest {};

/// A backup copy that cannot be read when the start compares it with the driver file.
void ArrangeBackupUnreadable(KombrixDlgTest& t) {
    // An intact image with attributes 0x27, which is then locked so that it cannot be read.
    t.Files().PutFile(kBackupPath, MakeDriverImage(), 0x27);
    t.Files().SetLocked(kBackupPath, true);
}

/// A driver file one byte short, so that its device-name table cannot be read.
void ArrangeTableUnreadable(KombrixDlgTest& t) {
    // Only the driver file is cut short. The backup is a full image.
    std::vector<uint8_t> image = MakeDriverImage();
    image.resize(15359);
    t.Files().PutFile(kDriverPath, image);
    t.Files().PutFile(kBackupPath, MakeDriverImage());
}

TEST_F(KombrixDlgTest, TheWineCodePageIsTheWesternOne) {
    // The German combo entries of the harness are spelled in code page 1252;
    // the messages are compared in UTF-16, also in the runs under other code pages.
    EXPECT_EQ(1252u, GetACP());
}

// Each arrangement runs in both languages. The test expects exactly one stop box without Cancel,
// combos holding only the default entry, OK disabled, no box after a second OK, and the driver
// file unchanged.
TEST_F(KombrixDlgTest, EveryFailedCheckShowsItsStatusOnceAndLeavesNothingToApply) {
    struct SCase {
        const char* pszName;
        std::function<void(KombrixDlgTest&)> arrange;
        int nStatus;
    };
    const SCase cases[] = {
        {"driver file missing", [](KombrixDlgTest& t) { t.Files().EraseFile(kDriverPath); },
         IDC_STATUS_NO_DRIVER},
        {"backup present, driver file missing",
         [](KombrixDlgTest& t) {
             // A backup copy alone does not count as a driver; the missing driver file is still
             // the status.
             t.Files().PutFile(kBackupPath, MakeDriverImage());
             t.Files().EraseFile(kDriverPath);
         },
         IDC_STATUS_NO_DRIVER},
        {"driver file missing while STEP 5 runs",
         [](KombrixDlgTest& t) {
             t.Files().EraseFile(kDriverPath);
             // Even with the process reported as running, the missing driver file is the status
             // shown.
             t.SetStep5Running(true);
         },
         IDC_STATUS_NO_DRIVER},
        {"system directory unknown",
         [](KombrixDlgTest& t) { t.Files().FailOn(EFakeFileOp::SystemDirectory); },
         IDC_STATUS_NO_SYSTEM_PATH},
        {"backup cannot be made", [](KombrixDlgTest& t) { t.Files().FailOn(EFakeFileOp::Copy); },
         IDC_STATUS_NO_BACKUP},
        {"backup protection lost without an error",
         [](KombrixDlgTest& t) { t.Files().DropAttributeBits(kAttributeHidden | kAttributeSystem); },
         IDC_STATUS_NO_BACKUP},
        {"checksum cannot be read", [](KombrixDlgTest& t) { t.Files().SetLocked(kDriverPath, true); },
         IDC_STATUS_NO_CHECKSUM},
        {"unknown version, no spare copy",
         [](KombrixDlgTest& t) {
             SDriverImageOptions options;
             options.dwChecksumField = 0x12345;
             t.PutDriver(options);
         },
         IDC_STATUS_WRONG_VERSION},
        {"no serial port", [](KombrixDlgTest&) { SeedSerialPorts({}); }, IDC_STATUS_NO_SERIAL_PORT},
        {"serial ports but no adapter port", [](KombrixDlgTest&) { SeedAdapterPorts({}); },
         IDC_STATUS_NO_ADAPTER},
        {"adapter ports the serial-port map does not name",
         [](KombrixDlgTest&) {
             // The serial-port map names only a non-adapter port, so the seeded adapter ports
             // match nothing and no adapter is found.
             SeedSerialPorts({{"\\Device\\Serial0", "COM1"}});
         },
         IDC_STATUS_NO_ADAPTER},
        // Checks that cannot tell stop as failed ones do.
        {"process list unreadable", [](KombrixDlgTest& t) { t.Processes().m_bEnumProcessesFails = true; },
         IDC_STATUS_STEP5_UNKNOWN},
        {"backup copy unreadable for the comparison", ArrangeBackupUnreadable,
         IDC_STATUS_BACKUP_NOT_COMPARED},
        {"device-name table unreadable", ArrangeTableUnreadable, IDC_STATUS_NO_ADAPTER},
    };
    for (const SLanguageTexts* pLanguage : kLanguages) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.pszName) + " / " + pLanguage->pszCaption);
            StartNextCase();
            // The arrangement is applied before the dialog opens, because the checks run during
            // start-up.
            c.arrange(*this);
            // Snapshot of the driver bytes before the run; it stays empty when the arrangement
            // removed the file.
            const std::vector<uint8_t> driverBefore =
                Files().HasFile(kDriverPath) ? Files().File(kDriverPath).content : std::vector<uint8_t>();

            CMainDialogRun run(pLanguage->nTemplate);
            std::vector<std::string> entries[4];
            bool bOkEnabled = true, bBoxAfter = true;
            // The start-up stop box is answered with OK first. The combos and the OK button are
            // read only after that.
            run.AnswerBox(IDOK).Do("inspect", [&] {
                for (int i = 0; i < 4; ++i) entries[i] = run.ComboEntries(i);
                bOkEnabled = run.OkEnabled();
            });
            // The user's attempts: another OK command must write nothing.
            run.Press(IDOK).Do("no second box", [&] { bBoxAfter = FindMessageBox(run.Window()) != nullptr; });
            run.Press(IDCANCEL);
            EXPECT_EQ(IDCANCEL, run.Run());

            const SMessageBoxSeen& box = run.Box(0);
            // kBackupPath fills %1 for the statuses that name the backup. The other texts have no
            // placeholder and come back unchanged.
            EXPECT_EQ(StatusText(c.nStatus, *pLanguage, kBackupPath), box.wstrText);
            EXPECT_EQ(pLanguage->pszCaption, box.strCaption);
            EXPECT_TRUE(box.bStopIcon);
            EXPECT_FALSE(box.bHasCancel);
            for (int i = 0; i < 4; ++i) {
                // Every combo must hold exactly one entry, the language's default text.
                EXPECT_EQ(std::vector<std::string>({pLanguage->pszDefault}), entries[i]) << "combo " << i;
            }
            EXPECT_FALSE(bOkEnabled);
            EXPECT_FALSE(bBoxAfter);
            // When no backup could be made, no partial copy may remain.
            if (c.nStatus == IDC_STATUS_NO_BACKUP) {
                EXPECT_FALSE(Files().HasFile(kBackupPath)) << "a backup copy was left";
            }
            // Compared only when the file existed both before and after. In that case even a
            // failed check must leave its bytes unchanged.
            if (!driverBefore.empty() && Files().HasFile(kDriverPath)) {
                EXPECT_TRUE(driverBefore == Files().File(kDriverPath).content)
                    << "the driver file was changed";
            }
        }
    }
}

// With the default seeding every check passes. The test expects no box, OK disabled, every combo
// showing the default entry, combo 2 offering the default and two adapter ports, and a backup copy
// made on the way.
TEST_F(KombrixDlgTest, PassedChecksShowTheCurrentAssignmentWithoutAMessage) {
    for (const SLanguageTexts* pLanguage : kLanguages) {
        SCOPED_TRACE(pLanguage->pszCaption);
        StartNextCase();
        CMainDialogRun run(pLanguage->nTemplate);
        std::vector<std::string> entries;
        bool bBox = true, bOkEnabled = true;
        std::string strShown[4];
        run.WaitForFilledCombos().Do("inspect", [&] {
            entries = run.ComboEntries(2);
            for (int i = 0; i < 4; ++i) strShown[i] = run.ComboText(i);
            bBox = FindMessageBox(run.Window()) != nullptr;
            bOkEnabled = run.OkEnabled();
        });
        run.Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, run.Run());
        EXPECT_FALSE(bBox);
        EXPECT_FALSE(bOkEnabled);
        // Sorted by the combo box: "- ..." before "USB ...".
        EXPECT_EQ(std::vector<std::string>(
                      {pLanguage->pszDefault, "USB Serial Port (COM5)", "USB Serial Port (COM6)"}),
                  entries);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pLanguage->pszDefault, strShown[i]);
        EXPECT_TRUE(Files().HasFile(kBackupPath)) << "the check sequence makes the backup copy";
    }
}

// The numbered rows give the precedence for COM 3's current name: preset, adapter port, known
// non-adapter serial port, EnumDeviceNameA, EnumDeviceNameB, and a device no serial port has.
// "@default", "@unknown" and "@missing" are replaced by the language's texts below.
TEST_F(KombrixDlgTest, EachKindOfCurrentAssignmentIsShownByItsRow) {
    struct SCase {
        const char* pszName;
        std::string strAssigned;  // COM 3's current device name
        std::string strExpected;  // what COM 3's combo then shows; "" for none
        bool bExtraEntry;         // COM 3's combo got an entry of its own
    };
    const std::string strPresetCom3 = PortPreset3;
    const SCase cases[] = {
        {"1: the port's preset", strPresetCom3, "@default", false},
        {"1 before 2: the preset is also an adapter port", "\\Device\\VCP2", "@default", false},
        {"2: an adapter port", "\\Device\\VCP1", "USB Serial Port (COM6)", false},
        {"3: a serial port that is not the adapter's", "\\Device\\Serial0", "@unknown", true},
        {"4: EnumDeviceNameA, no entry begins with it", EnumDeviceNameA, "", false},
        {"4: EnumDeviceNameA, an entry begins with it", EnumDeviceNameA,
         std::string(EnumDeviceNameA) + " (COM7)", false},
        {"5: EnumDeviceNameB", EnumDeviceNameB, "@unknown", true},
        {"6: a device no serial port has", "\\Device\\Unplugged4", "@missing", true},
    };
    for (const SLanguageTexts* pLanguage : kLanguages) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.pszName) + " / " + pLanguage->pszCaption);
            StartNextCase();
            // The "\\Device\\VCP2" row only marks the case. COM 3 keeps its preset, and this
            // seeding maps that preset to the adapter's COM6, so both the preset rule and the
            // adapter rule apply.
            if (c.strAssigned == "\\Device\\VCP2") {
                // An adapter port whose device name is COM 3's preset.
                SeedSerialPorts(
                    {{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM5"}, {strPresetCom3, "COM6"}});
            }
            // rfind(x, 0) == 0 tests whether strExpected begins with EnumDeviceNameA. Only the
            // second EnumDeviceNameA row takes this branch, and it seeds an adapter record whose
            // display name is exactly the expected entry.
            if (c.strExpected.rfind(EnumDeviceNameA, 0) == 0) {
                SeedSerialPorts({{"\\Device\\VCP0", "COM5"}, {"\\Device\\VCP7", "COM7"}});
                SeedAdapterPorts({{"VID_0403+PID_6010+LT0001A", "USB Serial Port (COM5)", "COM5"},
                                  {"VID_0403+PID_6001+LT0007", c.strExpected, "COM7"}});
            }
            // COM 1, COM 2 and COM 4 keep their presets; only COM 3 gets the case's name.
            const std::u16string names[4] = {
                Wide(PortPreset1), Wide(PortPreset2),
                Wide(c.strAssigned == "\\Device\\VCP2" ? strPresetCom3 : c.strAssigned), Wide(PortPreset4)};
            PutDriverWithNames(names);

            CMainDialogRun run(pLanguage->nTemplate);
            std::vector<std::string> entries[4];
            std::string strShown;
            bool bOkEnabled = true;
            run.WaitForFilledCombos().Do("inspect", [&] {
                for (int i = 0; i < 4; ++i) entries[i] = run.ComboEntries(i);
                strShown = run.ComboText(2);
                bOkEnabled = run.OkEnabled();
            });
            run.Press(IDCANCEL);
            EXPECT_EQ(IDCANCEL, run.Run());

            std::string strExpected = c.strExpected;
            if (strExpected == "@default") strExpected = pLanguage->pszDefault;
            if (strExpected == "@unknown") strExpected = pLanguage->pszUnknownPort;
            if (strExpected == "@missing") strExpected = pLanguage->pszPortNotAvailable;
            EXPECT_EQ(strExpected, strShown);
            // Only the unknown and missing kinds add an entry of their own to COM 3's combo, so it
            // then has one entry more than COM 1's combo.
            EXPECT_EQ(entries[0].size() + (c.bExtraEntry ? 1 : 0), entries[2].size());
            EXPECT_EQ(entries[0], entries[1]) << "the other combos get no extra entry";
            EXPECT_EQ(entries[0], entries[3]);
            EXPECT_FALSE(bOkEnabled) << "what the combos show first is their initial text";
        }
    }
}

TEST_F(KombrixDlgTest, OkIsEnabledByAChangedTextAndDisabledByTheChangeBack) {
    // Two adapter records with one display name give two equal entries.
    SeedSerialPorts({{"\\Device\\VCP0", "COM5"}, {"\\Device\\VCP1", "COM6"}, {"\\Device\\VCP2", "COM7"}});
    // The combo sorts these into "- Default -", two "Lintra Port" entries and "USB Serial Port
    // (COM5)".
    SeedAdapterPorts({{"A", "USB Serial Port (COM5)", "COM5"},
                      {"B", "Lintra Port", "COM6"},
                      {"C", "Lintra Port", "COM7"}});
    // COM 1 starts on \\Device\\VCP1, whose record B shows "Lintra Port".
    const std::u16string names[4] = {Wide("\\Device\\VCP1"), Wide(PortPreset2), Wide(PortPreset3),
                                     Wide(PortPreset4)};
    PutDriverWithNames(names);

    CMainDialogRun run(IDD_KOMBRIX_EN);
    bool bAtStart = true, bAfterChange = false, bAfterChangeBack = true, bSameText = true;
    std::vector<std::string> entries;
    run.WaitForFilledCombos().Do("at start", [&] {
        bAtStart = run.OkEnabled();
        entries = run.ComboEntries(0);
    });
    // Choosing the adapter entry in combo 1 enables OK. Choosing its initial default text again
    // disables it.
    run.Choose(1, "USB Serial Port (COM5)").Do("after a change", [&] { bAfterChange = run.OkEnabled(); });
    run.Choose(1, "- Default -").Do("after the change back", [&] { bAfterChangeBack = run.OkEnabled(); });
    // COM 1 shows the first "Lintra Port"; the second has the same text.
    run.ChooseIndex(0, 2).Do("other entry, same text", [&] { bSameText = run.OkEnabled(); });
    run.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());

    ASSERT_EQ(
        std::vector<std::string>({"- Default -", "Lintra Port", "Lintra Port", "USB Serial Port (COM5)"}),
        entries);
    EXPECT_FALSE(bAtStart);
    EXPECT_TRUE(bAfterChange);
    EXPECT_FALSE(bAfterChangeBack);
    EXPECT_FALSE(bSameText);
}

TEST_F(KombrixDlgTest, OkAssignsEachKindOfEntryAndWritesTheDriverFile) {
    // COM 1 to COM 4 start as: an unknown serial port, an adapter port, a
    // missing device, the preset.
    const std::u16string names[4] = {Wide("\\Device\\Serial0"), Wide("\\Device\\VCP1"),
                                     Wide("\\Device\\Gone2"), Wide(PortPreset4)};
    PutDriverWithNames(names);

    CMainDialogRun run(IDD_KOMBRIX_DE);
    // German template, so the default entry reads "- Standard -". Combos 0 and 2 keep their
    // unknown and missing entries.
    run.WaitForFilledCombos()
        .Choose(1, "- Standard -")            // adapter -> default entry
        .Choose(3, "USB Serial Port (COM5)")  // default -> adapter entry
        .Press(IDOK)
        .AnswerLastBox(IDOK);
    EXPECT_EQ(IDOK, run.Run());

    EXPECT_EQ(StatusText(IDC_STATUS_SUCCESS, kGerman), run.Box(0).wstrText);
    EXPECT_EQ(kGerman.pszCaption, run.Box(0).strCaption);
    EXPECT_TRUE(run.Box(0).bInformationIcon);
    // Unknown and missing entries keep their assignment; default gives prefix
    // and digit; an adapter entry its device name.
    EXPECT_EQ("\\Device\\Serial0", g_strPortAssignment[0]);
    // The default entry of combo 1 turns into DefaultDeviceNamePrefix followed by the digit 1.
    EXPECT_EQ(std::string(DefaultDeviceNamePrefix) + "1", g_strPortAssignment[1]);
    EXPECT_EQ("\\Device\\Gone2", g_strPortAssignment[2]);
    EXPECT_EQ("\\Device\\VCP0", g_strPortAssignment[3]);
    // The written driver file must carry each of the four names in UTF-16, in both the name table
    // and its copy, one kNameSlotBytes slot per port. For example, the third name is read at
    // kNameTableOffset + 2 * kNameSlotBytes.
    const std::vector<uint8_t>& written = Files().File(kDriverPath).content;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Wide(g_strPortAssignment[i]), SlotName(written, kNameTableOffset + kNameSlotBytes * i));
        EXPECT_EQ(Wide(g_strPortAssignment[i]), SlotName(written, kNameTableCopyOffset + kNameSlotBytes * i));
    }
    // A successful OK also stores the window placement.
    EXPECT_TRUE(HasSetting("WindowPlacement"));
}

// Two adapter records share the display name "Lintra Port". Whichever of the two equal entries is
// picked, at sorted position 1 or 2, OK must assign record A's \\Device\\VCP0, the record listed
// first.
TEST_F(KombrixDlgTest, OfEqualDisplayNamesOkTakesTheRecordAtTheLowerPosition) {
    SeedSerialPorts({{"\\Device\\VCP0", "COM5"}, {"\\Device\\VCP1", "COM6"}});
    SeedAdapterPorts({{"A", "Lintra Port", "COM5"}, {"B", "Lintra Port", "COM6"}});
    for (const int nIndex : {1, 2}) {
        SCOPED_TRACE(nIndex);
        // The ports are seeded once for both runs. Between the runs only ResetProcessState is
        // called.
        ResetProcessState();
        CMainDialogRun run(IDD_KOMBRIX_EN);
        run.WaitForFilledCombos().ChooseIndex(0, nIndex).Press(IDOK).AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());
        EXPECT_EQ("\\Device\\VCP0", g_strPortAssignment[0]);
    }
}

TEST_F(KombrixDlgTest, AFailedWriteShowsItsStatusKeepsTheDialogOpenAndCanBeRepeated) {
    for (const SLanguageTexts* pLanguage : kLanguages) {
        SCOPED_TRACE(pLanguage->pszCaption);
        StartNextCase();
        CMainDialogRun run(pLanguage->nTemplate);
        bool bOkEnabledAfterFailure = false;
        run.WaitForFilledCombos()
            .Choose(0, "USB Serial Port (COM6)")
            .Do("make the write fail", [&] { Files().FailOn(EFakeFileOp::MoveIntoPlace); })
            .Press(IDOK)
            .AnswerBox(IDOK)
            .Do("after the failure",
                [&] {
                    bOkEnabledAfterFailure = run.OkEnabled();
                    // The failure is cleared before the second OK, which must then succeed in the
                    // same dialog.
                    Files().ClearFailures();
                })
            .Press(IDOK)
            .AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());
        EXPECT_EQ(StatusText(IDC_STATUS_WRITE_FAILED, *pLanguage), run.Box(0).wstrText);
        EXPECT_EQ(pLanguage->pszCaption, run.Box(0).strCaption);
        EXPECT_TRUE(run.Box(0).bStopIcon);
        EXPECT_TRUE(bOkEnabledAfterFailure);
        EXPECT_EQ(StatusText(IDC_STATUS_SUCCESS, *pLanguage), run.Box(1).wstrText);
        // The COM6 entry is the adapter port \\Device\\VCP1, so the first slot must name it after
        // the repeated OK.
        EXPECT_EQ(u"\\Device\\VCP1", SlotName(Files().File(kDriverPath).content, kNameTableOffset));
    }
}

TEST_F(KombrixDlgTest, ADriverFileThatCannotBeReadAgainAtOkIsNotWritten) {
    // What the driver file is, between the checks and OK, for each case.
    const struct {
        const char* pszName;
        std::function<void(CFakeDriverFileSystem&, const std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"cannot be opened",
         [](CFakeDriverFileSystem& fs, const std::vector<uint8_t>&) { fs.FailOn(EFakeFileOp::ReadBytes); }},
        {"held open by another program",
         [](CFakeDriverFileSystem& fs, const std::vector<uint8_t>&) { fs.SetLocked(kDriverPath, true); }},
        {"cut short",
         [](CFakeDriverFileSystem& fs, const std::vector<uint8_t>& image) {
             // Keeps only the first 1000 bytes of the original image.
             fs.PutFile(kDriverPath, {image.begin(), image.begin() + 1000});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        CMainDialogRun run(kEnglish.nTemplate);
        std::vector<uint8_t> original;
        std::vector<uint8_t> spoiled;
        std::vector<uint8_t> afterFirstOk;
        bool bOkEnabledAfterFailure = false;
        run.WaitForFilledCombos()
            .Choose(0, "USB Serial Port (COM6)")
            .Do("spoil the driver file",
                [&] {
                    original = Files().File(kDriverPath).content;
                    // The spoiled bytes are recorded so the test can show that the first OK left
                    // them exactly as they were.
                    c.spoil(Files(), original);
                    spoiled = Files().File(kDriverPath).content;
                })
            .Press(IDOK)
            .AnswerBox(IDOK)
            .Do("repair the driver file",
                [&] {
                    // afterFirstOk is captured first. The lock and the failures are then removed
                    // and the original image is put back, so the second OK must write normally.
                    bOkEnabledAfterFailure = run.OkEnabled();
                    Files().ClearFailures();
                    Files().SetLocked(kDriverPath, false);
                    afterFirstOk = Files().File(kDriverPath).content;
                    Files().PutFile(kDriverPath, original);
                })
            .Press(IDOK)
            .AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());
        EXPECT_EQ(StatusText(IDC_STATUS_WRITE_FAILED, kEnglish), run.Box(0).wstrText);
        EXPECT_TRUE(bOkEnabledAfterFailure);
        EXPECT_TRUE(afterFirstOk == spoiled) << "the first OK wrote";
        EXPECT_EQ(StatusText(IDC_STATUS_SUCCESS, kEnglish), run.Box(1).wstrText);
        EXPECT_EQ(u"\\Device\\VCP1", SlotName(Files().File(kDriverPath).content, kNameTableOffset));
    }
}

TEST_F(KombrixDlgTest, CancelEscapeAndTheCloseBoxEndWithCancelAndWriteOnlyThePlacement) {
    struct SCase {
        const char* pszName;
        std::function<void(HWND)> action;
    };
    const SCase cases[] = {
        {"Cancel button", [](HWND h) { PressButton(h, IDCANCEL); }},
        {"Escape", [](HWND h) { PostMessageA(GetDlgItem(h, IDC_COMBO_COM1), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](HWND h) { PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        CMainDialogRun run(IDD_KOMBRIX_EN);
        std::vector<uint8_t> before;
        run.WaitForFilledCombos().Choose(0, "USB Serial Port (COM5)").Do("act", [&] {
            before = Files().File(kDriverPath).content;
            // Focus goes to combo 0 so the Escape key press reaches the dialog through the combo,
            // as a user's key press would.
            SetFocus(run.Combo(0));
            c.action(run.Window());
        });
        // Every way out returns IDCANCEL, leaves the driver bytes as they were after the choice,
        // and still stores the window placement.
        EXPECT_EQ(IDCANCEL, run.Run());
        EXPECT_TRUE(before == Files().File(kDriverPath).content);
        EXPECT_TRUE(HasSetting("WindowPlacement"));
    }
}

// SetStep5Running(true) holds from the start. The first two prompts are answered with OK while it
// still holds, it is cleared after the second, and the third answer lets the checks go on to fill
// the combos. Each of the three prompts must offer Cancel and show the stop icon.
TEST_F(KombrixDlgTest, WhileStep5RunsThePromptRepeatsUntilItHasEnded) {
    for (const SLanguageTexts* pLanguage : kLanguages) {
        SCOPED_TRACE(pLanguage->pszCaption);
        StartNextCase();
        SetStep5Running(true);
        CMainDialogRun run(pLanguage->nTemplate);
        run.AnswerBox(IDOK).AnswerBox(IDOK).Do("end STEP 5", [&] { SetStep5Running(false); });
        run.AnswerBox(IDOK).WaitForFilledCombos().Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, run.Run());
        for (size_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(StatusText(IDC_STATUS_STEP5_RUNNING, *pLanguage), run.Box(n).wstrText);
            EXPECT_EQ(pLanguage->pszCaption, run.Box(n).strCaption);
            EXPECT_TRUE(run.Box(n).bHasCancel);
            EXPECT_TRUE(run.Box(n).bStopIcon);
        }
    }
}

// Cancelling the first prompt ends the dialog with IDCANCEL and no status box. The placement is
// still stored, and no port assignment has been read.
TEST_F(KombrixDlgTest, CancelInTheStep5PromptEndsTheDialogWithoutAStatus) {
    SetStep5Running(true);
    CMainDialogRun run(IDD_KOMBRIX_DE);
    run.AnswerLastBox(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_EQ(StatusText(IDC_STATUS_STEP5_RUNNING, kGerman), run.Box(0).wstrText);
    EXPECT_TRUE(HasSetting("WindowPlacement"));
    EXPECT_EQ("", g_strPortAssignment[0]) << "the device-name table is read only after STEP 5 has ended";
}

TEST_F(KombrixDlgTest, Step5StartedAfterTheChecksIsWaitedForBeforeOkWritesAndCancelGoesBack) {
    for (const SLanguageTexts* pLanguage : kLanguages) {
        SCOPED_TRACE(pLanguage->pszCaption);
        StartNextCase();
        CMainDialogRun run(pLanguage->nTemplate);
        std::vector<uint8_t> driverAtStart, driverAfterCancel;
        std::string strAfterCancel;
        bool bOkAfterCancel = false;
        // Sequence: choose in combo 0, set the process running, press OK and answer the prompt
        // with Cancel, which leads back with the choice kept. Press OK again and answer OK while
        // the process still runs, clear it, answer the next prompt, and get the success box. That
        // is three prompts and one success box, four boxes in all.
        run.WaitForFilledCombos()
            .Choose(0, "USB Serial Port (COM6)")
            .Do("STEP 5 starts",
                [&] {
                    driverAtStart = Files().File(kDriverPath).content;
                    SetStep5Running(true);
                })
            .Press(IDOK)
            .AnswerBox(IDCANCEL)
            .Do("back in the dialog",
                [&] {
                    driverAfterCancel = Files().File(kDriverPath).content;
                    strAfterCancel = run.ComboText(0);
                    bOkAfterCancel = run.OkEnabled();
                })
            .Press(IDOK)
            .AnswerBox(IDOK)  // STEP 5 still runs: asked again
            .Do("STEP 5 ends", [&] { SetStep5Running(false); })
            .AnswerBox(IDOK)
            .AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());

        ASSERT_EQ(4u, run.BoxCount());
        for (size_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(StatusText(IDC_STATUS_STEP5_RUNNING, *pLanguage), run.Box(n).wstrText);
            EXPECT_TRUE(run.Box(n).bHasCancel);
        }
        EXPECT_EQ(StatusText(IDC_STATUS_SUCCESS, *pLanguage), run.Box(3).wstrText);
        // The Cancel in the first prompt must leave the driver file unwritten.
        EXPECT_TRUE(driverAtStart == driverAfterCancel) << "written while STEP 5 ran";
        EXPECT_EQ("USB Serial Port (COM6)", strAfterCancel) << "the choice is kept";
        EXPECT_TRUE(bOkAfterCancel);
        EXPECT_EQ(u"\\Device\\VCP1", SlotName(Files().File(kDriverPath).content, kNameTableOffset));
    }
}

// An unreadable process list at OK gives one stop box without Cancel and writes nothing. The
// choice stays, and the repeated OK succeeds once the list can be read again.
TEST_F(KombrixDlgTest, AProcessListUnreadableAtOkWritesNothingAndOkCanBeRepeated) {
    for (const SLanguageTexts* pLanguage : kLanguages) {
        SCOPED_TRACE(pLanguage->pszCaption);
        StartNextCase();
        CMainDialogRun run(pLanguage->nTemplate);
        std::vector<uint8_t> driverAtStart, driverAfterBox;
        std::string strAfterBox;
        bool bOkAfterBox = false;
        run.WaitForFilledCombos()
            .Choose(0, "USB Serial Port (COM6)")
            .Do("the process list becomes unreadable",
                [&] {
                    driverAtStart = Files().File(kDriverPath).content;
                    Processes().m_bEnumProcessesFails = true;
                })
            .Press(IDOK)
            .AnswerBox(IDOK)
            .Do("back in the dialog",
                [&] {
                    driverAfterBox = Files().File(kDriverPath).content;
                    strAfterBox = run.ComboText(0);
                    bOkAfterBox = run.OkEnabled();
                    Processes().m_bEnumProcessesFails = false;
                })
            .Press(IDOK)
            .AnswerLastBox(IDOK);
        EXPECT_EQ(IDOK, run.Run());

        ASSERT_EQ(2u, run.BoxCount());
        EXPECT_EQ(StatusText(IDC_STATUS_STEP5_UNKNOWN, *pLanguage), run.Box(0).wstrText);
        EXPECT_TRUE(run.Box(0).bStopIcon);
        EXPECT_FALSE(run.Box(0).bHasCancel);
        EXPECT_EQ(StatusText(IDC_STATUS_SUCCESS, *pLanguage), run.Box(1).wstrText);
        EXPECT_TRUE(driverAtStart == driverAfterBox) << "written without knowing whether STEP 5 runs";
        EXPECT_EQ("USB Serial Port (COM6)", strAfterBox) << "the choice is kept";
        EXPECT_TRUE(bOkAfterBox);
        EXPECT_EQ(u"\\Device\\VCP1", SlotName(Files().File(kDriverPath).content, kNameTableOffset));
    }
}

TEST_F(KombrixDlgTest, ABackupCopyOfAnotherInstallationIsNamedAndNeverUsed) {
    SDriverImageOptions otherRelease;
    // Seed 77 gives a driver image that differs from the installed one.
    otherRelease.dwSeed = 77;
    const std::vector<uint8_t> foreign = MakeDriverImage(otherRelease);
    const std::string strKept = std::string(kBackupPath) + ".old";
    struct SCase {
        const char* pszName;
        bool bPatchedDriver;
        bool bRenameFails;
        int nStatus;
    };
    // Which status appears depends on whether the installed driver is already patched and on
    // whether the rename to strKept succeeds.
    const SCase cases[] = {
        {"unpatched driver: kept and renewed", false, false, IDC_STATUS_BACKUP_RENEWED},
        {"patched driver: left as it is", true, false, IDC_STATUS_FOREIGN_BACKUP},
        {"unpatched driver, the copy cannot be renamed", false, true, IDC_STATUS_NO_BACKUP},
    };
    for (const SLanguageTexts* pLanguage : kLanguages) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.pszName) + " / " + pLanguage->pszCaption);
            StartNextCase();
            if (c.bPatchedDriver) {
                const std::u16string names[4] = {Wide("\\Device\\VCP0"), Wide(PortPreset2), Wide(PortPreset3),
                                                 Wide(PortPreset4)};
                PutDriverWithNames(names);
            }
            // The copy is written with attributes 0x27. The renewed case expects the kept file to
            // carry the same value.
            Files().PutFile(kBackupPath, foreign, 0x27);
            // Failing MoveIntoPlace makes the rename to strKept fail, which the test expects to
            // end in IDC_STATUS_NO_BACKUP.
            if (c.bRenameFails) Files().FailOn(EFakeFileOp::MoveIntoPlace);
            const std::vector<uint8_t> driver = Files().File(kDriverPath).content;

            CMainDialogRun run(pLanguage->nTemplate);
            int nEntries = 0;
            bool bOkEnabled = true;
            run.AnswerBox(IDOK).Do("after the message", [&] {
                nEntries = run.ComboCount(1);
                bOkEnabled = run.OkEnabled();
            });
            // Only the renewed case goes on: it picks the COM5 entry for combo 1 and confirms OK.
            // The other cases cancel after the stop box.
            if (c.nStatus == IDC_STATUS_BACKUP_RENEWED)
                run.WaitForFilledCombos().Choose(1, "USB Serial Port (COM5)").Press(IDOK).AnswerLastBox(IDOK);
            else
                run.Press(IDCANCEL);
            EXPECT_EQ(c.nStatus == IDC_STATUS_BACKUP_RENEWED ? IDOK : IDCANCEL, run.Run());

            const SMessageBoxSeen& box = run.Box(0);
            EXPECT_EQ(StatusText(c.nStatus, *pLanguage, kBackupPath, strKept), box.wstrText);
            EXPECT_EQ(c.nStatus == IDC_STATUS_BACKUP_RENEWED, box.bInformationIcon);
            EXPECT_EQ(c.nStatus != IDC_STATUS_BACKUP_RENEWED, box.bStopIcon);
            if (c.nStatus == IDC_STATUS_BACKUP_RENEWED) {
                EXPECT_TRUE(foreign == Files().File(strKept).content) << "the old copy is kept";
                EXPECT_EQ(0x27u, Files().File(strKept).dwAttributes);
                EXPECT_TRUE(driver == Files().File(kBackupPath).content) << "a fresh copy of the driver file";
                // Three entries are the default and the two adapter ports. One entry means the
                // checks stopped with only the default.
                EXPECT_EQ(3, nEntries) << "the checks went on";
                EXPECT_EQ(StatusText(IDC_STATUS_SUCCESS, *pLanguage), run.Box(1).wstrText);
                EXPECT_EQ(u"\\Device\\VCP0",
                          SlotName(Files().File(kDriverPath).content, kNameTableOffset + 32));
            } else {
                EXPECT_TRUE(foreign == Files().File(kBackupPath).content) << "the old copy is not changed";
                EXPECT_FALSE(Files().HasFile(strKept));
                EXPECT_TRUE(driver == Files().File(kDriverPath).content);
                EXPECT_EQ(1, nEntries);
                EXPECT_FALSE(bOkEnabled);
            }
        }
    }
}

// A second WM_TIMER with kStartupTimerId, posted after the combos are filled, must neither refill
// the combos nor rebuild the serial-port inventory. Both counts are taken before and after the
// event.
TEST_F(KombrixDlgTest, ASecondStartupTimerEventChangesNothing) {
    CMainDialogRun run(IDD_KOMBRIX_EN);
    int nEntriesBefore = 0, nEntriesAfter = 0, nSerialBefore = 0, nSerialAfter = 0;
    run.WaitForFilledCombos()
        .Do("second tick",
            [&] {
                nEntriesBefore = run.ComboCount(0);
                nSerialBefore = g_arSerialComm.GetCount();
                PostMessageA(run.Window(), WM_TIMER, kStartupTimerId, 0);
            })
        .Do("after it", [&] {
            nEntriesAfter = run.ComboCount(0);
            nSerialAfter = g_arSerialComm.GetCount();
        });
    run.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, run.Run());
    EXPECT_EQ(nEntriesBefore, nEntriesAfter);
    EXPECT_EQ(nSerialBefore, nSerialAfter) << "the inventory was built twice";
}

TEST_F(KombrixDlgTest, AStartupObserverIsToldEachStepInOrderAndWhereTheSequenceStopped) {
    // The steps of a start-up that passes, in the order they run.
    const std::vector<std::string> kAllSteps = {
        "inventory",  "driver_paths", "driver_file", "driver_version", "backup_copy",
        "port_lists", "step5",        "table",       "fill",           "port_moves"};
    struct SCase {
        const char* pszName;
        std::function<void(KombrixDlgTest&)> arrange;
        const char* pszStop;  // the step that stops the sequence; null when it passes
        int nButton;          // what the message at the stop is answered with
    };
    // step5 appears as the stop twice: a cancelled prompt and an unreadable process list both stop
    // there.
    const SCase cases[] = {
        {"passes", [](KombrixDlgTest&) {}, nullptr, 0},
        {"system directory unknown",
         [](KombrixDlgTest& t) { t.Files().FailOn(EFakeFileOp::SystemDirectory); }, "driver_paths", IDOK},
        {"driver file missing", [](KombrixDlgTest& t) { t.Files().EraseFile(kDriverPath); }, "driver_file",
         IDOK},
        {"checksum cannot be read", [](KombrixDlgTest& t) { t.Files().SetLocked(kDriverPath, true); },
         "driver_version", IDOK},
        {"backup copy unreadable for the comparison", ArrangeBackupUnreadable, "backup_copy", IDOK},
        {"no adapter port", [](KombrixDlgTest&) { SeedAdapterPorts({}); }, "port_lists", IDOK},
        {"STEP 5 runs, the prompt cancelled", [](KombrixDlgTest& t) { t.SetStep5Running(true); }, "step5",
         IDCANCEL},
        {"process list unreadable", [](KombrixDlgTest& t) { t.Processes().m_bEnumProcessesFails = true; },
         "step5", IDOK},
        {"device-name table unreadable", ArrangeTableUnreadable, "table", IDOK},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        c.arrange(*this);
        CStartupRecorder recorder;
        CMainDialogRun run(IDD_KOMBRIX_EN, &recorder);
        // A passing start is cancelled once the combos are filled. A cancelled prompt ends the
        // dialog by itself. Any other stop box is answered and then the dialog is cancelled.
        if (!c.pszStop) {
            run.WaitForFilledCombos().Press(IDCANCEL);
        } else if (c.nButton == IDCANCEL) {
            run.AnswerLastBox(IDCANCEL);
        } else {
            run.AnswerBox(c.nButton).Press(IDCANCEL);
        }
        EXPECT_EQ(IDCANCEL, run.Run());

        // Expected events are "init", every step up to and including the stopping one, and then
        // "stopped at <step>". For example, a missing driver file gives init, inventory,
        // driver_paths, driver_file, "stopped at driver_file". A passing start lists all ten steps
        // and then "passed".
        std::vector<std::string> expected = {"init"};
        for (const std::string& strStep : kAllSteps) {
            expected.push_back(strStep);
            if (c.pszStop && strStep == c.pszStop) break;
        }
        expected.push_back(c.pszStop ? std::string("stopped at ") + c.pszStop : "passed");
        EXPECT_EQ(expected, recorder.m_events);
        // The recorder must also have been handed the main dialog's own window.
        EXPECT_EQ(run.Window(), recorder.m_hDlg);
    }
}

}  // namespace
}  // namespace apptest

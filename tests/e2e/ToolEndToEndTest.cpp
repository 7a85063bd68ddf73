// The built LintraConfig.exe in a throw-away Wine prefix, driven through its
// windows: the first start with its language choice, the STEP 5 prompt, an
// adapter port applied to the driver file, and the restart in the other
// language from a directory whose path has blanks.
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"

namespace e2e {
namespace {

// Written into the checksum field of the foreign backup image in the backup-copy test, and checked
// to differ from the checksum the tool stores after patching, so a checksum left at this value
// fails the apply test.
constexpr uint32_t kKnownVersion = 0x13385;

bool FileExists(const std::string& strPath) {
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns 0 when the attributes cannot be read, so two missing files compare as equal times.
uint64_t LastWriteTime(const std::string& strPath) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(strPath.c_str(), GetFileExInfoStandard, &data)) return 0;
    // Joins the two 32-bit halves of the FILETIME into one comparable number, e.g. high 0x1 and
    // low 0x2 give 0x100000002.
    return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
           data.ftLastWriteTime.dwLowDateTime;
}

// The checksum as the system's image helper library computes it, bound at run
// time as the tool binds it.
uint32_t SystemChecksum(std::vector<uint8_t> image) {
    using CheckSumMappedFileFn = void*(WINAPI*)(void*, DWORD, DWORD*, DWORD*);
    // The library is loaded and freed on each call, so the function needs no setup and keeps no
    // state between calls.
    HMODULE hLibrary = LoadLibraryA("imagehlp.dll");
    if (!hLibrary) return 0;
    auto pfnCheckSum = reinterpret_cast<CheckSumMappedFileFn>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "CheckSumMappedFile")));
    DWORD dwHeaderSum = 0, dwChecksum = 0;
    // CheckSumMappedFile returns a pointer to the image's headers, or null on failure. A missing
    // export or a failed call both end in 0, which never equals a real checksum in the comparison
    // that uses it.
    const bool bOk = pfnCheckSum && pfnCheckSum(image.data(), static_cast<DWORD>(image.size()), &dwHeaderSum,
                                                &dwChecksum) != nullptr;
    // Freed only after the call, because the function pointer lives in the loaded library.
    FreeLibrary(hLibrary);
    return bOk ? dwChecksum : 0;
}

// Fixture shared by every test here: it checks that the tool exists, prepares the machine around a
// known driver image and keeps that image to compare against later.
class CToolSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(E2eArgs().strTool.empty()) << "no --tool= argument: the path of LintraConfig.exe";
        ASSERT_TRUE(FileExists(E2eArgs().strTool)) << "LintraConfig.exe not found at " << E2eArgs().strTool;
        // Must be filled before PrepareMachine, because ExpectDriverUnchanged and the backup
        // checks compare against this exact image.
        m_original = KnownDriverImage();
        ASSERT_TRUE(PrepareMachine(m_original));
    }

    void TearDown() override { m_processes.KillAll(); }

    // Uses EXPECT, not ASSERT, so this helper can return the handle; callers assert the result is
    // non-null themselves.
    HANDLE Start(const std::string& strExe, const std::string& strArgs = std::string()) {
        std::string strError;
        HANDLE hProcess = m_processes.Start(strExe, strArgs, strError);
        EXPECT_NE(hProcess, nullptr) << strError;
        return hProcess;
    }

    /// The main dialog of process hTool in the given language.
    ::testing::AssertionResult WaitForMainDialog(HANDLE hTool, const SLanguageTexts& texts, HWND& hDlg) {
        // The query matches by caption, by the presence of the first COM combo and by the process
        // id, so a dialog of another instance is not taken.
        return WaitForDialog({texts.pszCaption, nullptr, kIdComFirst, GetProcessId(hTool)}, "the main dialog",
                             hDlg);
    }

    /// Waits for the checks and expects them to have passed: every combo
    /// offers the default entry and the adapter's ports, no message box, OK disabled.
    void ExpectReady(HWND hDlg, const SLanguageTexts& texts) {
        HWND hBox = nullptr;
        // An ASSERT here only leaves this helper, so callers that must stop wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
        // The streamed message is only built when the assertion fails, so ControlText never sees a
        // null box.
        ASSERT_EQ(hBox, nullptr) << "unexpected message: "
                                 << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
        const std::set<std::wstring> expected = {texts.pszDefaultEntry,
                                                 Widen(kAdapterPorts[0].pszFriendlyName),
                                                 Widen(kAdapterPorts[1].pszFriendlyName)};
        // The four COM combos are assumed to have consecutive control ids starting at kIdComFirst.
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("COM " + std::to_string(k + 1));
            std::vector<std::wstring> arEntries = ComboEntries(hDlg, kIdComFirst + k);
            // The set comparison ignores order. The size check below catches duplicates the set
            // would hide: entries {default, A, A, B} make a set equal to the expected one but have
            // size 4, not 3.
            EXPECT_EQ(std::set<std::wstring>(arEntries.begin(), arEntries.end()), expected);
            EXPECT_EQ(arEntries.size(), expected.size());
        }
        // OK only becomes enabled after a change, so an enabled OK here means the dialog started
        // in a changed state.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDOK))) << "OK is enabled before anything was changed";
    }

    void ExpectDriverUnchanged() {
        std::vector<uint8_t> now;
        ASSERT_TRUE(ReadWholeFile(DriverPath(), now)) << DriverPath();
        // Byte-for-byte equality with the image the machine was prepared with.
        EXPECT_TRUE(now == m_original) << "the driver file was changed";
    }

    /// Closes the main dialog with its close box and waits for the program to end.
    void CloseAndWait(HWND hDlg, HANDLE hTool) {
        // Posted rather than sent, so the test thread does not block while the tool handles the
        // close.
        PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(WaitForExit(hTool, kWaitMs)) << "the tool did not end after its close box";
    }

    CProcessGroup m_processes;
    std::vector<uint8_t> m_original;
};

// --- first start ---------------------------------------------------------

struct SFirstStartCase {
    // Test name suffix and printed value of the case.
    const char* pszName;
    // Control id of the radio button clicked in the language dialog.
    int nRadio;
    // LanguageID value the tool must store for that choice; it also selects the expected texts.
    DWORD dwStored;
};
// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const SFirstStartCase& c, std::ostream* os) { *os << c.pszName; }

class CFirstStartTest : public CToolSession, public ::testing::WithParamInterface<SFirstStartCase> {};

TEST_P(CFirstStartTest, LanguageChoiceIsStoredAndOpensMainDialogInIt) {
    const SFirstStartCase& c = GetParam();
    // Chosen from the stored value, so the main dialog is expected in the language just picked.
    const SLanguageTexts& texts = TextsFor(c.dwStored);
    HANDLE hTool = Start(E2eArgs().strTool);
    ASSERT_NE(hTool, nullptr);

    HWND hLanguage = nullptr;
    ASSERT_TRUE(WaitForDialog({kCaptionLanguage, nullptr, kIdGermanRadio, GetProcessId(hTool)},
                              "the language dialog", hLanguage));
    // On a first start with no LanguageID stored, German must be the preselected choice.
    EXPECT_TRUE(IsButtonChecked(hLanguage, kIdGermanRadio)) << "German is not preselected";
    EXPECT_FALSE(IsButtonChecked(hLanguage, kIdEnglishRadio));
    EXPECT_EQ(ControlText(hLanguage, kIdGermanRadio), L"Deutsch / German");
    EXPECT_EQ(ControlText(hLanguage, kIdEnglishRadio), L"English / Englisch");

    ASSERT_TRUE(ClickButton(hLanguage, c.nRadio));
    ASSERT_TRUE(ClickButton(hLanguage, IDOK));
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitForMainDialog(hTool, texts, hDlg));

    DWORD dwValue = 0, dwType = 0;
    // The value must exist and be a REG_DWORD holding the chosen language's id.
    ASSERT_TRUE(ReadLanguageID(dwValue, dwType)) << "no LanguageID stored";
    EXPECT_EQ(dwValue, c.dwStored);
    EXPECT_EQ(dwType, static_cast<DWORD>(REG_DWORD));
    ExpectReady(hDlg, texts);
    CloseAndWait(hDlg, hTool);
    ExpectDriverUnchanged();
}

// One case per radio button, so both language ids are checked on a first start.
const SFirstStartCase kFirstStartCases[] = {
    {"German", kIdGermanRadio, kGerman},
    {"English", kIdEnglishRadio, kEnglish},
};
// Names each instance by pszName, e.g.
// Languages/CFirstStartTest.LanguageChoiceIsStoredAndOpensMainDialogInIt/English.
INSTANTIATE_TEST_SUITE_P(Languages, CFirstStartTest, ::testing::ValuesIn(kFirstStartCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

TEST_F(CToolSession, ClosingTheLanguageChoiceEndsWithoutStoringOrChecking) {
    HANDLE hTool = Start(E2eArgs().strTool);
    ASSERT_NE(hTool, nullptr);
    HWND hLanguage = nullptr;
    ASSERT_TRUE(WaitForDialog({kCaptionLanguage, nullptr, kIdGermanRadio, GetProcessId(hTool)},
                              "the language dialog", hLanguage));
    // Same close path as CloseAndWait, but sent to the language dialog before any main dialog
    // exists.
    PostMessageW(hLanguage, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitForExit(hTool, kWaitMs)) << "the tool did not end after the language dialog's close box";

    DWORD dwValue = 0, dwType = 0;
    EXPECT_FALSE(ReadLanguageID(dwValue, dwType)) << "LanguageID " << dwValue << " was stored";
    // The backup copy is made by the checks, so its absence shows the checks never ran.
    EXPECT_FALSE(FileExists(BackupPath())) << "the checks ran although no main dialog was shown";
    ExpectDriverUnchanged();
}

// --- STEP 5 running ------------------------------------------------------

class CStep5Test : public CToolSession {
protected:
    void SetUp() override {
        CToolSession::SetUp();
        // A fatal failure in the base SetUp only returns from that call, so this stops the rest of
        // the setup running on a broken machine.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PlaceStep5StandIn(m_strStep5));
        // Storing a language skips the first-start language dialog and opens the main dialog
        // directly in English.
        ASSERT_TRUE(StoreLanguageID(kEnglish));
        m_hStep5 = Start(m_strStep5, "600000");
        ASSERT_NE(m_hStep5, nullptr);
        m_hTool = Start(E2eArgs().strTool);
        ASSERT_NE(m_hTool, nullptr);
        ASSERT_TRUE(WaitForMainDialog(m_hTool, kEnglishTexts, m_hDlg));
    }

    /// Waits for the prompt and checks its text, caption and buttons.
    void ExpectPrompt(HWND& hBox) {
        // hBox is an out parameter, so the caller can click the prompt it found.
        ASSERT_TRUE(WaitForMessageBox(m_hDlg, hBox));
        EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kEnglishTexts.pszStep5);
        EXPECT_EQ(WindowText(hBox), kEnglishTexts.pszCaption);
        EXPECT_NE(GetDlgItem(hBox, IDOK), nullptr) << "the prompt has no OK button";
        EXPECT_NE(GetDlgItem(hBox, IDCANCEL), nullptr) << "the prompt has no Cancel button";
        // While the prompt is up, the checks have not filled the combos yet, so each must be
        // empty.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(ComboEntries(m_hDlg, kIdComFirst + k).size(), 0u)
                << "combo of COM " << k + 1 << " is not empty";
        }
    }

    std::string m_strStep5;
    HANDLE m_hStep5 = nullptr;
    HANDLE m_hTool = nullptr;
    HWND m_hDlg = nullptr;
};

TEST_F(CStep5Test, PromptRepeatsWhileStep5RunsAndChecksGoOnOnceItEnded) {
    HWND hBox = nullptr;
    ASSERT_NO_FATAL_FAILURE(ExpectPrompt(hBox));

    // OK while STEP 5 still runs: the same prompt comes up again.
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the first STEP 5 prompt"));
    ASSERT_NO_FATAL_FAILURE(ExpectPrompt(hBox));

    ASSERT_TRUE(TerminateProcess(m_hStep5, 0));
    ASSERT_TRUE(WaitForExit(m_hStep5, kWaitMs)) << "STEP5V7.EXE did not end";
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the second STEP 5 prompt"));
    ExpectReady(m_hDlg, kEnglishTexts);
    // The backup file appears only when the checks pass, as in
    // ClosingTheLanguageChoiceEndsWithoutStoringOrChecking.
    EXPECT_TRUE(FileExists(BackupPath())) << "no backup copy after the checks passed";
    CloseAndWait(m_hDlg, m_hTool);
    ExpectDriverUnchanged();
}

TEST_F(CStep5Test, CancelInThePromptEndsTheProgramWithoutAMessage) {
    HWND hBox = nullptr;
    ASSERT_NO_FATAL_FAILURE(ExpectPrompt(hBox));
    ASSERT_TRUE(ClickButton(hBox, IDCANCEL));
    ASSERT_TRUE(WaitForExit(m_hTool, kWaitMs)) << "the tool did not end after Cancel in the STEP 5 prompt";
    // 44 bytes is the size of a WINDOWPLACEMENT, so this shows the placement was stored even
    // though the program ended from the prompt.
    EXPECT_EQ(StoredPlacementSize(), 44u) << "the window placement was not saved on Cancel";
    ExpectDriverUnchanged();
}

// --- choosing a port and OK ----------------------------------------------

struct SApplyCase {
    const char* pszName;
    // Language stored before the start; it also selects the expected texts.
    DWORD dwLanguage;
    int nPort;  // 0..3 for COM 1..COM 4
    // Index into kAdapterPorts of the adapter port chosen in the combo.
    int nAdapterPort;
};
void PrintTo(const SApplyCase& c, std::ostream* os) { *os << c.pszName; }

class CApplyTest : public CToolSession, public ::testing::WithParamInterface<SApplyCase> {};

TEST_P(CApplyTest, ChosenPortIsWrittenToBothTablesWithTrueChecksum) {
    const SApplyCase& c = GetParam();
    const SLanguageTexts& texts = TextsFor(c.dwLanguage);
    // Its friendly name is the combo entry to choose; its device name is what the tables must then
    // hold.
    const SAdapterPort& port = kAdapterPorts[c.nAdapterPort];
    ASSERT_TRUE(StoreLanguageID(c.dwLanguage));
    HANDLE hTool = Start(E2eArgs().strTool);
    ASSERT_NE(hTool, nullptr);
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitForMainDialog(hTool, texts, hDlg));
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hDlg, texts));

    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst + c.nPort, Widen(port.pszFriendlyName)));
    // The tool enables OK only after a combo changes, so the click is not made before that.
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), texts.pszSuccess);
    EXPECT_EQ(WindowText(hBox), texts.pszCaption);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForExit(hTool, kWaitMs)) << "the tool did not end after the success message";
    DWORD dwExit = 0;
    GetExitCodeProcess(hTool, &dwExit);
    // Exit codes from 0xC0000000 up are the error-severity status codes a crashing process ends
    // with, so a lower value means an orderly end.
    EXPECT_LT(dwExit, 0xC0000000u) << "the tool ended with exception code " << std::hex << dwExit;

    std::vector<uint8_t> patched;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), patched)) << DriverPath();
    ASSERT_EQ(patched.size(), kDriverFileSize);
    // Only the chosen slot carries the adapter's device name; every other slot must keep its
    // default name, in both copies of the table.
    for (size_t k = 0; k < kSlotCount; ++k) {
        SCOPED_TRACE("COM " + std::to_string(k + 1));
        const char* pszExpected =
            static_cast<int>(k) == c.nPort ? port.pszDeviceName : kDefaultDeviceNames[k];
        EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, k), ExpectedSlotBytes(pszExpected))
            << "first table copy";
        EXPECT_EQ(SlotBytes(patched, kSecondTableOffset, k), ExpectedSlotBytes(pszExpected))
            << "second table copy";
    }
    // Counts bytes outside the checksum field and the two tables that differ from the original, so
    // stray writes anywhere else are caught.
    size_t nOtherChanges = 0;
    for (size_t i = 0; i < kDriverFileSize; ++i) {
        if (!IsPatchableByte(i) && patched[i] != m_original[i]) ++nOtherChanges;
    }
    EXPECT_EQ(nOtherChanges, 0u) << "bytes outside the checksum field and the tables changed";
    const uint32_t dwStored = ReadLe32(patched, kChecksumOffset);
    // The stored checksum must match both the test's own computation and the system library's, so
    // a wrong checksum algorithm fails here.
    EXPECT_EQ(dwStored, ComputePeChecksum(patched, kChecksumOffset));
    EXPECT_EQ(dwStored, SystemChecksum(patched)) << "CheckSumMappedFile disagrees";
    EXPECT_NE(dwStored, kKnownVersion);

    const DWORD dwDriverAttributes = GetFileAttributesA(DriverPath().c_str());
    // The low three attribute bits are read-only (1), hidden (2) and system (4); the driver must
    // have none of them set.
    EXPECT_EQ(dwDriverAttributes & 7u, 0u) << "the driver file is read-only, hidden or system";
    const DWORD dwBackupAttributes = GetFileAttributesA(BackupPath().c_str());
    ASSERT_NE(dwBackupAttributes, INVALID_FILE_ATTRIBUTES) << "no backup copy " << BackupPath();
    // The backup copy must have all three of those bits set, i.e. 7.
    EXPECT_EQ(dwBackupAttributes & 7u, 7u) << "the backup copy is not read-only, hidden and system";
    std::vector<uint8_t> backup;
    ASSERT_TRUE(ReadWholeFile(BackupPath(), backup));
    EXPECT_TRUE(backup == m_original) << "the backup copy is not the unpatched file";
    // The tool gives the patched file the backup copy's write time, so the two must match exactly.
    EXPECT_EQ(LastWriteTime(DriverPath()), LastWriteTime(BackupPath()))
        << "the patched file does not carry the backup copy's times";
    EXPECT_EQ(StoredPlacementSize(), 44u);

    // The next start reads the new assignment back.
    HANDLE hAgain = Start(E2eArgs().strTool);
    // A second start must show the assignment written by the first one.
    ASSERT_NE(hAgain, nullptr);
    ASSERT_TRUE(WaitForMainDialog(hAgain, texts, hDlg));
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hDlg, texts));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("COM " + std::to_string(k + 1));
        // Each combo's shown text is the chosen friendly name on the patched port and the default
        // entry everywhere else.
        EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + k)),
                  k == c.nPort ? Widen(port.pszFriendlyName) : std::wstring(texts.pszDefaultEntry));
    }
    CloseAndWait(hDlg, hAgain);
}

// Covers both languages, a first and a middle port, and both adapter ports.
const SApplyCase kApplyCases[] = {
    {"EnglishCom1", kEnglish, 0, 1},
    {"GermanCom3", kGerman, 2, 0},
};
INSTANTIATE_TEST_SUITE_P(Ports, CApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// --- what happens after the start -----------------------------------------

TEST_F(CToolSession, Step5StartedAfterTheChecksIsWaitedForAtOkAndCancelKeepsTheChoice) {
    // Here STEP 5 starts only after the checks passed, so the tool must check again at OK time.
    ASSERT_TRUE(StoreLanguageID(kEnglish));
    HANDLE hTool = Start(E2eArgs().strTool);
    ASSERT_NE(hTool, nullptr);
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitForMainDialog(hTool, kEnglishTexts, hDlg));
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hDlg, kEnglishTexts));
    // The second adapter port is chosen for COM 1, so a lost choice can be told apart from the
    // default entry.
    const std::wstring strPort = Widen(kAdapterPorts[1].pszFriendlyName);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, strPort));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));

    // STEP 5 is started while the dialog is open.
    std::string strStep5;
    ASSERT_TRUE(PlaceStep5StandIn(strStep5));
    CProcessGroup step5;
    std::string strError;
    HANDLE hStep5 = step5.Start(strStep5, "600000", strError);
    ASSERT_NE(hStep5, nullptr) << strError;
    // Polls every 50 ms until the process is listed or kWaitMs has passed; a timeout is not
    // asserted here, since the prompt check below fails in that case.
    const DWORD dwStart = GetTickCount();
    while (!IsProcessNameRunning("STEP5V7.EXE") && GetTickCount() - dwStart < kWaitMs) Sleep(50);

    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kEnglishTexts.pszStep5);
    // Cancel in the prompt must return to the dialog, not end the program as it does at start-up.
    ASSERT_TRUE(ClickButton(hBox, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the STEP 5 prompt"));
    ExpectDriverUnchanged();
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), strPort) << "the choice was lost";
    // OK stays enabled, so the same choice can be applied once STEP 5 has ended.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hDlg, IDOK)));

    ASSERT_TRUE(TerminateProcess(hStep5, 0));
    ASSERT_TRUE(WaitForExit(hStep5, kWaitMs)) << "STEP5V7.EXE did not end";
    // With STEP 5 gone, the same OK now applies the choice kept from before.
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kEnglishTexts.pszSuccess);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForExit(hTool, kWaitMs));
    std::vector<uint8_t> patched;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), patched));
    EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, 0), ExpectedSlotBytes(kAdapterPorts[1].pszDeviceName));
}

TEST_F(CToolSession, ABackupCopyOfAnotherInstallationIsKeptAndReplacedByAFreshOne) {
    SDriverImageOptions otherRelease;
    // The known value in the checksum field plus a different seed give an image that differs from
    // the installed driver, so the tool must treat the backup as foreign.
    otherRelease.dwChecksumField = kKnownVersion;
    otherRelease.dwSeed = 42;
    const std::vector<uint8_t> foreign = ::MakeDriverImage(otherRelease);
    ASSERT_TRUE(WriteWholeFile(BackupPath(), foreign));
    const std::string strKept = BackupPath() + ".old";
    // Clears any kept copy left from an earlier run, so the copy checked later is the one this
    // start made.
    ASSERT_TRUE(RemoveFile(strKept));
    ASSERT_TRUE(StoreLanguageID(kEnglish));
    HANDLE hTool = Start(E2eArgs().strTool);
    ASSERT_NE(hTool, nullptr);
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitForMainDialog(hTool, kEnglishTexts, hDlg));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    // The message must name both the old backup path and the path it was kept under.
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText),
              L"The backup copy " + Widen(BackupPath().c_str()) +
                  L" came from another STEP5\u00AE installation. It was kept unchanged as " +
                  Widen(strKept.c_str()) + L", and a new backup copy of the installed driver was made.");
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the message"));
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hDlg, kEnglishTexts));
    CloseAndWait(hDlg, hTool);

    std::vector<uint8_t> kept, backup;
    ASSERT_TRUE(ReadWholeFile(strKept, kept));
    // The foreign copy is kept byte for byte under the .old name.
    EXPECT_TRUE(kept == foreign) << "the old copy was changed";
    ASSERT_TRUE(ReadWholeFile(BackupPath(), backup));
    EXPECT_TRUE(backup == m_original) << "the new backup copy is not the installed driver";
    // The fresh backup copy gets read-only, hidden and system, like any backup the tool makes.
    EXPECT_EQ(GetFileAttributesA(BackupPath().c_str()) & 7u, 7u);
    ExpectDriverUnchanged();
    // Removed so the next test starts without a kept copy.
    EXPECT_TRUE(RemoveFile(strKept));
}

// --- after an interrupted write --------------------------------------------

/// The names and contents of the files in a directory, with their attributes.
std::map<std::string, std::pair<std::vector<uint8_t>, DWORD>> DirectoryFiles(
    const std::string& strDirectory) {
    // Keyed by file name; each entry holds the content and the attributes, so a change to either
    // makes two snapshots differ.
    std::map<std::string, std::pair<std::vector<uint8_t>, DWORD>> files;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((strDirectory + "\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE) return files;
    do {
        // Subdirectories are skipped; only files directly in the directory are listed.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        std::vector<uint8_t> content;
        // The read result is ignored, so a file that cannot be read is recorded with empty
        // content.
        ReadWholeFile(strDirectory + "\\" + data.cFileName, content);
        files[data.cFileName] = {content, data.dwFileAttributes};
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    return files;
}

TEST_F(CToolSession, StartAfterInterruptedWritesRemovesTheirLeftOversAndNothingElse) {
    // What a power loss in the middle of writing the backup copy and then
    // the driver file leaves: our temporary files, protected and cut short,
    // beside files that only look alike.
    const std::string strDirectory = DriverPath().substr(0, DriverPath().find_last_of('\\'));
    // The first 5000 bytes of the original stand for a file cut short by the interruption.
    const std::vector<uint8_t> cut(m_original.begin(), m_original.begin() + 5000);
    // The tool's own temporary names: the driver's and the backup's full names with ".lintra.tmp"
    // added.
    const std::string astrOurs[] = {DriverPath() + ".lintra.tmp", BackupPath() + ".lintra.tmp"};
    for (const std::string& strPath : astrOurs) {
        ASSERT_TRUE(WriteWholeFile(strPath, cut)) << strPath;
        // Protected like a finished backup, so the tool must remove files that carry all three
        // attributes.
        ASSERT_TRUE(SetFileAttributesA(
            strPath.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    }
    // Look-alikes that differ from the tool's names only by prefix or extension, which the tool
    // must leave in place.
    for (const char* pszOther : {"lcf3C.tmp", "S5AS511.org.lintra.tmp", "S5AS511.lintra.tmp"})
        ASSERT_TRUE(WriteWholeFile(strDirectory + "\\" + pszOther, {1, 2, 3})) << pszOther;
    auto expected = DirectoryFiles(strDirectory);
    // Both erases must find their file, which also confirms the driver and backup are named
    // S5AS511.sys and S5AS511.bak.
    ASSERT_TRUE(expected.erase("S5AS511.sys.lintra.tmp") && expected.erase("S5AS511.bak.lintra.tmp"));

    ASSERT_TRUE(StoreLanguageID(kEnglish));
    HANDLE hTool = Start(E2eArgs().strTool);
    ASSERT_NE(hTool, nullptr);
    HWND hDlg = nullptr;
    const SLanguageTexts& texts = TextsFor(kEnglish);
    ASSERT_TRUE(WaitForMainDialog(hTool, texts, hDlg));
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hDlg, texts));
    auto now = DirectoryFiles(strDirectory);
    // The start made the backup copy; apart from that and the two removed
    // files the directory is as it was.
    EXPECT_TRUE(now.erase("S5AS511.bak")) << "no backup copy";
    // After removing the new backup copy, the directory must match the snapshot without the two
    // left-overs, contents and attributes included.
    EXPECT_TRUE(now == expected) << "the driver directory changed beyond the left-overs";
    CloseAndWait(hDlg, hTool);
    // The look-alikes are deleted by the test itself, since the tool must not touch them.
    for (const char* pszOther : {"lcf3C.tmp", "S5AS511.org.lintra.tmp", "S5AS511.lintra.tmp"})
        RemoveFile(strDirectory + "\\" + pszOther);
}

// --- change of language --------------------------------------------------

struct SRestartCase {
    const char* pszName;
    // LanguageID stored before the start.
    DWORD dwFrom;
    // Language chosen in the change dialog, which the restarted instance must use.
    DWORD dwTo;
};
void PrintTo(const SRestartCase& c, std::ostream* os) { *os << c.pszName; }

class CRestartTest : public CToolSession, public ::testing::WithParamInterface<SRestartCase> {
protected:
    // Runs the base clean-up first, then deletes the decoy so later tests do not find it.
    void TearDown() override {
        CToolSession::TearDown();
        RemoveFile("C:\\Program.exe");
    }
};

TEST_P(CRestartTest, LanguageChangeRestartsFromDirectoryWithBlanks) {
    const SRestartCase& c = GetParam();
    // Installed below a path with blanks, with a program in the way of an
    // unquoted command line: "C:\Program" plus ".exe".
    const std::string strDir = "C:\\Program Files\\Lintra Config";
    // The copy's full path contains blanks, so a restart command line that is not quoted splits at
    // the first blank.
    const std::string strTool = strDir + "\\LintraConfig.exe";
    // The result is ignored, since the directory may remain from the other case.
    CreateDirectoryA(strDir.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(E2eArgs().strTool.c_str(), strTool.c_str(), FALSE))
        << "cannot copy the tool to " << strTool;
    // Any program works as the decoy; the test only checks whether a process of that name runs.
    ASSERT_TRUE(CopyFileA(E2eArgs().strSleeper.c_str(), "C:\\Program.exe", FALSE))
        << "cannot place C:\\Program.exe";
    ASSERT_TRUE(StoreLanguageID(c.dwFrom));

    HANDLE hTool = Start(strTool);
    ASSERT_NE(hTool, nullptr);
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitForMainDialog(hTool, TextsFor(c.dwFrom), hDlg));
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hDlg, TextsFor(c.dwFrom)));

    // Opens the language change through the tool's own system-menu command.
    PostMessageW(hDlg, WM_SYSCOMMAND, kSysCommandLanguage, 0);
    HWND hLanguage = nullptr;
    // This query passes hDlg where the main-dialog query passes null and gives no process id, so
    // the dialog is matched by its caption, its German radio button and hDlg.
    ASSERT_TRUE(WaitForDialog({kCaptionLanguage, hDlg, kIdGermanRadio}, "the language dialog in change mode",
                              hLanguage));
    // In change mode the current language is preselected, not German as on a first start.
    EXPECT_EQ(IsButtonChecked(hLanguage, kIdGermanRadio), c.dwFrom == kGerman)
        << "current language not preselected";
    EXPECT_EQ(IsButtonChecked(hLanguage, kIdEnglishRadio), c.dwFrom != kGerman)
        << "current language not preselected";
    ASSERT_TRUE(ClickButton(hLanguage, c.dwTo == kGerman ? kIdGermanRadio : kIdEnglishRadio));
    ASSERT_TRUE(ClickButton(hLanguage, IDOK));

    // The old instance must end before the new one is looked for.
    ASSERT_TRUE(WaitForExit(hTool, kWaitMs)) << "the old instance did not end after the change of language";
    // Either the new instance opens, or the decoy in the way runs.
    const SDialogQuery newMain = {TextsFor(c.dwTo).pszCaption, nullptr, kIdComFirst, 0, GetProcessId(hTool)};
    HWND hNew = nullptr;
    bool bDecoyRuns = false;
    const DWORD dwStart = GetTickCount();
    // Stops as soon as the new dialog appears, the decoy is seen or kWaitMs passes. Because of
    // short-circuiting, the decoy is only checked while no dialog is found.
    while (!(hNew = FindDialog(newMain)) && !(bDecoyRuns = IsProcessNameRunning("Program.exe")) &&
           GetTickCount() - dwStart < kWaitMs) {
        Sleep(50);
    }
    ASSERT_FALSE(bDecoyRuns) << "the restart started C:\\Program.exe instead of the tool";
    ASSERT_NE(hNew, nullptr) << "the restarted instance's main dialog did not appear within " << kWaitMs
                             << " ms";
    // A case-insensitive comparison of paths shows that the new instance runs the copy under the
    // blank-containing directory.
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, WindowProcessImage(hNew).c_str(), -1,
                             Widen(strTool.c_str()).c_str(), -1),
              CSTR_EQUAL)
        << "the new instance runs " << ::testing::PrintToString(WindowProcessImage(hNew));
    DWORD dwValue = 0, dwType = 0;
    ASSERT_TRUE(ReadLanguageID(dwValue, dwType));
    EXPECT_EQ(dwValue, c.dwTo);
    // The placement must have been saved by the old instance before it ended.
    EXPECT_EQ(StoredPlacementSize(), 44u) << "the window placement was not saved before the restart";
    ASSERT_NO_FATAL_FAILURE(ExpectReady(hNew, TextsFor(c.dwTo)));
    ExpectDriverUnchanged();
}

// Both directions, so the preselection check covers each language as the current one.
const SRestartCase kRestartCases[] = {
    {"EnglishToGerman", kEnglish, kGerman},
    {"GermanToEnglish", kGerman, kEnglish},
};
INSTANTIATE_TEST_SUITE_P(Languages, CRestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

}  // namespace
}  // namespace e2e

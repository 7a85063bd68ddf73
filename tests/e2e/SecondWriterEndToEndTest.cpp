// The built LintraConfig.exe against a second writer of the driver file: a
// second start of the tool in the same session, which must leave the first
// instance alone and end; a program that changes the driver file while the
// dialog is open, whose change OK must not undo; and another instance that
// holds the machine-wide write lock, which OK and the start-up wait for and
// then report instead of writing.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"

namespace e2e {
namespace {

// The names by which the tool's instances know each other. Spelled out
// here: they are what instances of different builds must agree on.
const wchar_t kWriteLockName[] = L"Global\\Velkor.LintraConfig.DriverFileWrite";

const wchar_t kWriteLockedEnglish[] =
    L"Error, another instance of the Velkor Lintra Configuration is writing the STEP5\u00AE driver S5AS511 "
    L"at "
    L"this moment. Nothing was written. Please try again in a moment.";
const wchar_t kDriverChangedEnglish[] =
    L"The STEP5\u00AE driver S5AS511 was changed by another program in the meantime. Nothing was written. "
    L"The "
    L"lists now show the new state, with your choices kept where they still apply. Check the choices and "
    L"press "
    L"OK again.";
const wchar_t kDriverChangedGerman[] =
    L"Der STEP5\u00AE-Treiber S5AS511 wurde inzwischen von einem anderen Programm ge\u00E4ndert. Es wurde "
    L"nichts "
    L"geschrieben. Die Listen zeigen jetzt den neuen Stand, Ihre Auswahl bleibt erhalten, wo sie noch gilt. "
    L"Pr\u00FCfen Sie die Auswahl und dr\u00FCcken Sie erneut OK.";

/// The driver image with these four names in both table copies and a true checksum.
std::vector<uint8_t> WithNames(std::vector<uint8_t> image, const char* const (&apszNames)[4]) {
    for (size_t k = 0; k < kSlotCount; ++k) {
        const std::vector<uint8_t> slot = ExpectedSlotBytes(apszNames[k]);
        std::copy(slot.begin(), slot.end(), image.begin() + kFirstTableOffset + kSlotSize * k);
        std::copy(slot.begin(), slot.end(), image.begin() + kSecondTableOffset + kSlotSize * k);
    }
    const uint32_t dwChecksum = ComputePeChecksum(image, kChecksumOffset);
    for (size_t i = 0; i < 4; ++i) image[kChecksumOffset + i] = static_cast<uint8_t>(dwChecksum >> (8 * i));
    return image;
}

/// Expects both table copies of the driver file to hold these names.
void ExpectDriverNames(const char* const (&apszNames)[4]) {
    std::vector<uint8_t> now;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), now)) << DriverPath();
    ASSERT_EQ(now.size(), kDriverFileSize);
    for (size_t k = 0; k < kSlotCount; ++k) {
        SCOPED_TRACE("COM " + std::to_string(k + 1));
        EXPECT_EQ(SlotBytes(now, kFirstTableOffset, k), ExpectedSlotBytes(apszNames[k]))
            << "first table copy";
        EXPECT_EQ(SlotBytes(now, kSecondTableOffset, k), ExpectedSlotBytes(apszNames[k]))
            << "second table copy";
    }
}

bool FileExists(const std::string& strPath) {
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct SDialogCount {
    DWORD dwPid;  ///< 0: any process
    int nCount;
};

BOOL CALLBACK CountMainDialog(HWND hwnd, LPARAM lParam) {
    auto* pCount = reinterpret_cast<SDialogCount*>(lParam);
    const std::wstring strTitle = WindowText(hwnd);
    if ((strTitle == kCaptionEnglish || strTitle == kCaptionGerman) && GetDlgItem(hwnd, kIdComFirst) &&
        (pCount->dwPid == 0 || WindowProcessId(hwnd) == pCount->dwPid))
        ++pCount->nCount;
    return TRUE;
}

/// How many main dialogs, of either language, process dwPid (0: any) shows.
int CountMainDialogs(DWORD dwPid) {
    SDialogCount count = {dwPid, 0};
    EnumWindows(CountMainDialog, reinterpret_cast<LPARAM>(&count));
    return count.nCount;
}

class CSecondWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_original = KnownDriverImage();
        ASSERT_TRUE(PrepareMachine(m_original));
        ASSERT_TRUE(StoreLanguageID(kEnglish));
    }
    void TearDown() override {
        m_processes.KillAll();
        RemoveFile(DriverPath() + ".lintra.tmp");
        RemoveFile(BackupPath() + ".lintra.tmp");
    }

    HANDLE StartTool() {
        std::string strError;
        HANDLE hTool = m_processes.Start(E2eArgs().strTool, "", strError);
        EXPECT_NE(hTool, nullptr) << strError;
        return hTool;
    }

    /// Starts the tool and waits until its checks have passed.
    void StartReady(const SLanguageTexts& texts, HANDLE& hTool, HWND& hDlg) {
        hTool = StartTool();
        ASSERT_NE(hTool, nullptr);
        ASSERT_TRUE(WaitForDialog({texts.pszCaption, nullptr, kIdComFirst, GetProcessId(hTool)},
                                  "the main dialog", hDlg));
        HWND hBox = nullptr;
        ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
        ASSERT_EQ(hBox, nullptr) << "unexpected message: "
                                 << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
    }

    CProcessGroup m_processes;
    std::vector<uint8_t> m_original;
};

// --- a second start in the same session --------------------------------------

TEST_F(CSecondWriterTest, ASecondStartShowsTheFirstInstanceAndEndsWritingAndRemovingNothing) {
    HANDLE hFirst = nullptr;
    HWND hDlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReady(kEnglishTexts, hFirst, hDlg));
    const std::wstring strPortA = Widen(kAdapterPorts[0].pszFriendlyName);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, strPortA));

    // What the first instance's write in progress would have beside the files.
    const std::string astrTemporary[] = {DriverPath() + ".lintra.tmp", BackupPath() + ".lintra.tmp"};
    for (const std::string& strPath : astrTemporary)
        ASSERT_TRUE(WriteWholeFile(strPath, {1, 2, 3})) << strPath;
    // Out of sight, as after "show desktop": the second start brings it back.
    ShowWindow(hDlg, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hDlg));
    std::vector<uint8_t> driverBefore, backupBefore;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), driverBefore));
    ASSERT_TRUE(ReadWholeFile(BackupPath(), backupBefore));

    HANDLE hSecond = StartTool();
    ASSERT_NE(hSecond, nullptr);
    EXPECT_TRUE(WaitForExit(hSecond, 10000)) << "the second start did not end";
    EXPECT_EQ(CountMainDialogs(GetProcessId(hSecond)), 0) << "the second start showed a main dialog";
    // A few seconds on, only the first instance shows its dialog.
    Sleep(2000);
    EXPECT_EQ(CountMainDialogs(0), 1);
    EXPECT_TRUE(IsWindow(hDlg)) << "the first instance's dialog has gone";
    EXPECT_FALSE(IsIconic(hDlg)) << "the first instance's dialog was not brought back";
    for (const std::string& strPath : astrTemporary)
        EXPECT_TRUE(FileExists(strPath)) << strPath << " was removed";
    std::vector<uint8_t> driverAfter, backupAfter;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), driverAfter));
    ASSERT_TRUE(ReadWholeFile(BackupPath(), backupAfter));
    EXPECT_TRUE(driverAfter == driverBefore) << "the second start changed the driver file";
    EXPECT_TRUE(backupAfter == backupBefore) << "the second start changed the backup copy";

    // The first instance still writes.
    const std::wstring strPortB = Widen(kAdapterPorts[1].pszFriendlyName);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst + 1, strPortB));
    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, kEnglishTexts.pszSuccess));
    EXPECT_TRUE(WaitForExit(hFirst, kWaitMs)) << "the first instance did not end after its success message";
    const char* const apszWritten[4] = {kAdapterPorts[0].pszDeviceName, kAdapterPorts[1].pszDeviceName,
                                        kDefaultDeviceNames[2], kDefaultDeviceNames[3]};
    ExpectDriverNames(apszWritten);
}

TEST_F(CSecondWriterTest, TwoStartsAtOnceLeaveOneInstance) {
    HANDLE ahTools[2] = {StartTool(), StartTool()};
    ASSERT_NE(ahTools[0], nullptr);
    ASSERT_NE(ahTools[1], nullptr);
    // One of them ends on its own, the other shows its dialog.
    const DWORD dwEnded = WaitForMultipleObjects(2, ahTools, FALSE, kWaitMs);
    ASSERT_LT(dwEnded, WAIT_OBJECT_0 + 2) << "neither start ended";
    HANDLE hKept = ahTools[1 - (dwEnded - WAIT_OBJECT_0)];
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitForDialog({kCaptionEnglish, nullptr, kIdComFirst, GetProcessId(hKept)},
                              "the remaining main dialog", hDlg));
    Sleep(2000);
    EXPECT_EQ(WaitForSingleObject(hKept, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the remaining instance ended";
    EXPECT_EQ(CountMainDialogs(0), 1);
}

// --- the driver file changed by another program --------------------------------

struct SChangedCase {
    const char* pszName;
    DWORD dwLanguage;
    const wchar_t* pszMessage;
};
void PrintTo(const SChangedCase& c, std::ostream* os) { *os << c.pszName; }

class CDriverChangedTest : public CSecondWriterTest, public ::testing::WithParamInterface<SChangedCase> {};

TEST_P(CDriverChangedTest, OkWritesNothingShowsTheNewStateAndKeepsTheChoice) {
    const SChangedCase& c = GetParam();
    const SLanguageTexts& texts = TextsFor(c.dwLanguage);
    ASSERT_TRUE(StoreLanguageID(c.dwLanguage));
    HANDLE hTool = nullptr;
    HWND hDlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReady(texts, hTool, hDlg));
    // The user assigns port B to COM 2 ...
    const std::wstring strPortB = Widen(kAdapterPorts[1].pszFriendlyName);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst + 1, strPortB));
    // ... while another program assigns port A to COM 1.
    const char* const apszOutside[4] = {kAdapterPorts[0].pszDeviceName, kDefaultDeviceNames[1],
                                        kDefaultDeviceNames[2], kDefaultDeviceNames[3]};
    const std::vector<uint8_t> changed = WithNames(m_original, apszOutside);
    ASSERT_TRUE(WriteWholeFile(DriverPath(), changed));

    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, c.pszMessage));
    std::vector<uint8_t> now;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), now));
    EXPECT_TRUE(now == changed) << "OK wrote the driver file over the other program's change";
    EXPECT_TRUE(IsWindow(hDlg)) << "the dialog closed";
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), Widen(kAdapterPorts[0].pszFriendlyName))
        << "COM 1 does not show the new state";
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + 1)), strPortB)
        << "the user's choice for COM 2 was lost";

    // OK again writes the user's choice on top of the other program's change.
    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, texts.pszSuccess));
    EXPECT_TRUE(WaitForExit(hTool, kWaitMs));
    const char* const apszBoth[4] = {kAdapterPorts[0].pszDeviceName, kAdapterPorts[1].pszDeviceName,
                                     kDefaultDeviceNames[2], kDefaultDeviceNames[3]};
    ExpectDriverNames(apszBoth);
}

const SChangedCase kChangedCases[] = {
    {"English", kEnglish, kDriverChangedEnglish},
    {"German", kGerman, kDriverChangedGerman},
};
INSTANTIATE_TEST_SUITE_P(Languages, CDriverChangedTest, ::testing::ValuesIn(kChangedCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// --- another instance holds the write lock --------------------------------------

/// Holds the machine-wide write lock as another instance's write would.
class CHeldWriteLock {
public:
    CHeldWriteLock() {
        m_hMutex = CreateMutexW(nullptr, FALSE, kWriteLockName);
        m_bHeld = m_hMutex != nullptr && WaitForSingleObject(m_hMutex, 0) == WAIT_OBJECT_0;
    }
    ~CHeldWriteLock() { Release(); }
    bool IsHeld() const { return m_bHeld; }
    void Release() {
        if (m_bHeld) ReleaseMutex(m_hMutex);
        m_bHeld = false;
        if (m_hMutex != nullptr) CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }

private:
    HANDLE m_hMutex = nullptr;
    bool m_bHeld = false;
};

TEST_F(CSecondWriterTest, OkWhileAnotherInstanceWritesWaitsThenWritesNothingAndWorksLater) {
    HANDLE hTool = nullptr;
    HWND hDlg = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReady(kEnglishTexts, hTool, hDlg));
    const std::wstring strPortA = Widen(kAdapterPorts[0].pszFriendlyName);
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, strPortA));

    CHeldWriteLock lock;
    ASSERT_TRUE(lock.IsHeld());
    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, kWriteLockedEnglish));
    std::vector<uint8_t> now;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), now));
    EXPECT_TRUE(now == m_original) << "OK wrote while another instance held the lock";
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst)), strPortA) << "the choice was lost";

    lock.Release();
    ASSERT_NO_FATAL_FAILURE(PressOkExpectingMessage(hDlg, kEnglishTexts.pszSuccess));
    EXPECT_TRUE(WaitForExit(hTool, kWaitMs));
    const char* const apszWritten[4] = {kAdapterPorts[0].pszDeviceName, kDefaultDeviceNames[1],
                                        kDefaultDeviceNames[2], kDefaultDeviceNames[3]};
    ExpectDriverNames(apszWritten);
}

TEST_F(CSecondWriterTest, AStartWhileAnotherInstanceWritesRemovesAndCopiesNothing) {
    const std::string strTemporary = DriverPath() + ".lintra.tmp";
    ASSERT_TRUE(WriteWholeFile(strTemporary, {1, 2, 3}));
    CHeldWriteLock lock;
    ASSERT_TRUE(lock.IsHeld());
    HANDLE hTool = StartTool();
    ASSERT_NE(hTool, nullptr);
    HWND hDlg = nullptr;
    ASSERT_TRUE(
        WaitForDialog({kCaptionEnglish, nullptr, kIdComFirst, GetProcessId(hTool)}, "the main dialog", hDlg));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
    ASSERT_NE(hBox, nullptr) << "the checks passed while another instance held the lock";
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kWriteLockedEnglish);
    EXPECT_TRUE(FileExists(strTemporary)) << "the other instance's temporary file was removed";
    EXPECT_FALSE(FileExists(BackupPath())) << "a backup copy was made while another instance held the lock";
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitForExit(hTool, kWaitMs));
}

}  // namespace
}  // namespace e2e

// The built LintraConfig.exe where the machine changed under it: a stored
// window placement from another DPI, from a monitor that is gone or from a
// minimised close; a folder named with a letter outside the ANSI code page,
// from which it restarts in the other language; and a driver file that
// another program (a virus scanner) holds for a moment when OK writes it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"
#include "tests/win32/support/RegistrySeed.h"

namespace e2e {
namespace {

const char* const kDesktopKey = "Control Panel\\Desktop";

/// A machine with the adapter, an unpatched driver file and English stored.
class CSessionTest : public CUsualMachineTest {
protected:
    void TearDown() override { m_processes.KillAll(); }

    /// Starts the tool and waits until its checks have passed.
    ::testing::AssertionResult StartReady(HANDLE& hTool, HWND& hDlg, DWORD dwLanguage = kEnglish) {
        std::string strError;
        hTool = m_processes.Start(E2eArgs().strTool, "", strError);
        if (!hTool) return ::testing::AssertionFailure() << strError;
        return WaitUntilReady(hTool, hDlg, dwLanguage);
    }

    static ::testing::AssertionResult WaitUntilReady(HANDLE hTool, HWND& hDlg, DWORD dwLanguage) {
        if (auto r =
                WaitForDialog({TextsFor(dwLanguage).pszCaption, nullptr, kIdComFirst, GetProcessId(hTool)},
                              "the main dialog", hDlg);
            !r)
            return r;
        HWND hBox = nullptr;
        if (auto r = WaitForChecksDone(hDlg, hBox); !r) return r;
        if (hBox) {
            return ::testing::AssertionFailure()
                   << "unexpected message: "
                   << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
        }
        return ::testing::AssertionSuccess();
    }

    /// Closes the main dialog with its close box and waits for the program to end.
    static void CloseAndWait(HWND hDlg, HANDLE hTool) {
        PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(WaitForExit(hTool, kWaitMs)) << "the tool did not end after its close box";
    }

    void ExpectDriverUnchanged() {
        std::vector<uint8_t> now;
        ASSERT_TRUE(ReadWholeFile(DriverPath(), now)) << DriverPath();
        EXPECT_TRUE(now == m_original) << "the driver file was changed";
    }

    CProcessGroup m_processes;
};

// --- the stored window placement -------------------------------------------

/// A rectangle in screen coordinates, for messages.
std::string Describe(const RECT& rc) {
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" + std::to_string(rc.right) +
           "," + std::to_string(rc.bottom) + ")";
}

/// The dialog's client area in screen coordinates.
RECT ClientOnScreen(HWND hDlg) {
    RECT rc = {};
    GetClientRect(hDlg, &rc);
    MapWindowPoints(hDlg, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

bool Contains(const RECT& rcOuter, const RECT& rcInner) {
    return rcInner.left >= rcOuter.left && rcInner.top >= rcOuter.top && rcInner.right <= rcOuter.right &&
           rcInner.bottom <= rcOuter.bottom;
}

struct SPlacementCase {
    const char* pszName;
    /// What happens before the start that is looked at: a first session, or
    /// a placement stored by hand.
    std::function<void(CSessionTest&)> prepare;
    DWORD dwDpi;  ///< the display's DPI at that start
};
void PrintTo(const SPlacementCase& c, std::ostream* os) { *os << c.pszName; }

class CPlacementTest : public CSessionTest, public ::testing::WithParamInterface<SPlacementCase> {
protected:
    void TearDown() override {
        CSessionTest::TearDown();
        EXPECT_TRUE(regseed::DeleteRegistryValue(HKEY_CURRENT_USER, kDesktopKey, "LogPixels"));
    }

public:
    /// A first session at 96 DPI that ends with the close box, after
    /// minimising the dialog when told.
    void FirstSession(bool bMinimise) {
        HANDLE hTool = nullptr;
        HWND hDlg = nullptr;
        ASSERT_TRUE(StartReady(hTool, hDlg));
        if (bMinimise) {
            PostMessageW(hDlg, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            const DWORD dwStart = GetTickCount();
            while (!IsIconic(hDlg) && GetTickCount() - dwStart < kWaitMs) Sleep(50);
            ASSERT_TRUE(IsIconic(hDlg)) << "the dialog was not minimised";
        }
        CloseAndWait(hDlg, hTool);
        ASSERT_EQ(StoredPlacementSize(), 44u) << "no placement stored";
    }
};

TEST_P(CPlacementTest, TheDialogOpensRestoredWholeAndWithItsTitleBarOnTheScreen) {
    const SPlacementCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.prepare(*this));
    if (c.dwDpi != 96) {
        // Taken by every program started from now on, as after logging on anew.
        ASSERT_TRUE(regseed::SetRegistryValue(HKEY_CURRENT_USER, kDesktopKey, "LogPixels", REG_DWORD,
                                              &c.dwDpi, sizeof(c.dwDpi)));
    }
    HANDLE hTool = nullptr;
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartReady(hTool, hDlg));

    EXPECT_FALSE(IsIconic(hDlg)) << "the dialog opened minimised";
    EXPECT_TRUE(IsWindowVisible(hDlg));
    RECT rcWindow = {};
    ASSERT_TRUE(GetWindowRect(hDlg, &rcWindow));
    const RECT rcClient = ClientOnScreen(hDlg);
    for (int nId : {IDOK, IDCANCEL}) {
        RECT rcButton = {};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(hDlg, nId), &rcButton));
        EXPECT_TRUE(Contains(rcClient, rcButton))
            << (nId == IDOK ? "OK" : "Cancel") << " at " << Describe(rcButton)
            << " lies outside the client area " << Describe(rcClient);
    }
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hDlg, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT rcTitleBar = {rcWindow.left, rcWindow.top, rcWindow.right, rcClient.top};
    EXPECT_TRUE(Contains(monitor.rcWork, rcTitleBar))
        << "the title bar " << Describe(rcTitleBar) << " is not on the work area "
        << Describe(monitor.rcWork);
    CloseAndWait(hDlg, hTool);
    ExpectDriverUnchanged();
}

/// Stores the placement that a run on a monitor above the screen, gone
/// since, left: its top at -300.
void StoreFromMonitorAbove(CSessionTest&) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    placement.showCmd = SW_SHOWNORMAL;
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-1, -1};
    placement.rcNormalPosition = {200, -300, 200 + 619, -300 + 383};
    ASSERT_TRUE(regseed::SetRegistryValue(HKEY_CURRENT_USER, kSettingsKey, "WindowPlacement", REG_BINARY,
                                          &placement, sizeof(placement)));
}

const SPlacementCase kPlacementCases[] = {
    {"DpiRaisedTo120", [](CSessionTest& t) { static_cast<CPlacementTest&>(t).FirstSession(false); }, 120},
    {"ClosedMinimised", [](CSessionTest& t) { static_cast<CPlacementTest&>(t).FirstSession(true); }, 96},
    {"MonitorAboveGone", StoreFromMonitorAbove, 96},
};
INSTANTIATE_TEST_SUITE_P(Placements, CPlacementTest, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// --- the restart from a folder outside the code page -------------------------

class CForeignFolderTest : public CSessionTest {
protected:
    // "Łukasz": no ANSI code page of the test runs (1252, 1251, 932) has the Ł.
    const std::wstring m_strUser = L"C:\\users\\\u0141ukasz";
    const std::wstring m_strDir = m_strUser + L"\\Downloads";
    const std::wstring m_strTool = m_strDir + L"\\LintraConfig.exe";

    void TearDown() override {
        CSessionTest::TearDown();
        DeleteFileW(m_strTool.c_str());
        RemoveDirectoryW(m_strDir.c_str());
        RemoveDirectoryW(m_strUser.c_str());
    }
};

TEST_F(CForeignFolderTest, TheLanguageChangeStartsTheNewInstanceFromThere) {
    CreateDirectoryW(m_strUser.c_str(), nullptr);
    CreateDirectoryW(m_strDir.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Widen(E2eArgs().strTool.c_str()).c_str(), m_strTool.c_str(), FALSE))
        << "cannot copy the tool: " << SystemReason(GetLastError());
    std::string strError;
    HANDLE hTool = m_processes.Start(m_strTool, strError);
    ASSERT_NE(hTool, nullptr) << strError;
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitUntilReady(hTool, hDlg, kEnglish));

    PostMessageW(hDlg, WM_SYSCOMMAND, kSysCommandLanguage, 0);
    HWND hLanguage = nullptr;
    ASSERT_TRUE(WaitForDialog({kCaptionLanguage, hDlg, kIdGermanRadio}, "the language dialog", hLanguage));
    ASSERT_TRUE(ClickButton(hLanguage, kIdGermanRadio));
    ASSERT_TRUE(ClickButton(hLanguage, IDOK));
    ASSERT_TRUE(WaitForExit(hTool, kWaitMs)) << "the old instance did not end after the change of language";

    HWND hNew = nullptr;
    ASSERT_TRUE(WaitForDialog({kCaptionGerman, nullptr, kIdComFirst, 0, GetProcessId(hTool)},
                              "the German main dialog of the new instance", hNew));
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, WindowProcessImage(hNew).c_str(), -1,
                             m_strTool.c_str(), -1),
              CSTR_EQUAL)
        << "the new instance runs " << ::testing::PrintToString(WindowProcessImage(hNew));
    DWORD dwValue = 0, dwType = 0;
    ASSERT_TRUE(ReadLanguageID(dwValue, dwType));
    EXPECT_EQ(dwValue, kGerman);
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForChecksDone(hNew, hBox));
    EXPECT_EQ(hBox, nullptr) << "unexpected message: "
                             << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
    ExpectDriverUnchanged();
}

// --- a driver file held for a moment at OK -----------------------------------

const wchar_t* const kWriteFailed = L"Error, the Velkor S5 devide driver could not be installed.";

struct SHeldCase {
    const char* pszName;
    DWORD dwHoldMs;  ///< how long another program holds the driver file from OK on
    bool bWritten;   ///< the success message, or IDC_STATUS_WRITE_FAILED with the file as it was
};
void PrintTo(const SHeldCase& c, std::ostream* os) { *os << c.pszName; }

class CHeldDriverTest : public CSessionTest, public ::testing::WithParamInterface<SHeldCase> {};

TEST_P(CHeldDriverTest, OkWaitsForItABoundedTime) {
    const SHeldCase& c = GetParam();
    HANDLE hTool = nullptr;
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartReady(hTool, hDlg));
    const SAdapterPort& port = kAdapterPorts[0];
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, Widen(port.pszFriendlyName)));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));

    // Opened without sharing, as a virus scanner that has just seen it.
    HANDLE hHeld = CreateFileA(DriverPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE) << "cannot hold " << DriverPath();
    ASSERT_TRUE(ClickButton(hDlg, IDOK));
    Sleep(c.dwHoldMs);
    CloseHandle(hHeld);

    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), c.bWritten ? kEnglishTexts.pszSuccess : kWriteFailed);
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    if (!c.bWritten) {
        ASSERT_TRUE(WaitForWindowGone(hBox, "the message"));
        ExpectDriverUnchanged();
        CloseAndWait(hDlg, hTool);
        return;
    }
    ASSERT_TRUE(WaitForExit(hTool, kWaitMs)) << "the tool did not end after the success message";
    std::vector<uint8_t> patched;
    ASSERT_TRUE(ReadWholeFile(DriverPath(), patched));
    ASSERT_EQ(patched.size(), kDriverFileSize);
    for (size_t k = 0; k < kSlotCount; ++k) {
        SCOPED_TRACE("COM " + std::to_string(k + 1));
        const char* pszExpected = k == 0 ? port.pszDeviceName : kDefaultDeviceNames[k];
        EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, k), ExpectedSlotBytes(pszExpected));
        EXPECT_EQ(SlotBytes(patched, kSecondTableOffset, k), ExpectedSlotBytes(pszExpected));
    }
    EXPECT_EQ(GetFileAttributesA((DriverPath() + ".lintra.tmp").c_str()), INVALID_FILE_ATTRIBUTES)
        << "a temporary file was left";
}

// The tool waits about two seconds in all: a hold well inside that is
// waited for, one well past it is reported.
const SHeldCase kHeldCases[] = {
    {"For300Ms", 300, true},
    {"For1000Ms", 1000, true},
    {"For6000Ms", 6000, false},
};
INSTANTIATE_TEST_SUITE_P(Holds, CHeldDriverTest, ::testing::ValuesIn(kHeldCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

}  // namespace
}  // namespace e2e

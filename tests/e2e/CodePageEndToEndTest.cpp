// The German dialog of the built LintraConfig.exe, read as Unicode: its
// texts come from the dialog template and must reach the screen as the
// template spells them (umlauts, the sharp s, the registered sign) whatever
// the ANSI code page. The cases run in every end-to-end run (code page 1252)
// and once more under a Russian (1251) and a Japanese (932) locale, whose
// code pages lack those letters (e2e_test_cp1251, e2e_test_cp932).
#include <windows.h>
// dbt.h needs the types of windows.h.
#include <dbt.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/DriverImageBytes.h"
#include "tests/e2e/ToolHarness.h"
#include "tests/support/DriverImage.h"

namespace e2e {
namespace {

/// What COM 4 is assigned to in the driver file: a port that is not plugged in.
const char* const kGoneDevice = "\\Device\\VCP9";
const wchar_t* const kPortNotAvailable = L"Nicht verf\u00FCgbare Schnittstelle";

/// The visible texts of the German template that are not plain ASCII.
struct SStaticText {
    int nId;
    const wchar_t* pszText;
};
const SStaticText kGermanStatics[] = {
    {140,
     L"Dieser Treiber stellt der Orignal-STEP5\u00AE-Software den Velkor Lintra-Adapter als "
     L"COM-Schnittstelle zur Verf\u00FCgung."},
    {150, L" Serielle Schnittstelle der \n Orignal-STEP5\u00AE-Software \n (Version 7.2x): "},
    {160, L"Verkn\u00FCpft mit:"},
};

class CCodePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A run under another locale names the code page it was started
        // for: should Wine not take it, the cases would test nothing new.
        if (const char* pszCodePage = getenv("LINTRA_EXPECT_CODE_PAGE")) {
            ASSERT_EQ(GetACP(), strtoul(pszCodePage, nullptr, 10)) << "the locale did not set the code page";
        }
        ASSERT_FALSE(E2eArgs().strTool.empty()) << "no --tool= argument: the path of LintraConfig.exe";
        SDriverImageOptions options;
        options.astrFirstCopy[3] = options.astrSecondCopy[3] = ::Widen(kGoneDevice);
        m_original = ::MakeDriverImage(options);
        ASSERT_TRUE(PrepareMachine(m_original));
        ASSERT_TRUE(StoreLanguageID(kGerman));
    }

    void TearDown() override {
        m_processes.KillAll();
        EXPECT_TRUE(SeedAdapterRegistry());
    }

    ::testing::AssertionResult StartTool(HWND& hDlg) {
        std::string strError;
        m_hTool = m_processes.Start(E2eArgs().strTool, "", strError);
        if (!m_hTool) return ::testing::AssertionFailure() << strError;
        return WaitForDialog({kCaptionGerman, nullptr, kIdComFirst, GetProcessId(m_hTool)}, "the main dialog",
                             hDlg);
    }

    /// After the checks passed: every combo shows the driver file's
    /// assignment, COM 4 the missing-port entry, which only it offers.
    void ExpectCurrentAssignment(HWND hDlg) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + k)), kGermanTexts.pszDefaultEntry)
                << "COM " << k + 1;
        }
        EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + 3)), kPortNotAvailable);
        EXPECT_EQ(CountEntries(hDlg, 3, kPortNotAvailable), 1);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDOK))) << "OK is enabled before anything was changed";
    }

    static int CountEntries(HWND hDlg, int nPort, const std::wstring& strText) {
        int nCount = 0;
        for (const std::wstring& strEntry : ComboEntries(hDlg, kIdComFirst + nPort)) {
            if (strEntry == strText) ++nCount;
        }
        return nCount;
    }

    /// Waits until the port's combo shows this text.
    static ::testing::AssertionResult WaitForShown(HWND hDlg, int nPort, const std::wstring& strText) {
        HWND hCombo = GetDlgItem(hDlg, kIdComFirst + nPort);
        const DWORD dwStart = GetTickCount();
        while (WindowText(hCombo) != strText) {
            if (GetTickCount() - dwStart >= kWaitMs) {
                return ::testing::AssertionFailure()
                       << "COM " << nPort + 1 << " shows " << ::testing::PrintToString(WindowText(hCombo))
                       << ", not " << ::testing::PrintToString(strText);
            }
            Sleep(50);
        }
        return ::testing::AssertionSuccess();
    }

    /// OK with COM 1 on the adapter port: the German success message, then
    /// the driver file holds that port for COM 1 and still the gone port for
    /// COM 4, whose missing-port entry OK leaves as it was.
    void ApplyAndExpectWritten(HWND hDlg, const SAdapterPort& port) {
        ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
        ASSERT_TRUE(ClickButton(hDlg, IDOK));
        HWND hBox = nullptr;
        ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
        EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kGermanTexts.pszSuccess);
        EXPECT_EQ(WindowText(hBox), kCaptionGerman);
        ASSERT_TRUE(ClickButton(hBox, IDOK));
        ASSERT_TRUE(WaitForExit(m_hTool, kWaitMs)) << "the tool did not end after the success message";

        std::vector<uint8_t> patched;
        ASSERT_TRUE(ReadWholeFile(DriverPath(), patched)) << DriverPath();
        ASSERT_EQ(patched.size(), kDriverFileSize);
        const char* const apszExpected[kSlotCount] = {port.pszDeviceName, kDefaultDeviceNames[1],
                                                      kDefaultDeviceNames[2], kGoneDevice};
        for (size_t k = 0; k < kSlotCount; ++k) {
            SCOPED_TRACE("COM " + std::to_string(k + 1));
            EXPECT_EQ(SlotBytes(patched, kFirstTableOffset, k), ExpectedSlotBytes(apszExpected[k]));
            EXPECT_EQ(SlotBytes(patched, kSecondTableOffset, k), ExpectedSlotBytes(apszExpected[k]));
        }
    }

    CProcessGroup m_processes;
    HANDLE m_hTool = nullptr;
    std::vector<uint8_t> m_original;
};

TEST_F(CCodePageTest, GermanTextsAndMessagesArriveAsTheTemplateSpellsThem) {
    std::string strStep5;
    ASSERT_TRUE(PlaceStep5StandIn(strStep5));
    std::string strError;
    HANDLE hStep5 = m_processes.Start(strStep5, "600000", strError);
    ASSERT_NE(hStep5, nullptr) << strError;
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartTool(hDlg));
    for (const SStaticText& text : kGermanStatics) EXPECT_EQ(ControlText(hDlg, text.nId), text.pszText);

    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForMessageBox(hDlg, hBox));
    EXPECT_EQ(ControlText(hBox, kIdMessageBoxText), kGermanTexts.pszStep5);
    EXPECT_EQ(WindowText(hBox), kCaptionGerman);
    ASSERT_TRUE(TerminateProcess(hStep5, 0));
    ASSERT_TRUE(WaitForExit(hStep5, kWaitMs)) << "STEP5V7.EXE did not end";
    ASSERT_TRUE(ClickButton(hBox, IDOK));
    ASSERT_TRUE(WaitForWindowGone(hBox, "the STEP 5 prompt"));

    ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
    ASSERT_EQ(hBox, nullptr) << "unexpected message: "
                             << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
    ASSERT_NO_FATAL_FAILURE(ExpectCurrentAssignment(hDlg));
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, Widen(kAdapterPorts[0].pszFriendlyName)));
    ApplyAndExpectWritten(hDlg, kAdapterPorts[0]);
}

TEST_F(CCodePageTest, AChosenPortUnpluggedAndPluggedInAgainComesBackFromTheGermanMissingEntry) {
    HWND hDlg = nullptr;
    ASSERT_TRUE(StartTool(hDlg));
    HWND hBox = nullptr;
    ASSERT_TRUE(WaitForChecksDone(hDlg, hBox));
    ASSERT_EQ(hBox, nullptr) << "unexpected message: "
                             << ::testing::PrintToString(ControlText(hBox, kIdMessageBoxText));
    ASSERT_NO_FATAL_FAILURE(ExpectCurrentAssignment(hDlg));

    // The refresh tells a lost choice by the missing-port entry that COM 1
    // then shows: text the combo gives back must match what the dialog keeps.
    const SAdapterPort& port = kAdapterPorts[1];
    ASSERT_TRUE(ChooseComboEntry(hDlg, kIdComFirst, Widen(port.pszFriendlyName)));
    ASSERT_TRUE(WaitForButtonEnabled(hDlg, IDOK, true));
    ASSERT_TRUE(RemoveAdapterPortFromMap(port));
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEREMOVECOMPLETE, port.pszPortName));
    ASSERT_TRUE(WaitForShown(hDlg, 0, kPortNotAvailable));
    EXPECT_EQ(CountEntries(hDlg, 0, kPortNotAvailable), 1);

    ASSERT_TRUE(SeedAdapterRegistry());
    ASSERT_TRUE(SendDeviceChange(hDlg, DBT_DEVICEARRIVAL, port.pszPortName));
    ASSERT_TRUE(WaitForShown(hDlg, 0, Widen(port.pszFriendlyName))) << "the port came back";
    EXPECT_EQ(CountEntries(hDlg, 0, kPortNotAvailable), 0);
    EXPECT_EQ(WindowText(GetDlgItem(hDlg, kIdComFirst + 3)), kPortNotAvailable);
    EXPECT_EQ(CountEntries(hDlg, 3, kPortNotAvailable), 1);
    ApplyAndExpectWritten(hDlg, port);
}

}  // namespace
}  // namespace e2e

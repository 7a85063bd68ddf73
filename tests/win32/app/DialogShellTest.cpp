// The main dialog's frame: its system menu items and commands, the About
// box, the language command, the icon and the remembered window placement.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "LintraVersion.h"
#include "tests/win32/app/AppTestEnvironment.h"
#include "tests/win32/app/MainDialogHarness.h"

namespace apptest {
namespace {

// Fixture with no members of its own, so every test here gets its setup from CAppTest.
class DialogShellTest : public CAppTest {};

// One system-menu entry as read back by LastMenuItems; the tests compare only the ID and the text.
struct SMenuItem {
    UINT nId;  // 0 for a separator
    std::wstring strText;
};

/// The last items of a menu, their texts in UTF-16 as the menu shows them.
std::vector<SMenuItem> LastMenuItems(HMENU hMenu, int nCount) {
    std::vector<SMenuItem> items;
    const int nItems = GetMenuItemCount(hMenu);
    // Reads positions nItems - nCount through nItems - 1 in order. For example, a menu of 12 items
    // with nCount 5 gives positions 7 to 11, so the menu's tail comes back top to bottom.
    for (int i = nItems - nCount; i < nItems; ++i) {
        // Each text is cut to 127 characters plus the terminator. A separator leaves the zeroed
        // buffer as an empty string.
        wchar_t szText[128] = {};
        GetMenuStringW(hMenu, static_cast<UINT>(i), szText, 128, MF_BYPOSITION);
        const UINT nState = GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        // A separator is stored with ID 0 so the tests can tell it from a command. GetMenuItemID
        // is asked only about the other items.
        items.push_back({(nState & MF_SEPARATOR) ? 0u : GetMenuItemID(hMenu, i), szText});
    }
    return items;
}

// For each case, the language value is set before the dialog opens. The last five system-menu
// items are read while the dialog is up, and the dialog is cancelled, so every comparison runs
// after Run has returned.
TEST_F(DialogShellTest, TheSystemMenuGetsTheLanguageAboutAndReportItemsOfTheLanguage) {
    struct SCase {
        UINT nTemplate;
        uint32_t nLanguage;
        UINT nAboutId;
        const wchar_t* pszLanguageItem;
        const wchar_t* pszAboutItem;
        const wchar_t* pszReportItem;
    };
    // 1031 and 1033 are the Windows language IDs for German and US English. The third row uses a
    // value that is neither and still expects the English items with the English template.
    const SCase cases[] = {
        {IDD_KOMBRIX_DE, 1031, IDM_ABOUTBOX_DE, L"&Sprachauswahl / Language selection",
         L"&Info \u00FCber Velkor Lintra-Konfiguration...", L"Support-&Bericht..."},
        {IDD_KOMBRIX_EN, 1033, IDM_ABOUTBOX_EN, L"&Language selection / Sprachauswahl",
         L"&Info about Velkor Lintra Configuration...", L"Support re&port..."},
        {IDD_KOMBRIX_EN, 7, IDM_ABOUTBOX_EN, L"&Language selection / Sprachauswahl",
         L"&Info about Velkor Lintra Configuration...", L"Support re&port..."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nLanguage);
        SetLanguageID(c.nLanguage);
        CMainDialogRun run(c.nTemplate);
        std::vector<SMenuItem> items;
        run.WaitForDialog().Do("read menu",
                               [&] { items = LastMenuItems(GetSystemMenu(run.Window(), FALSE), 5); });
        run.Press(IDCANCEL);
        run.Run();
        // ASSERT rather than EXPECT, because the indexed reads below need all five items to be
        // there.
        ASSERT_EQ(5u, items.size());
        // Expected layout from the top: separator, language item, separator, About item, report
        // item.
        EXPECT_EQ(0u, items[0].nId);
        EXPECT_EQ(static_cast<UINT>(IDM_LANGUAGE), items[1].nId);
        EXPECT_EQ(c.pszLanguageItem, items[1].strText);
        EXPECT_EQ(0u, items[2].nId);
        EXPECT_EQ(c.nAboutId, items[3].nId);
        EXPECT_EQ(c.pszAboutItem, items[3].strText);
        // The report's item stands right under the About item.
        EXPECT_EQ(static_cast<UINT>(IDM_REPORT), items[4].nId);
        EXPECT_EQ(c.pszReportItem, items[4].strText);
    }
}

// The expected caption and title follow the command's language, not the template's. The last two
// rows set low bits in the command, and the About box must still open. Windows reserves the four
// low-order bits of a WM_SYSCOMMAND wParam for its own use.
TEST_F(DialogShellTest, TheAboutCommandsOpenTheirTemplateWhicheverItemTheMenuCarries) {
    struct SCase {
        UINT nTemplate;
        WPARAM nCommand;
        const char* pszCaption;
        const char* pszTitle;
    };
    const SCase cases[] = {
        {IDD_KOMBRIX_DE, IDM_ABOUTBOX_DE, " Velkor Lintra-Konfiguration", "Velkor Lintra-Konfiguration"},
        {IDD_KOMBRIX_DE, IDM_ABOUTBOX_EN, " Velkor Lintra Configuration", "Velkor Lintra Configuration"},
        {IDD_KOMBRIX_EN, IDM_ABOUTBOX_EN, " Velkor Lintra Configuration", "Velkor Lintra Configuration"},
        {IDD_KOMBRIX_EN, IDM_ABOUTBOX_DE, " Velkor Lintra-Konfiguration", "Velkor Lintra-Konfiguration"},
        {IDD_KOMBRIX_EN, IDM_ABOUTBOX_DE | 0xF, " Velkor Lintra-Konfiguration",
         "Velkor Lintra-Konfiguration"},
        {IDD_KOMBRIX_DE, IDM_ABOUTBOX_EN | 0x1, " Velkor Lintra Configuration",
         "Velkor Lintra Configuration"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nTemplate) + " command " + std::to_string(c.nCommand));
        StartNextCase();
        CMainDialogRun run(c.nTemplate);
        HWND hAbout = nullptr;
        std::string strTitle, strVersion;
        // Each flag starts at the opposite of its expected value, so a step that never ran makes
        // its expectation fail.
        bool bMainEnabled = true, bMainEnabledAfter = false;
        HICON hSmallIcon = nullptr;
        run.WaitForFilledCombos().Do("command",
                                     [&] { PostMessageA(run.Window(), WM_SYSCOMMAND, c.nCommand, 0); });
        // This step returns false while no About box with the caption can be found yet. It returns
        // true once it has read the box's texts, its small icon and the main window's enabled
        // state, and has pressed OK.
        run.Driver().Then("about box", [&] {
            // The caption begins with a space, and the search is limited to dialogs owned by the
            // main window.
            hAbout = FindThreadDialog(c.pszCaption, run.Window());
            if (!hAbout) return false;
            strTitle = WindowText(GetDlgItem(hAbout, IDC_ABOUT_TITLE));
            strVersion = WindowText(GetDlgItem(hAbout, IDC_ABOUT_VERSION));
            hSmallIcon = reinterpret_cast<HICON>(SendMessageA(hAbout, WM_GETICON, ICON_SMALL, 0));
            bMainEnabled = IsWindowEnabled(run.Window()) != FALSE;
            PressButton(hAbout, IDOK);
            return true;
        });
        // Reads the main window's enabled state only once the About window has been destroyed, so
        // the check sees the state after the modal box has ended.
        run.Driver().Then("about box closed", [&] {
            if (IsWindow(hAbout)) return false;
            bMainEnabledAfter = IsWindowEnabled(run.Window()) != FALSE;
            return true;
        });
        run.Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, run.Run());
        EXPECT_EQ(c.pszTitle, strTitle);
        // Adjacent string literals are joined at compile time, so LINTRA_VERSION_SHORT must expand
        // to a string literal.
        EXPECT_EQ("Version " LINTRA_VERSION_SHORT, strVersion);
        EXPECT_NE(nullptr, hSmallIcon);
        EXPECT_FALSE(bMainEnabled) << "the About box is modal to the main dialog";
        EXPECT_TRUE(bMainEnabledAfter);
    }
}

TEST_F(DialogShellTest, ALanguageChangeEndsWithFourAndSameLanguageOrCancelChangesNothing) {
    struct SCase {
        const char* pszName;
        // With 0, English stays the choice, which is the language the case starts from.
        int nRadio;       // the radio button the user clicks, 0 for none
        int nButton;      // how the language dialog is left
        WPARAM nCommand;  // the system command
        INT_PTR nResult;  // the main dialog's result
        DWORD dwStored;   // "LanguageID" afterwards, 0 for none
    };
    const SCase cases[] = {
        {"other language", IDC_LANGUAGE_GERMAN, IDOK, IDM_LANGUAGE, 4, 1031},
        {"other language, command with low bits set", IDC_LANGUAGE_GERMAN, IDOK, IDM_LANGUAGE | 1, 4, 1031},
        {"same language", 0, IDOK, IDM_LANGUAGE, IDCANCEL, 1033},
        {"cancelled", IDC_LANGUAGE_GERMAN, IDCANCEL, IDM_LANGUAGE, IDCANCEL, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        // Every case starts from 1033. The language dialog must therefore open with English
        // checked and German unchecked.
        SetLanguageID(1033);
        CMainDialogRun run(IDD_KOMBRIX_EN);
        HWND hLanguage = nullptr;
        // Each flag starts at the opposite of its expected value, so a step that never ran fails
        // its expectation.
        bool bEnglishChecked = false, bGermanChecked = true, bPlacementWritten = true;
        run.WaitForFilledCombos().Do("command",
                                     [&] { PostMessageA(run.Window(), WM_SYSCOMMAND, c.nCommand, 0); });
        run.Driver().Then("language dialog", [&] {
            hLanguage = FindThreadDialog(" Velkor Lintra", run.Window());
            if (!hLanguage) return false;
            bEnglishChecked = IsDlgButtonChecked(hLanguage, IDC_LANGUAGE_ENGLISH) == BST_CHECKED;
            bGermanChecked = IsDlgButtonChecked(hLanguage, IDC_LANGUAGE_GERMAN) == BST_CHECKED;
            // The click is posted to the radio button itself. With nRadio 0 no button is clicked.
            if (c.nRadio) PostMessageA(GetDlgItem(hLanguage, c.nRadio), BM_CLICK, 0, 0);
            return true;
        });
        run.Do("leave it", [&] { PressButton(hLanguage, c.nButton); });
        // When 4 is expected, the main dialog ends on its own after the language dialog. Otherwise
        // the test waits until the language dialog is gone, records whether a placement was
        // already written, and cancels the main dialog itself.
        if (c.nResult != 4) {
            run.Driver().Then("language dialog closed", [&] {
                if (IsWindow(hLanguage)) return false;
                bPlacementWritten = HasSetting("WindowPlacement");
                PressButton(run.Window(), IDCANCEL);
                return true;
            });
        }
        EXPECT_EQ(c.nResult, run.Run());
        EXPECT_TRUE(bEnglishChecked);
        EXPECT_FALSE(bGermanChecked);
        std::vector<BYTE> stored;
        // A stored value must be exactly four bytes, read as a DWORD in little-endian order. The
        // "same language" row expects 1033 to be written although nothing changed. The cancelled
        // row expects no value at all.
        if (c.dwStored) {
            ASSERT_TRUE(ReadSetting("LanguageID", stored));
            ASSERT_EQ(4u, stored.size());
            DWORD dwStored = 0;
            std::memcpy(&dwStored, stored.data(), 4);
            EXPECT_EQ(c.dwStored, dwStored);
        } else {
            EXPECT_FALSE(ReadSetting("LanguageID", stored));
        }
        if (c.nResult == 4) {
            EXPECT_TRUE(HasSetting("WindowPlacement"));
        } else {
            EXPECT_FALSE(bPlacementWritten) << "the placement is written only when the dialog ends";
        }
    }
}

// WM_QUERYDRAGICON, ICON_BIG and ICON_SMALL must all return one and the same non-null handle.
TEST_F(DialogShellTest, TheDragIconIsTheApplicationIcon) {
    CMainDialogRun run(IDD_KOMBRIX_EN);
    HICON hDrag = nullptr, hBig = nullptr, hSmall = nullptr;
    run.WaitForDialog().Do("query", [&] {
        hDrag = reinterpret_cast<HICON>(SendMessageA(run.Window(), WM_QUERYDRAGICON, 0, 0));
        hBig = reinterpret_cast<HICON>(SendMessageA(run.Window(), WM_GETICON, ICON_BIG, 0));
        hSmall = reinterpret_cast<HICON>(SendMessageA(run.Window(), WM_GETICON, ICON_SMALL, 0));
    });
    run.Press(IDCANCEL);
    run.Run();
    EXPECT_NE(nullptr, hDrag);
    EXPECT_EQ(hBig, hDrag);
    EXPECT_EQ(hBig, hSmall);
}

// Returns an all-zero WINDOWPLACEMENT when the value is missing or is not exactly
// sizeof(WINDOWPLACEMENT) bytes. A wrong value therefore shows up as length 0 in the checks.
WINDOWPLACEMENT StoredPlacement() {
    WINDOWPLACEMENT placement = {};
    std::vector<BYTE> data;
    if (ReadSetting("WindowPlacement", data) && data.size() == sizeof(placement)) {
        std::memcpy(&placement, data.data(), sizeof(placement));
    }
    return placement;
}

// 44 is sizeof(WINDOWPLACEMENT): three UINT fields (12 bytes), two POINTs (16 bytes) and one RECT
// (16 bytes).
TEST_F(DialogShellTest, TheWindowPlacementIsSavedAsTheFortyFourByteRecord) {
    CMainDialogRun run(IDD_KOMBRIX_EN);
    RECT rcWindow = {};
    run.WaitForFilledCombos().Do("move and cancel", [&] {
        // Moves the window to 37,41 without resizing it. The resulting rectangle is what
        // rcNormalPosition must hold after Cancel.
        SetWindowPos(run.Window(), nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        GetWindowRect(run.Window(), &rcWindow);
        PressButton(run.Window(), IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, run.Run());
    std::vector<BYTE> data;
    DWORD dwType = 0;
    ASSERT_TRUE(ReadSetting("WindowPlacement", data, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    ASSERT_EQ(44u, data.size());
    const WINDOWPLACEMENT placement = StoredPlacement();
    EXPECT_EQ(44u, placement.length);
    EXPECT_EQ(0u, placement.flags);
    EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), placement.showCmd);
    EXPECT_EQ(rcWindow.left, placement.rcNormalPosition.left);
    EXPECT_EQ(rcWindow.top, placement.rcNormalPosition.top);
    EXPECT_EQ(rcWindow.right, placement.rcNormalPosition.right);
    EXPECT_EQ(rcWindow.bottom, placement.rcNormalPosition.bottom);
}

/// Where the dialog opened, its size, its title bar's height and whether it
/// opened minimised.
struct SOpened {
    RECT rc = {};
    LONG cyTitleBar = 0;
    bool bIconic = false;
};

// Opens the English dialog with whatever placement value is stored, measures it once it is up, and
// cancels it. The result is returned after Run has ended.
SOpened OpenAndMeasure() {
    CMainDialogRun run(IDD_KOMBRIX_EN);
    SOpened opened;
    run.WaitForDialog().Do("measure", [&] {
        GetWindowRect(run.Window(), &opened.rc);
        POINT pt = {0, 0};
        ClientToScreen(run.Window(), &pt);
        // The client origin in screen coordinates minus the window's top edge is the height of
        // everything above the client area, which is the top border plus the caption. For example,
        // a top edge at 100 and a client origin at y 131 give 31.
        opened.cyTitleBar = pt.y - opened.rc.top;
        opened.bIconic = IsIconic(run.Window()) != FALSE;
    });
    run.Press(IDCANCEL);
    run.Run();
    return opened;
}

TEST_F(DialogShellTest, AStoredPlacementGivesOnlyThePositionWithTheTitleBarOnTheWorkArea) {
    RECT rcWork = {};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0));
    StartNextCase();
    // Opened without a stored placement. This gives the template's size, the title-bar height and
    // the default position that the cases are compared against.
    const SOpened unplaced = OpenAndMeasure();
    const LONG cx = unplaced.rc.right - unplaced.rc.left;
    const LONG cy = unplaced.rc.bottom - unplaced.rc.top;
    ASSERT_GT(unplaced.cyTitleBar, 0);
    // The stored size, smaller than the dialog's as after a change of DPI,
    // must not be taken.
    const int cxStored = 411, cyStored = 277;
    // The largest x at which the whole window still ends at the work area's right edge.
    const LONG nRightmost = rcWork.right - cx;
    // The top y at which the title bar's lower edge just touches the work area's bottom. For
    // example, a bottom of 1040 and a 31-pixel title bar give 1009.
    const LONG nLowest = rcWork.bottom - unplaced.cyTitleBar;
    struct SCase {
        const char* pszName;
        LONG x, y;
        UINT showCmd;
        DWORD cbValue;
        LONG nWantX, nWantY;  // where it opens; kAnywhere: where the system moves it
    };
    // A window wholly off the screens is moved by the system itself; only
    // that its title bar ends up on the work area counts then.
    constexpr LONG kAnywhere = LONG_MIN;
    // Rows of 40 and 48 bytes must be ignored. The dialog then opens where it opened without a
    // stored value. Only a 44-byte value is taken.
    const SCase cases[] = {
        {"on the screen", 100, 120, SW_SHOWNORMAL, 44, 100, 120},
        {"closed minimised", 100, 120, SW_SHOWMINIMIZED, 44, 100, 120},
        {"stored as minimised", 100, 120, SW_MINIMIZE, 44, 100, 120},
        {"above the screen", 100, -300, SW_SHOWNORMAL, 44, 100, rcWork.top},
        {"title bar one row above", 100, rcWork.top - 1, SW_SHOWNORMAL, 44, 100, rcWork.top},
        {"left of the screen", -5000, 120, SW_SHOWNORMAL, 44, rcWork.left, 120},
        {"right of all screens", rcWork.right + 5000, 120, SW_SHOWNORMAL, 44, nRightmost, 120},
        {"title bar half below the screen", 100, rcWork.bottom - 10, SW_SHOWNORMAL, 44, 100, nLowest},
        {"wholly below the screen", 100, rcWork.bottom + 10, SW_SHOWNORMAL, 44, kAnywhere, kAnywhere},
        {"title bar just on the screen", 100, nLowest, SW_SHOWNORMAL, 44, 100, nLowest},
        {"value shorter than the record", 100, 120, SW_SHOWNORMAL, 40, unplaced.rc.left, unplaced.rc.top},
        {"value longer than the record", 100, 120, SW_SHOWNORMAL, 48, unplaced.rc.left, unplaced.rc.top},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        // The buffer is 48 bytes so the "longer" row writes four zero bytes after the 44-byte
        // record.
        BYTE data[48] = {};
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        placement.flags = WPF_RESTORETOMAXIMIZED;  // must be cleared before it is applied
        placement.showCmd = c.showCmd;
        placement.rcNormalPosition = {c.x, c.y, c.x + cxStored, c.y + cyStored};
        std::memcpy(data, &placement, sizeof(placement));
        WriteSetting("WindowPlacement", REG_BINARY, data, c.cbValue);

        const SOpened opened = OpenAndMeasure();
        EXPECT_FALSE(opened.bIconic) << "the dialog opened minimised";
        EXPECT_EQ(cx, opened.rc.right - opened.rc.left) << "the size is the template's";
        EXPECT_EQ(cy, opened.rc.bottom - opened.rc.top) << "the size is the template's";
        if (c.nWantX != kAnywhere) {
            EXPECT_EQ(c.nWantX, opened.rc.left);
        }
        if (c.nWantY != kAnywhere) {
            EXPECT_EQ(c.nWantY, opened.rc.top);
        }
        // In every case the title bar must lie inside the work area, horizontally and vertically.
        EXPECT_GE(opened.rc.left, rcWork.left) << "title bar left of the work area";
        EXPECT_LE(opened.rc.right, rcWork.right) << "title bar right of the work area";
        EXPECT_GE(opened.rc.top, rcWork.top) << "title bar above the work area";
        EXPECT_LE(opened.rc.top + unplaced.cyTitleBar, rcWork.bottom) << "title bar below the work area";
    }
}

}  // namespace
}  // namespace apptest

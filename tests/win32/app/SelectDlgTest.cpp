// The language dialog in both modes with the stored "LanguageID", and the
// start-up that chooses the main dialog's language.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/KombrixApp.h"
#include "app/SelectDlg.h"
#include "app/resources/ResourceIds.h"
#include "tests/win32/app/AppTestEnvironment.h"

namespace apptest {
namespace {

// Both modes of the language dialog are found by this caption, leading blank included; the wide
// copy is compared with the captions that the CBT hook records, which arrive as UTF-16.
constexpr const char* kLanguageCaption = " Velkor Lintra";
constexpr const wchar_t* kLanguageCaptionWide = L" Velkor Lintra";

class SelectDlgTest : public CAppTest {};

/// "LanguageID" as stored: its type and value; false when absent.
bool StoredLanguage(DWORD& dwType, DWORD& dwValue) {
    // dwValue is zeroed before the copy so that data shorter than four bytes fills only its low
    // bytes, e.g. a two-byte value 07 00 reads as 7, and empty data as 0.
    std::vector<BYTE> data;
    if (!ReadSetting("LanguageID", data, &dwType)) return false;
    dwValue = 0;
    std::memcpy(&dwValue, data.data(), data.size() < 4 ? data.size() : 4);
    return true;
}

// bHasCancel starts true so that a dialog that never showed cannot pass the check that the startup
// mode has no Cancel button; the other fields stay false in that case.
struct SLanguageDialogSeen {
    bool bShown = false;
    bool bGerman = false;
    bool bEnglish = false;
    bool bHasCancel = true;
};

/// Runs the language dialog; when it shows, records it, clicks nRadio (if
/// any) and leaves it with nButton.
INT_PTR RunLanguageDialog(bool bStartup, int nRadio, int nButton, SLanguageDialogSeen& seen) {
    CSelectDlg dlg(bStartup ? kSelectAtStartup : kSelectToChange, nullptr);
    HWND hDlg = nullptr;
    CDialogDriver driver;
    driver.OnGiveUp(CloseAllThreadDialogs);
    driver
        .Then("language dialog",
              [&] {
                  // The radio states are read before the click is posted, so bGerman and bEnglish
                  // record what the dialog preselected, not what the case chooses.
                  hDlg = FindThreadDialog(kLanguageCaption);
                  if (!hDlg) return false;
                  seen.bShown = true;
                  seen.bGerman = IsDlgButtonChecked(hDlg, IDC_LANGUAGE_GERMAN) == BST_CHECKED;
                  seen.bEnglish = IsDlgButtonChecked(hDlg, IDC_LANGUAGE_ENGLISH) == BST_CHECKED;
                  seen.bHasCancel = GetDlgItem(hDlg, IDCANCEL) != nullptr;
                  // Posted, not sent, so the click is handled by the dialog's own message loop
                  // after this step has returned.
                  if (nRadio) PostMessageA(GetDlgItem(hDlg, nRadio), BM_CLICK, 0, 0);
                  return true;
              })
        .Then("leave", [&] {
            if (nButton == IDCANCEL) {
                // Escape, as a user leaves a dialog without a Cancel button.
                PostMessageA(GetDlgItem(hDlg, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
            } else {
                PressButton(hDlg, nButton);
            }
            return true;
        });
    // The driver is started before DoModal because DoModal keeps this thread in the dialog's loop
    // until it ends; the steps must run while it is modal.
    driver.Start();
    // The result is the button that ended the dialog; Escape yields IDCANCEL, as the cases below
    // expect.
    const INT_PTR nResult = dlg.DoModal();
    driver.Stop();
    return nResult;
}

// Every case expects German preselected and no Cancel button, whatever nRadio is, because the
// radios are read before the click; the Escape case clicks English first, yet nothing is stored
// and g_nLanguageID stays 0.
TEST_F(SelectDlgTest, AtTheFirstStartItAsksWithGermanCheckedAndStoresTheChoice) {
    struct SCase {
        const char* pszName;
        int nRadio;
        int nButton;
        INT_PTR nResult;
        DWORD dwStored;  // 0: nothing stored
    };
    const SCase cases[] = {
        {"OK on the preselection", 0, IDOK, IDOK, 1031},
        {"English chosen", IDC_LANGUAGE_ENGLISH, IDOK, IDOK, 1033},
        {"German chosen back", IDC_LANGUAGE_GERMAN, IDOK, IDOK, 1031},
        {"Escape", IDC_LANGUAGE_ENGLISH, IDCANCEL, IDCANCEL, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Called at the start of each case so that one case's stored language does not carry into
        // the next.
        StartNextCase();
        SLanguageDialogSeen seen;
        EXPECT_EQ(c.nResult, RunLanguageDialog(true, c.nRadio, c.nButton, seen));
        EXPECT_TRUE(seen.bShown);
        EXPECT_TRUE(seen.bGerman);
        EXPECT_FALSE(seen.bEnglish);
        EXPECT_FALSE(seen.bHasCancel);
        DWORD dwType = 0, dwValue = 0;
        if (c.dwStored) {
            ASSERT_TRUE(StoredLanguage(dwType, dwValue));
            EXPECT_EQ(static_cast<DWORD>(REG_DWORD), dwType);
            EXPECT_EQ(c.dwStored, dwValue);
            EXPECT_EQ(c.dwStored, g_nLanguageID);
        } else {
            EXPECT_FALSE(StoredLanguage(dwType, dwValue));
            EXPECT_EQ(0u, g_nLanguageID);
        }
    }
}

TEST_F(SelectDlgTest, WithAStoredLanguageTheStartupDialogEndsUnseenAndRewritesNothing) {
    struct SCase {
        DWORD dwType;
        DWORD dwValue;
    };
    // Besides German and English, 7 and a REG_BINARY value are used: each is taken into
    // g_nLanguageID as it stands, and its stored type is left unchanged.
    const SCase cases[] = {{REG_DWORD, 1031}, {REG_DWORD, 1033}, {REG_DWORD, 7}, {REG_BINARY, 1033}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dwType) + "/" + std::to_string(c.dwValue));
        StartNextCase();
        WriteSetting("LanguageID", c.dwType, &c.dwValue, 4);
        SLanguageDialogSeen seen;
        CSelectDlg dlg(kSelectAtStartup, nullptr);
        CDialogDriver driver;
        driver.OnGiveUp(CloseAllThreadDialogs);
        // This step succeeds only if the dialog is ever found, so seen.bShown stays false when the
        // startup dialog ends without showing.
        driver.Then("never shown", [&] {
            seen.bShown = FindThreadDialog(kLanguageCaption) != nullptr;
            return seen.bShown;
        });
        driver.Start();
        EXPECT_EQ(IDOK, dlg.DoModal());
        driver.Stop();
        EXPECT_FALSE(seen.bShown);
        EXPECT_EQ(c.dwValue, g_nLanguageID);
        DWORD dwType = 0, dwValue = 0;
        ASSERT_TRUE(StoredLanguage(dwType, dwValue));
        EXPECT_EQ(c.dwType, dwType) << "the stored value was written back";
        EXPECT_EQ(c.dwValue, dwValue);
    }
}

TEST_F(SelectDlgTest, InChangeModeItShowsTheCurrentLanguageAStoredOneFirst) {
    struct SCase {
        const char* pszName;
        DWORD dwStored;  // 0: none
        uint32_t nCurrent;
        bool bGerman;
    };
    // The radio follows a stored value before the current language, and any value but 1031 checks
    // English: case 4 stores 7 over a current 1031 and expects English.
    const SCase cases[] = {
        {"German, nothing stored", 0, 1031, true},
        {"English, nothing stored", 0, 1033, false},
        {"other language counts as English", 0, 7, false},
        {"stored value replaces the current one", 7, 1031, false},
        {"stored German", 1031, 1033, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        // Written before SetLanguageID, so the case can show that the stored value wins over the
        // current one.
        if (c.dwStored) WriteLanguageSetting(c.dwStored);
        SetLanguageID(c.nCurrent);
        SLanguageDialogSeen seen;
        EXPECT_EQ(IDCANCEL, RunLanguageDialog(false, 0, IDCANCEL, seen));
        EXPECT_TRUE(seen.bShown);
        EXPECT_EQ(c.bGerman, seen.bGerman);
        EXPECT_EQ(!c.bGerman, seen.bEnglish);
        DWORD dwType = 0, dwValue = 0;
        // Escape leaves the setting as it was: present only where the case wrote it.
        EXPECT_EQ(c.dwStored != 0, StoredLanguage(dwType, dwValue)) << "Escape stores nothing";
    }
}

TEST_F(SelectDlgTest, OkInChangeModeStoresTheChoiceEvenWhenUnchanged) {
    // The current language is already 1033, so OK changes nothing, yet the value must be written.
    SetLanguageID(1033);
    SLanguageDialogSeen seen;
    EXPECT_EQ(IDOK, RunLanguageDialog(false, 0, IDOK, seen));
    DWORD dwType = 0, dwValue = 0;
    ASSERT_TRUE(StoredLanguage(dwType, dwValue));
    EXPECT_EQ(1033u, dwValue);
}

/// The captions of the dialogs created on this thread while it is installed,
/// seen or not: a dialog that ends during its initialisation is created all
/// the same.
class CCreatedDialogs {
public:
    CCreatedDialogs() {
        // The hook procedure is a plain static function without context, so it reaches the
        // recording object through s_pCurrent; only one instance may exist at a time.
        s_pCurrent = this;
        // Limited to this thread, where DoModal and InitInstance create their dialogs.
        m_hHook = SetWindowsHookExW(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
    }
    ~CCreatedDialogs() {
        if (m_hHook) UnhookWindowsHookEx(m_hHook);
        s_pCurrent = nullptr;
    }
    // Copying is deleted because the hook and s_pCurrent are bound to this one object.
    CCreatedDialogs(const CCreatedDialogs&) = delete;
    CCreatedDialogs& operator=(const CCreatedDialogs&) = delete;

    bool IsHooked() const { return m_hHook != nullptr; }
    std::vector<std::wstring> m_captions;

private:
    static LRESULT CALLBACK OnCbt(int nCode, WPARAM wParam, LPARAM lParam) {
        // HCBT_CREATEWND arrives before the window exists, so a dialog that ends during its
        // initialisation is still counted.
        if (nCode == HCBT_CREATEWND && s_pCurrent) {
            // IS_INTRESOURCE excludes a name given as an ordinal instead of a pointer to text.
            const CREATESTRUCTW* pCreate = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            // Dialogs are the top-level windows here; their controls are children.
            if (!(pCreate->style & WS_CHILD) && pCreate->lpszName && !IS_INTRESOURCE(pCreate->lpszName))
                s_pCurrent->m_captions.push_back(pCreate->lpszName);
        }
        // Every notification is passed on, recorded or not; the first argument is not needed for
        // the call.
        return CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    static CCreatedDialogs* s_pCurrent;
    HHOOK m_hHook = nullptr;
};

CCreatedDialogs* CCreatedDialogs::s_pCurrent = nullptr;

/// Runs the application's start-up; records the captions of the dialogs
/// that appear, and of those created at all, and leaves each as given.
class CStartupRun {
public:
    struct SAnswer {
        const char* pszCaption;
        std::function<void(HWND)> leave;
    };
    explicit CStartupRun(std::vector<SAnswer> answers) : m_answers(std::move(answers)) {}

    bool Run() {
        CKombrixApp app;
        // Created after the application and before InitInstance, so every dialog of the start-up
        // is recorded; its destructor removes the hook when Run returns.
        CCreatedDialogs created;
        EXPECT_TRUE(created.IsHooked());
        CDialogDriver driver;
        driver.OnGiveUp(CloseAllThreadDialogs);
        for (const SAnswer& answer : m_answers) {
            // answer is captured by reference to an element of m_answers, which lives as long as
            // this object and thus outlasts the driver.
            driver.Then(std::string("dialog ") + answer.pszCaption, [this, &answer] {
                HWND hDlg = FindThreadDialog(answer.pszCaption);
                // The main dialog is left once its checks have filled the combos.
                if (!hDlg ||
                    (GetDlgItem(hDlg, 161) && SendDlgItemMessageA(hDlg, 161, CB_GETCOUNT, 0, 0) == 0)) {
                    return false;
                }
                // Records the caption in the order the dialogs are left, so the count can be
                // compared with the answers given.
                m_seen.push_back(answer.pszCaption);
                answer.leave(hDlg);
                return true;
            });
        }
        driver.Start();
        // InitInstance runs the start-up, language dialog and main dialog in turn, on this thread,
        // while the driver answers them.
        const bool bResult = app.InitInstance();
        driver.Stop();
        EXPECT_TRUE(driver.Succeeded()) << driver.Pending();
        m_bLanguageDialogCreated = false;
        // The scan reads the hook's captions, so it finds the language dialog even when it was
        // created but never found by the driver.
        for (const std::wstring& strCaption : created.m_captions)
            if (strCaption == kLanguageCaptionWide) m_bLanguageDialogCreated = true;
        return bResult;
    }

    std::vector<std::string> m_seen;
    bool m_bLanguageDialogCreated = false;

private:
    std::vector<SAnswer> m_answers;
};

TEST_F(SelectDlgTest, TheStartupRunsTheMainDialogInTheChosenOrStoredLanguage) {
    const auto ok = [](HWND h) { PressButton(h, IDOK); };
    const auto cancel = [](HWND h) { PressButton(h, IDCANCEL); };
    const auto english = [](HWND h) {
        // Sent, not posted, so the radio is checked before OK is pressed in the same step.
        SendMessageA(GetDlgItem(h, IDC_LANGUAGE_ENGLISH), BM_CLICK, 0, 0);
        PressButton(h, IDOK);
    };
    struct SCase {
        const char* pszName;
        DWORD dwStored;  // 0: none
        std::vector<CStartupRun::SAnswer> answers;
        DWORD dwStoredAfter;
    };
    // Each answer list ends by cancelling the main dialog, whose caption tells which language it
    // was built in; value 7 gives the English caption.
    const SCase cases[] = {
        {"first start, German", 0, {{kLanguageCaption, ok}, {" Velkor Lintra-Konfiguration", cancel}}, 1031},
        {"first start, English",
         0,
         {{kLanguageCaption, english}, {" Velkor Lintra Configuration", cancel}},
         1033},
        {"stored German", 1031, {{" Velkor Lintra-Konfiguration", cancel}}, 1031},
        {"stored English", 1033, {{" Velkor Lintra Configuration", cancel}}, 1033},
        {"stored other language", 7, {{" Velkor Lintra Configuration", cancel}}, 7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartNextCase();
        if (c.dwStored) WriteLanguageSetting(c.dwStored);
        CStartupRun run(c.answers);
        // Every case ends with the main dialog cancelled, and InitInstance then returns false.
        EXPECT_FALSE(run.Run());
        EXPECT_EQ(c.answers.size(), run.m_seen.size());
        // A stored language is taken without creating the language dialog at all.
        EXPECT_EQ(c.dwStored == 0, run.m_bLanguageDialogCreated);
        DWORD dwType = 0, dwValue = 0;
        ASSERT_TRUE(StoredLanguage(dwType, dwValue));
        EXPECT_EQ(c.dwStoredAfter, dwValue);
    }
}

TEST_F(SelectDlgTest, EscapeAtTheFirstStartEndsTheProgramWithoutTheMainDialog) {
    CKombrixApp app;
    bool bMainSeen = false;
    CDialogDriver driver;
    driver.OnGiveUp(CloseAllThreadDialogs);
    driver.Then("language dialog", [&] {
        HWND hDlg = FindThreadDialog(kLanguageCaption);
        if (!hDlg) return false;
        // Escape is sent to the OK button's window, as the startup dialog has no Cancel button.
        PostMessageA(GetDlgItem(hDlg, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    });
    // Succeeds only if a main dialog appears in either language; it is then closed so that
    // InitInstance can return and the check below fails.
    driver.Then("no main dialog", [&] {
        bMainSeen = FindThreadDialog(" Velkor Lintra-Konfiguration") ||
                    FindThreadDialog(" Velkor Lintra Configuration");
        if (bMainSeen) CloseAllThreadDialogs();
        return bMainSeen;
    });
    driver.Start();
    EXPECT_FALSE(app.InitInstance());
    driver.Stop();
    EXPECT_FALSE(bMainSeen);
    DWORD dwType = 0, dwValue = 0;
    // Escape at the first start leaves no stored language, so the next start asks again.
    EXPECT_FALSE(StoredLanguage(dwType, dwValue));
}

}  // namespace
}  // namespace apptest

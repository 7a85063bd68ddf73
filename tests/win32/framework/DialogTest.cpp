// The dialog framework over real windows: the modal loop and its result,
// the owner, pre-translation before dispatch, the button refresh, the
// keyboard and the standard error box for errors raised in handlers.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "framework/Dialog.h"
#include "framework/ErrorBox.h"
#include "inventory/PortLists.h"
#include "processes/TaskManager.h"
#include "tests/win32/framework/DialogDriver.h"
#include "tests/win32/framework/FrameworkTestIds.h"

namespace {

// Both test messages sit in the WM_APP range, so no system or control message shares their
// numbers; steps post them so that they pass through the dialog's own message loop.
constexpr UINT WM_TEST_PROBE = WM_APP + 1;  // records the button states it finds
constexpr UINT WM_TEST_THROW = WM_APP + 2;  // raises the dialog's exception

/// A dialog that records what reaches it and lets the test choose the
/// update rule of one button and the exception of one handler.
class CTestDialog : public CDialog {
public:
    // With no arguments it loads the plain test template and has no owner; the owner and the
    // missing-control and hidden templates are chosen by the tests.
    explicit CTestDialog(UINT nIDTemplate = IDD_TEST_DIALOG, CWnd* pParent = nullptr)
        : CDialog(nIDTemplate, pParent) {}

    // The order in which the hooks below saw things: "pre-translate", "dispatch", "throw" and "not
    // reached". Tests compare the whole sequence, so a hook that logs too often or out of order
    // fails them.
    std::vector<std::string> m_events;
    // The answer OnUpdateCommand gives for the ruled button; a step sets it just before posting a
    // probe, so the refresh that follows must pick up the new value.
    bool m_bRuledEnable = true;
    bool m_bRuledEnabledAtProbe = false;
    // Starts true, the opposite of what the tests expect, so only a refresh that really disabled
    // the unhandled button lets them pass.
    bool m_bUnhandledEnabledAtProbe = true;
    // Set only when WM_SHOWWINDOW arrives with wParam nonzero, that is, when the window is being
    // shown rather than hidden.
    bool m_bShown = false;
    std::function<void()> m_throw;
    std::function<void(CTestDialog&)> m_onInit;
    // When set, DoDataExchange binds IDC_TEST_EDIT; the binding test combines it with the
    // missing-control template and expects the invalid-argument box.
    bool m_bBindMissing = false;

protected:
    // Logs only the probe, then defers to the base class so that its own pre-translation, which
    // includes the button refresh, still runs.
    bool PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_TEST_PROBE) m_events.push_back("pre-translate");
        return CDialog::PreTranslateMessage(pMsg);
    }
    void DoDataExchange() override {
        CDialog::DoDataExchange();
        if (m_bBindMissing) DDX_Control(m_hWnd, IDC_TEST_EDIT, m_edit);
    }
    // The base initialisation runs before the test's hook, so the hook sees the dialog's controls
    // and can end, move or inspect it.
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        if (m_onInit) m_onInit(*this);
        return true;
    }
    // Returning true marks a message as handled here; false leaves it to the base class.
    // WM_SHOWWINDOW returns false so that the window is still shown normally.
    bool OnMessage(UINT nMsg, WPARAM wParam, LPARAM, LRESULT&) override {
        switch (nMsg) {
            case WM_TEST_PROBE:
                m_events.push_back("dispatch");
                m_bRuledEnabledAtProbe = ::IsWindowEnabled(GetDlgItem(IDC_TEST_RULED_BUTTON)) != FALSE;
                m_bUnhandledEnabledAtProbe =
                    ::IsWindowEnabled(GetDlgItem(IDC_TEST_UNHANDLED_BUTTON)) != FALSE;
                return true;
            case WM_TEST_THROW:
                m_events.push_back("throw");
                if (m_throw) m_throw();
                // Pushed only if m_throw returns normally; the error test expects the log without
                // it, which shows the exception left the handler.
                m_events.push_back("not reached");
                return true;
            case WM_SHOWWINDOW:
                if (wParam) m_bShown = true;
                return false;
            default:
                return false;
        }
    }
    // Only the ruled button gets a test rule; every other id goes to the base rule, which the
    // tests expect to disable a push button that has no handler.
    bool OnUpdateCommand(UINT nId, bool& bEnable) override {
        if (nId != IDC_TEST_RULED_BUTTON) return CDialog::OnUpdateCommand(nId, bEnable);
        bEnable = m_bRuledEnable;
        return true;
    }

private:
    CWnd m_edit;
};

/// A visible top-level window to own the dialogs.
class COwnerWindow : public CWnd {
public:
    // A STATIC window is used only as a visible top-level owner; m_hWnd stays null if creation
    // fails, which the first test asserts.
    COwnerWindow() {
        m_hWnd = CreateWindowExA(0, "STATIC", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~COwnerWindow() override { DestroyWindow(m_hWnd); }
};

/// Runs the dialog modally with the driver's steps; fails the test when a
/// step did not finish.
INT_PTR RunDriven(CDialog& dlg, CDialogDriver& driver) {
    // If a step times out, every dialog of the thread is cancelled, so DoModal returns and the
    // test fails instead of hanging. The timer starts before DoModal because its ticks run inside
    // the modal loop.
    driver.OnGiveUp(CloseAllThreadDialogs);
    driver.Start();
    const INT_PTR nResult = dlg.DoModal();
    driver.Stop();
    EXPECT_TRUE(driver.Succeeded()) << "step not finished: " << driver.Pending();
    return nResult;
}

TEST(ModalDialog, EndsWithItsResultReenablesTheOwnerAndDestroysTheWindow) {
    COwnerWindow owner;
    ASSERT_TRUE(owner.m_hWnd != nullptr) << "owner window, error " << GetLastError();
    CTestDialog dlg(IDD_TEST_DIALOG, &owner);
    HWND hDialog = nullptr;
    bool bOwnerEnabledWhileModal = true;
    CDialogDriver driver;
    driver.Then("dialog up", [&] {
        if (!dlg.m_hWnd) return false;
        hDialog = dlg.m_hWnd;
        bOwnerEnabledWhileModal = IsWindowEnabled(owner.m_hWnd) != FALSE;
        // Ends from inside the modal loop; 42 must come back as DoModal's result.
        dlg.EndDialog(42);
        return true;
    });

    EXPECT_EQ(42, RunDriven(dlg, driver));
    // The owner is disabled while the dialog runs and enabled again afterwards; the dialog's
    // window must be destroyed and the object's handle cleared.
    EXPECT_FALSE(bOwnerEnabledWhileModal);
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    EXPECT_FALSE(IsWindow(hDialog));
    EXPECT_EQ(GetWindow(hDialog, GW_OWNER), nullptr);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST(ModalDialog, UserActionsEndItWithOkOrCancel) {
    struct SCase {
        const char* pszName;
        std::function<void(HWND)> action;
        INT_PTR nExpected;
    };
    // Every action is posted rather than sent, so the step returns before the dialog ends. The
    // Enter and Escape cases go to the edit control, after the step has moved the focus there;
    // Escape, the close box and WM_CLOSE all give IDCANCEL, and Enter gives IDOK.
    const SCase cases[] = {
        {"OK button", [](HWND h) { PressButton(h, IDOK); }, IDOK},
        {"Cancel button", [](HWND h) { PressButton(h, IDCANCEL); }, IDCANCEL},
        {"close box", [](HWND h) { PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"WM_CLOSE", [](HWND h) { PostMessageA(h, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"Escape in the edit control",
         [](HWND h) { PostMessageA(GetDlgItem(h, IDC_TEST_EDIT), WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL},
        {"Enter in the edit control",
         [](HWND h) { PostMessageA(GetDlgItem(h, IDC_TEST_EDIT), WM_KEYDOWN, VK_RETURN, 0); }, IDOK},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        CDialogDriver driver;
        driver.Then("act", [&] {
            if (!dlg.m_hWnd) return false;
            SetFocus(GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT));
            c.action(dlg.m_hWnd);
            return true;
        });
        EXPECT_EQ(c.nExpected, RunDriven(dlg, driver));
    }
}

TEST(ModalDialog, PreTranslatesEveryMessageAndRefreshesTheButtonsBeforeDispatch) {
    struct SCase {
        const char* pszName;
        bool bToChild;  // posted to a control instead of the dialog
        bool bRuledEnable;
    };
    // Crosses the probe's target with the rule's value, so that neither the path nor the starting
    // state alone can produce the expected button state.
    const SCase cases[] = {
        {"to the dialog, rule enables", false, true},
        {"to the dialog, rule disables", false, false},
        {"to a control, rule enables", true, true},
        {"to a control, rule disables", true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        CDialogDriver driver;
        driver
            .Then("post probe",
                  [&] {
                      if (!dlg.m_hWnd) return false;
                      // Start from the opposite state, so only a refresh between
                      // posting and dispatching can give the expected one.
                      EnableWindow(GetDlgItem(dlg.m_hWnd, IDC_TEST_RULED_BUTTON),
                                   c.bRuledEnable ? FALSE : TRUE);
                      dlg.m_bRuledEnable = c.bRuledEnable;
                      HWND hTarget = c.bToChild ? GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT) : dlg.m_hWnd;
                      // The edit control does not know the message; it reaches the
                      // dialog's handler only through the pre-translation's refresh
                      // and a second post to the dialog.
                      PostMessageA(hTarget, WM_TEST_PROBE, 0, 0);
                      // A probe posted to the edit control is pre-translated but never dispatched
                      // to the dialog's handler; this second post to the dialog gives the
                      // "dispatch" that the next step waits for.
                      if (c.bToChild) PostMessageA(dlg.m_hWnd, WM_TEST_PROBE, 0, 0);
                      return true;
                  })
            .Then("probe handled", [&] {
                if (dlg.m_events.empty() || dlg.m_events.back() != "dispatch") return false;
                dlg.EndDialog(IDCANCEL);
                return true;
            });
        RunDriven(dlg, driver);
        // In the control case the log holds "pre-translate" twice before "dispatch"; the checks
        // look only at the first and the last entry.
        ASSERT_GE(dlg.m_events.size(), 2u);
        EXPECT_EQ("pre-translate", dlg.m_events[0]);
        EXPECT_EQ("dispatch", dlg.m_events.back());
        EXPECT_EQ(c.bRuledEnable, dlg.m_bRuledEnabledAtProbe);
        EXPECT_FALSE(dlg.m_bUnhandledEnabledAtProbe) << "a push button without a handler is disabled";
    }
}

// The focus sits on the ruled button when its rule turns it off; the refresh must move the focus
// to another control. Check boxes and the default OK and Cancel buttons must stay enabled.
TEST(ModalDialog, ButtonRefreshTouchesOnlyPushButtonsAndMovesTheFocusOffADisabledOne) {
    CTestDialog dlg;
    HWND hFocusAfter = nullptr;
    bool bCheckboxEnabled = false, bOkEnabled = false, bCancelEnabled = false;
    CDialogDriver driver;
    driver
        .Then("focus the ruled button",
              [&] {
                  if (!dlg.m_hWnd) return false;
                  SetFocus(GetDlgItem(dlg.m_hWnd, IDC_TEST_RULED_BUTTON));
                  dlg.m_bRuledEnable = false;
                  PostMessageA(dlg.m_hWnd, WM_TEST_PROBE, 0, 0);
                  return true;
              })
        .Then("after the refresh", [&] {
            // Any entry means the probe has been processed: the pre-translation and the dispatch
            // of one posted message both finish before the next tick.
            if (dlg.m_events.empty()) return false;
            hFocusAfter = GetFocus();
            bCheckboxEnabled = IsWindowEnabled(GetDlgItem(dlg.m_hWnd, IDC_TEST_CHECKBOX)) != FALSE;
            bOkEnabled = IsWindowEnabled(GetDlgItem(dlg.m_hWnd, IDOK)) != FALSE;
            bCancelEnabled = IsWindowEnabled(GetDlgItem(dlg.m_hWnd, IDCANCEL)) != FALSE;
            dlg.EndDialog(IDCANCEL);
            return true;
        });
    HWND hRuled = nullptr;
    // Captured at initialisation so that the focus after the refresh can be compared with the
    // button that was disabled.
    dlg.m_onInit = [&](CTestDialog& d) { hRuled = GetDlgItem(d.m_hWnd, IDC_TEST_RULED_BUTTON); };
    RunDriven(dlg, driver);
    EXPECT_FALSE(dlg.m_bRuledEnabledAtProbe);
    EXPECT_NE(hRuled, hFocusAfter) << "the focus stayed on a disabled button";
    EXPECT_NE(nullptr, hFocusAfter);
    EXPECT_TRUE(bCheckboxEnabled) << "a check box has no command of its own and is left alone";
    EXPECT_TRUE(bOkEnabled) << "OK has the default handler";
    EXPECT_TRUE(bCancelEnabled) << "Cancel has the default handler";
}

TEST(ModalDialog, ReportsErrorsRaisedInAHandlerWithTheStandardBoxAndRunsOn) {
    struct SCase {
        const char* pszName;
        std::function<void()> raise;
        EFrameworkError eError;
    };
    const SCase cases[] = {
        {"invalid argument", [] { throw CInvalidArgException("position out of range"); },
         EFrameworkError::InvalidArgument},
        // A position outside a list of the subsystems is the same error.
        {"port list position", [] { CPortList<SSerialCommList>().ElementAt(0); },
         EFrameworkError::InvalidArgument},
        {"process list position", [] { static_cast<void>(CModuleList().GetAt(0)); },
         EFrameworkError::InvalidArgument},
        {"out of memory", [] { throw std::bad_alloc(); }, EFrameworkError::OutOfMemory},
        {"other exception", [] { throw std::runtime_error("other"); }, EFrameworkError::Unknown},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dlg;
        dlg.m_throw = c.raise;
        SMessageBoxSeen seen;
        HWND hDialog = nullptr;
        CDialogDriver driver;
        // The steps raise the error, press OK on the box owned by the dialog, wait until the box
        // is gone, then send a probe. A probe that is dispatched, followed by a result of 7, shows
        // that the modal loop survived the exception.
        driver
            .Then("raise",
                  [&] {
                      if (!dlg.m_hWnd) return false;
                      hDialog = dlg.m_hWnd;
                      PostMessageA(dlg.m_hWnd, WM_TEST_THROW, 0, 0);
                      return true;
                  })
            .AnswerMessageBox(&hDialog, IDOK, &seen)
            .Then("still running",
                  [&] {
                      if (FindMessageBox(hDialog)) return false;
                      PostMessageA(dlg.m_hWnd, WM_TEST_PROBE, 0, 0);
                      return true;
                  })
            .Then("probe handled", [&] {
                if (dlg.m_events.empty() || dlg.m_events.back() != "dispatch") return false;
                dlg.EndDialog(7);
                return true;
            });
        EXPECT_EQ(7, RunDriven(dlg, driver));
        EXPECT_EQ(FrameworkErrorText(c.eError), seen.strText);
        EXPECT_FALSE(seen.bHasCancel);
        ASSERT_GE(dlg.m_events.size(), 1u);
        // The throw message is not logged by the pre-translation, which logs only probes, so
        // exactly one "pre-translate" belongs to the later probe, and "not reached" never appears.
        EXPECT_EQ(std::vector<std::string>({"throw", "pre-translate", "dispatch"}), dlg.m_events);
    }
}

TEST(ModalDialog, BindingAMissingControlIsReportedAsAnInvalidArgument) {
    CTestDialog dlg(IDD_TEST_MISSING_CONTROL);
    dlg.m_bBindMissing = true;
    SMessageBoxSeen seen;
    HWND hDialog = nullptr;
    CDialogDriver driver;
    driver
        .Then("dialog up",
              [&] {
                  hDialog = dlg.m_hWnd;
                  return hDialog != nullptr;
              })
        .AnswerMessageBox(&hDialog, IDOK, &seen)
        .Then("cancel", [&] {
            // Waits for the error box to close before cancelling, so IDCANCEL shows that the
            // dialog kept running after the failed binding.
            if (FindMessageBox(hDialog)) return false;
            PressButton(hDialog, IDCANCEL);
            return true;
        });
    EXPECT_EQ(IDCANCEL, RunDriven(dlg, driver));
    EXPECT_EQ(FrameworkErrorText(EFrameworkError::InvalidArgument), seen.strText);
}

TEST(ModalDialog, EndedDuringItsInitialisationItIsNeverShown) {
    CTestDialog dlg(IDD_TEST_HIDDEN_DIALOG);
    dlg.m_onInit = [](CTestDialog& d) { d.EndDialog(IDOK); };
    // No driver is needed because ending during initialisation returns before the modal loop waits
    // for input; the dialog must never have received a show.
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_FALSE(dlg.m_bShown);
}

TEST(ModalDialog, AHiddenTemplateIsShownOnceInitialised) {
    CTestDialog dlg(IDD_TEST_HIDDEN_DIALOG);
    bool bVisible = false;
    CDialogDriver driver;
    driver.Then("visible", [&] {
        if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
        bVisible = true;
        dlg.EndDialog(IDCANCEL);
        return true;
    });
    RunDriven(dlg, driver);
    EXPECT_TRUE(bVisible);
}

TEST(ModalDialog, IsCentredUnlessItsInitialisationPlacedIt) {
    RECT rcWork;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0));
    // Whether or not the initialisation places the dialog, the same dialog is measured. If it
    // placed itself, the framework must keep the position at 3, 4 rather than centring it.
    for (const bool bPlaceItself : {false, true}) {
        SCOPED_TRACE(bPlaceItself ? "placed by its initialisation" : "not placed");
        CTestDialog dlg;
        if (bPlaceItself) {
            dlg.m_onInit = [](CTestDialog& d) {
                SetWindowPos(d.m_hWnd, nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            };
        }
        RECT rc = {};
        CDialogDriver driver;
        driver.Then("measure", [&] {
            if (!dlg.m_hWnd) return false;
            GetWindowRect(dlg.m_hWnd, &rc);
            dlg.EndDialog(IDCANCEL);
            return true;
        });
        RunDriven(dlg, driver);
        if (bPlaceItself) {
            EXPECT_EQ(3, rc.left);
            EXPECT_EQ(4, rc.top);
        } else {
            // Both centres are halved with integer division, so they may differ by a pixel. For
            // example, a work area from 0 to 1919 gives 959, and a window from 560 to 1359 also
            // gives 959.
            EXPECT_NEAR((rcWork.left + rcWork.right) / 2, (rc.left + rc.right) / 2, 1);
            EXPECT_NEAR((rcWork.top + rcWork.bottom) / 2, (rc.top + rc.bottom) / 2, 1);
        }
    }
}

TEST(ModalDialog, WithoutItsTemplateItFailsWithMinusOne) {
    // No template has this id, so DoModal must return -1 at once without a modal loop; that is why
    // no driver is started.
    CTestDialog dlg(4242);
    EXPECT_EQ(-1, dlg.DoModal());
}

}  // namespace

// The one way the scripts make a Wine prefix (tools/wine-prefix.sh), over a
// fake wine and wineserver that log their calls and fail the one numbered
// FAKE_FAIL_AT: every call fails in turn, and each failure must name its
// step and leave the prefix unmarked, so that no run copies half a prefix.
#include <string>
#include <vector>

#include "tests/native/tools/ScriptHarness.h"

namespace {

using scripttest::CScratchDir;
using scripttest::Exists;
using scripttest::Quoted;
using scripttest::ReadFile;
using scripttest::RunBash;
using scripttest::SRun;

// Logs "name arguments [WINEPREFIX]" and fails call FAKE_FAIL_AT; wineboot
// leaves the registry file that the real one writes, unless FAKE_NO_REGISTRY
// is set, and takes FAKE_BOOT_SECONDS.
const char kFakeWine[] = R"sh(#!/usr/bin/env bash
n=$(( $(cat "$FAKE_DIR/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$FAKE_DIR/count"
echo "$(basename "$0") $* [$WINEPREFIX]" >>"$FAKE_DIR/calls"
if [ "$n" = "${FAKE_FAIL_AT:-0}" ]; then echo "fake: call $n fails"; exit 3; fi
if [ "$1" = wineboot ]; then
  sleep "${FAKE_BOOT_SECONDS:-0}"
  mkdir -p "$WINEPREFIX/drive_c/windows"
  [ -n "${FAKE_NO_REGISTRY:-}" ] || : >"$WINEPREFIX/system.reg"
fi
echo "fake: call $n done"
)sh";

// Every test gets its own scratch directory; one script serves as both fakes, so the log tells
// them apart only by the name they were run under.
class WinePrefixTest : public ::testing::Test {
protected:
    // Both fakes keep their counter and log in the same FAKE_DIR, so calls are numbered across
    // wine and wineserver together: a wineboot then a wineserver call are calls 1 and 2.
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        scripttest::WriteFile(m_scratch / "bin/wine", kFakeWine, true);
        scripttest::WriteFile(m_scratch / "bin/wineserver", kFakeWine, true);
    }

    /// Runs a function of tools/wine-prefix.sh with the fakes, after the
    /// given variable settings; the fakes' call log starts empty.
    SRun Run(const std::string& strSettings, const std::string& strCall) {
        // Removing the counter and log makes FAKE_FAIL_AT=1 mean the first call of this run, not
        // of the test; rm -f returns zero when the files are absent, so its status is not checked.
        RunBash("rm -f " + Quoted(m_scratch / "count") + " " + Quoted(m_scratch / "calls"));
        // strSettings lands inside the export, so "FAKE_FAIL_AT=2" is exported to the fakes, while
        // settings after a ";" run as their own commands. The script is sourced so that its
        // functions exist in this shell, and strCall runs only if sourcing succeeded.
        return RunBash("export FAKE_DIR=" + Quoted(m_scratch.Path()) + " " + strSettings + "; . " +
                       Quoted(scripttest::SourceDir() + "/tools/wine-prefix.sh") + " && " + strCall);
    }

    // Quoted so the paths stay one word on the command lines built from them.
    std::string Wine() { return Quoted(m_scratch / "bin/wine"); }
    std::string WineServer() { return Quoted(m_scratch / "bin/wineserver"); }

    /// The fakes' calls, one line each.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        const std::string strLog = ReadFile(m_scratch / "calls");
        // A last line without a newline still becomes an entry, and a missing log reads as empty
        // and gives no entries; for "a\nb\n" the loop yields "a" and "b" and stops when nStart
        // reaches the size, adding no empty entry.
        for (size_t nStart = 0, nEnd; nStart < strLog.size(); nStart = nEnd + 1) {
            nEnd = strLog.find('\n', nStart);
            if (nEnd == std::string::npos) nEnd = strLog.size();
            calls.push_back(strLog.substr(nStart, nEnd - nStart));
        }
        return calls;
    }

    CScratchDir m_scratch;
};

TEST_F(WinePrefixTest, EachFailingCallNamesItsStepAndLeavesThePrefixUnmarked) {
    // The step named when call n fails.
    const char* const apszSteps[] = {"/bin/wine wineboot -i", "reg add of the unmanaged-window setting",
                                     "/bin/wineserver -w"};
    int nFailAt = 1;
    // FAKE_FAIL_AT grows from 1 until a run succeeds, which happens once it passes the number of
    // calls a successful make needs.
    for (;; ++nFailAt) {
        SCOPED_TRACE("call " + std::to_string(nFailAt) + " fails");
        // Bounds the loop if the prefix is never made.
        ASSERT_LE(nFailAt, 10) << "the prefix was never made";
        const std::string strPrefix = m_scratch / ("prefix-" + std::to_string(nFailAt));
        const SRun run = Run("FAKE_FAIL_AT=" + std::to_string(nFailAt),
                             "make_wine_prefix " + Quoted(strPrefix) + " " + Wine() + " " + WineServer());
        if (run.nStatus == 0) break;
        // A failure past call 3 means more steps than apszSteps lists; this also keeps the index
        // below in range.
        ASSERT_LE(nFailAt, 3) << run.strOutput;
        EXPECT_NE(std::string::npos, run.strOutput.find("making the Wine prefix " + strPrefix + " failed: "))
            << run.strOutput;
        EXPECT_NE(std::string::npos, run.strOutput.find(apszSteps[nFailAt - 1])) << run.strOutput;
        EXPECT_NE(std::string::npos, run.strOutput.find("its log is " + strPrefix + ".log")) << run.strOutput;
        EXPECT_NE(std::string::npos, run.strOutput.find("fake: call " + std::to_string(nFailAt) + " fails"))
            << "the end of the log is shown: " << run.strOutput;
        // .ready-3 is the mark of a finished prefix, so its absence is what keeps a half-made
        // prefix from being used.
        EXPECT_FALSE(Exists(strPrefix + "/.ready-3"));
        const std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty());
        // The stop call comes after the failing one and is itself counted, so with FAKE_FAIL_AT=1
        // the log holds the failed wineboot and then this wineserver -k.
        EXPECT_EQ("wineserver -k [" + strPrefix + "]", calls.back()) << "the prefix's wineserver is stopped";
    }
    // With FAKE_FAIL_AT=4 none of the three calls fails, so the loop ends here.
    EXPECT_EQ(4, nFailAt) << "three calls make a prefix";

    // The last Run reset the log, so Calls() holds just the successful run's calls.
    const std::string strPrefix = m_scratch / ("prefix-" + std::to_string(nFailAt));
    EXPECT_EQ((std::vector<std::string>{
                  "wine wineboot -i [" + strPrefix + "]",
                  "wine reg add HKCU\\Software\\Wine\\X11 Driver /v Managed /d N /f [" + strPrefix + "]",
                  "wineserver -w [" + strPrefix + "]",
              }),
              Calls());
    EXPECT_TRUE(Exists(strPrefix + "/.ready-3"));
    // The fake wineboot makes only drive_c/windows, so this font file has to come from
    // make_wine_prefix itself.
    EXPECT_TRUE(Exists(strPrefix + "/drive_c/windows/Fonts/marlett.ttf"));
    // The log lies beside the prefix, at its path plus ".log".
    EXPECT_NE(std::string::npos, ReadFile(strPrefix + ".log").find("fake: call 1 done"))
        << "the steps' output goes to the log";
}

// The fake wineboot exits zero here but writes no system.reg, so only a check of the registry file
// can catch it.
TEST_F(WinePrefixTest, AWinebootThatWritesNoRegistryFails) {
    const std::string strPrefix = m_scratch / "prefix";
    const SRun run = Run("FAKE_NO_REGISTRY=1",
                         "make_wine_prefix " + Quoted(strPrefix) + " " + Wine() + " " + WineServer());
    EXPECT_NE(0, run.nStatus);
    EXPECT_NE(std::string::npos, run.strOutput.find("wineboot -i left no system.reg")) << run.strOutput;
    EXPECT_FALSE(Exists(strPrefix + "/.ready-3"));
}

TEST_F(WinePrefixTest, TheTemplateIsMadeOnceForRunsStartedTogetherAndAgainAfterAFailure) {
    const std::string strTemplate = m_scratch / "build/wine-template";
    const std::string strEnsure =
        "ensure_wine_template " + Quoted(strTemplate) + " " + Wine() + " " + WineServer();
    // The failed first attempt shows that a failure leaves nothing marked, so the later runs must
    // make the template anew.
    const SRun failed = Run("FAKE_FAIL_AT=1", strEnsure);
    EXPECT_NE(0, failed.nStatus) << failed.strOutput;
    EXPECT_FALSE(Exists(strTemplate + "/.ready-3"));

    // Three runs at once: one makes the template, the others wait for it.
    const SRun together =
        Run("FAKE_BOOT_SECONDS=0.5", "for i in 1 2 3; do (" + strEnsure + " && echo made) & done; wait");
    EXPECT_EQ(0, together.nStatus) << together.strOutput;
    int nMade = 0;
    for (size_t n = together.strOutput.find("made"); n != std::string::npos;
         n = together.strOutput.find("made", n + 1))
        ++nMade;
    EXPECT_EQ(3, nMade) << together.strOutput;
    int nBoots = 0;
    // rfind with position 0 is a prefix test; the shared log holds every subshell's calls, so one
    // wineboot means the template was booted once.
    for (const std::string& strCall : Calls()) nBoots += strCall.rfind("wine wineboot", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, nBoots);
    EXPECT_TRUE(Exists(strTemplate + "/.ready-3"));

    const std::string strCopy = m_scratch / "prefix";
    const SRun copied = Run("", "copy_wine_template " + Quoted(strTemplate) + " " + Quoted(strCopy));
    EXPECT_EQ(0, copied.nStatus) << copied.strOutput;
    EXPECT_TRUE(Exists(strCopy + "/system.reg"));
    // A copy keeps the registry but not the template's mark.
    EXPECT_FALSE(Exists(strCopy + "/.ready-3")) << "a copy is no template";
}

TEST_F(WinePrefixTest, UseWinePicksTheWineOfTheArchitectureAndExportsItsSettings) {
    // The first echo shows the shell's variables and the child bash shows which of them were
    // exported: $wine and $wineserver are expected only in the first line.
    const std::string strPrint =
        "echo \"$wine|$wineserver|$WINEARCH|$WINEDEBUG|$WINEDLLOVERRIDES\"; "
        "bash -c 'echo \"$WINEARCH|$WINEDEBUG|$WINEDLLOVERRIDES\"'";
    const std::string strPath = "PATH=" + Quoted(m_scratch / "bin") + ":$PATH";
    // settings, architecture, expected lines: the shell's variables, then what a child sees
    const struct {
        std::string strSettings;
        const char* pszArch;
        std::string strExpected;
    } cases[] = {
        {strPath + "; unset WINEDEBUG WINEDLLOVERRIDES", "win32",
         "/usr/lib/wine/wine|" + m_scratch / "bin/wineserver" +
             "|win32|-all|mscoree,mshtml=\nwin32|-all|mscoree,mshtml=\n"},
        {strPath + "; export WINEDEBUG=+file WINEDLLOVERRIDES=x=n", "win32",
         "/usr/lib/wine/wine|" + m_scratch / "bin/wineserver" + "|win32|+file|x=n\nwin32|+file|x=n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strSettings);
        const SRun run = Run(c.strSettings, std::string("use_wine ") + c.pszArch + " && " + strPrint);
        EXPECT_EQ(0, run.nStatus) << run.strOutput;
        EXPECT_EQ(c.strExpected, run.strOutput);
    }
    // Once a wine64 is in bin, the first directory on PATH, win64 is expected to pick that one.
    scripttest::WriteFile(m_scratch / "bin/wine64", kFakeWine, true);
    const SRun run64 = Run(strPath, "use_wine win64 && echo \"$wine|$WINEARCH\"");
    EXPECT_EQ(m_scratch / "bin/wine64" + "|win64\n", run64.strOutput);
}

TEST_F(WinePrefixTest, AnOwnPrefixIsACopyOfTheTemplateMadeOnceAndMarked) {
    const std::string strTemplate = m_scratch / "build/wine-template";
    const std::string strPrefix = m_scratch / "own/prefix";
    // wine and wineserver are set as shell variables before the call; ".mine" is the mark the
    // prefix must get and "demo" the name its message starts with.
    const std::string strEnsure = "wine=" + Wine() + " wineserver=" + WineServer() +
                                  "; ensure_own_wine_prefix " + Quoted(strPrefix) + " " +
                                  Quoted(strTemplate) + " .mine demo";
    // The template cannot be made: no copy, no mark, and the failure is told.
    const SRun failed = Run("FAKE_FAIL_AT=1", strEnsure);
    EXPECT_NE(0, failed.nStatus) << failed.strOutput;
    EXPECT_FALSE(Exists(strPrefix + "/.mine"));

    const SRun made = Run("", strEnsure);
    EXPECT_EQ(0, made.nStatus) << made.strOutput;
    EXPECT_NE(std::string::npos, made.strOutput.find("demo: creating the Wine prefix " + strPrefix))
        << made.strOutput;
    EXPECT_TRUE(Exists(strTemplate + "/.ready-3"));
    EXPECT_TRUE(Exists(strPrefix + "/system.reg"));
    EXPECT_TRUE(Exists(strPrefix + "/.mine"));
    EXPECT_FALSE(Exists(strPrefix + "/.ready-3")) << "the copy carries the template's mark";

    // A marked prefix is kept as it is, with what the earlier runs left in it.
    scripttest::WriteFile(strPrefix + "/kept", "x", false);
    // A prefix that already has its mark is left untouched: no output, and the file written into
    // it survives.
    const SRun again = Run("", strEnsure);
    EXPECT_EQ(0, again.nStatus) << again.strOutput;
    EXPECT_EQ("", again.strOutput);
    EXPECT_TRUE(Exists(strPrefix + "/kept"));
}

}  // namespace

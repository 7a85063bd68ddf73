// The rules that keep one version to one executable (tools/release_records.py):
// VERSION against CHANGELOG, and RELEASES against the repository's history,
// in scratch trees and a scratch git repository; release.py refusing to build
// a tree that breaks them; and the project's own tree keeping them.
#include <string>

#include "tests/native/tools/ScriptHarness.h"

namespace {

using scripttest::CScratchDir;
using scripttest::Quoted;
using scripttest::RunBash;
using scripttest::SRun;
using scripttest::WriteFile;

constexpr int kSkipped = 77;

std::string Script() { return scripttest::SourceDir() + "/tools/release_records.py"; }

SRun Check(const std::string& strCheck, const std::string& strRoot) {
    return RunBash("python3 " + Quoted(Script()) + " " + strCheck + " --root " + Quoted(strRoot));
}

const char kHeader[] = "Changes\n=======\n\nThe newest version comes first.\n\n\n";

std::string Section(const std::string& strHeading) {
    return strHeading + "\n" + std::string(40, '-') + "\n\n- something changed.\n\n\n";
}

struct SVersionCase {
    const char* pszName;
    const char* pszVersion;
    std::string strChangelog;
    int nStatus;
    const char* pszSaying;  ///< part of what the check prints
};
void PrintTo(const SVersionCase& c, std::ostream* os) { *os << c.pszName; }

class VersionAgainstChangelog : public ::testing::TestWithParam<SVersionCase> {};

TEST_P(VersionAgainstChangelog, AgreeOrFailSayingWhy) {
    const SVersionCase& c = GetParam();
    CScratchDir scratch;
    WriteFile(scratch / "VERSION", std::string(c.pszVersion) + "\n");
    WriteFile(scratch / "CHANGELOG", kHeader + c.strChangelog);
    const SRun run = Check("check-version", scratch.Path());
    EXPECT_EQ(c.nStatus, run.nStatus) << run.strOutput;
    EXPECT_NE(std::string::npos, run.strOutput.find(c.pszSaying)) << run.strOutput;
}

const SVersionCase kVersionCases[] = {
    {"DevWithUnreleasedOnTop", "1.30.2-dev", Section("Unreleased") + Section("1.30.1 (2026-12-13)"), 0,
     "agree"},
    {"DevWithEmptyHistory", "0.1.0-dev", Section("Unreleased"), 0, "agree"},
    {"DevWithAReleaseOnTop", "1.30.2-dev", Section("1.30.1 (2026-12-13)"), 1,
     "top section of CHANGELOG must be \"Unreleased\"; it is \"1.30.1 (2026-12-13)\""},
    {"DevNotAboveTheLastRelease", "1.30.1-dev", Section("Unreleased") + Section("1.30.1 (2026-12-13)"), 1,
     "not older"},
    {"ReleaseWithItsDatedEntryOnTop", "1.30.2",
     Section("1.30.2 (2026-12-14)") + Section("1.30.1 (2026-12-13)"), 0, "agree"},
    {"ReleaseWithUnreleasedOnTop", "1.30.2", Section("Unreleased") + Section("1.30.1 (2026-12-13)"), 1,
     "may have no \"Unreleased\" section"},
    {"ReleaseWithAnOlderEntryOnTop", "1.30.2", Section("1.30.1 (2026-12-13)"), 1,
     "must be \"1.30.2 (<yyyy-mm-dd>)\""},
    {"ReleaseWithoutADate", "1.30.2", Section("1.30.2") + Section("1.30.1 (2026-12-13)"), 1,
     "headed neither"},
    {"ReleaseWithAnImpossibleDate", "1.30.2", Section("1.30.2 (2026-13-01)"), 1, "no valid date"},
    {"ReleasesOutOfOrder", "1.30.3-dev",
     Section("Unreleased") + Section("1.30.1 (2026-12-13)") + Section("1.30.2 (2026-12-14)"), 1,
     "not in order"},
    {"UnreleasedBelowTheTop", "1.30.3-dev",
     Section("Unreleased") + Section("1.30.2 (2026-12-14)") + Section("Unreleased"), 1, "only be the top"},
    {"VersionWithoutItsPatchNumber", "1.30", Section("Unreleased"), 1, "VERSION must hold one line"},
    {"VersionWithAnotherMark", "1.30.2-beta", Section("Unreleased"), 1, "VERSION must hold one line"},
    {"NoSectionAtAll", "1.30.2-dev", "just words\n", 1, "has no section"},
};
INSTANTIATE_TEST_SUITE_P(Cases, VersionAgainstChangelog, ::testing::ValuesIn(kVersionCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// A scratch repository: the release 1.0.0 (commit "released"), then a
// commit that moved on to 1.0.1-dev (HEAD), and a commit on a branch that
// HEAD does not hold ("aside").
class ReleasesAgainstHistory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        Git("init -q -b main");
        Commit("1.0.0", Section("1.0.0 (2026-01-02)"));
        m_strReleased = Head();
        Git("checkout -q -b aside");
        Commit("1.0.0", Section("1.0.0 (2026-01-02)") + "aside\n");
        m_strAside = Head();
        Git("checkout -q main");
        Commit("1.0.1-dev", Section("Unreleased") + Section("1.0.0 (2026-01-02)"));
        m_strHead = Head();
    }

    void Git(const std::string& strArgs) {
        const SRun run = RunBash("cd " + Quoted(m_scratch.Path()) +
                                 " && git -c user.name=test -c user.email=test@localhost " + strArgs);
        ASSERT_EQ(0, run.nStatus) << "git " << strArgs << ": " << run.strOutput;
    }
    void Commit(const std::string& strVersion, const std::string& strChangelog) {
        WriteFile(m_scratch / "VERSION", strVersion + "\n");
        WriteFile(m_scratch / "CHANGELOG", kHeader + strChangelog);
        Git("add VERSION CHANGELOG");
        Git("commit -q -m " + Quoted("version " + strVersion));
    }
    std::string Head() {
        const SRun run = RunBash("git -C " + Quoted(m_scratch.Path()) + " rev-parse HEAD");
        return run.strOutput.substr(0, 40);
    }
    static std::string Line(const std::string& strVersion, const std::string& strCommit) {
        return strVersion + " " + strCommit + " " + std::string(64, 'a') + "\n";
    }

    CScratchDir m_scratch;
    std::string m_strReleased, m_strAside, m_strHead;
};

TEST_F(ReleasesAgainstHistory, EachRecordIsARealCommitOfItsVersionInTheHistory) {
    struct SCase {
        const char* pszName;
        std::string strReleases;
        int nStatus;
        std::string strSaying;
    };
    const SCase cases[] = {
        {"the release commit", "# comment\n\n" + Line("1.0.0", m_strReleased), 0, "1 release(s)"},
        {"an unknown commit", Line("1.0.0", std::string(40, 'b')), 1, "is not in this repository"},
        {"a commit of another version", Line("1.0.0", m_strHead), 1, "builds version 1.0.1-dev, not 1.0.0"},
        {"a commit off the history", Line("1.0.0", m_strAside), 1, "not in the history of HEAD"},
        {"a short commit", Line("1.0.0", m_strReleased.substr(0, 7)), 1, "is not \"<version>"},
        {"a development version", Line("1.0.1-dev", m_strHead), 1, "is not \"<version>"},
        {"a version without a section", Line("0.9.0", m_strReleased), 1,
         "CHANGELOG has no section for 0.9.0"},
        {"a version twice", Line("1.0.0", m_strReleased) + Line("1.0.0", m_strReleased), 1, "twice"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteFile(m_scratch / "RELEASES", c.strReleases);
        const SRun run = Check("check-releases", m_scratch.Path());
        EXPECT_EQ(c.nStatus, run.nStatus) << run.strOutput;
        EXPECT_NE(std::string::npos, run.strOutput.find(c.strSaying)) << run.strOutput;
    }
}

TEST_F(ReleasesAgainstHistory, ATreeStillOnARecordedReleaseFails) {
    // The commit after the release records it but leaves VERSION as it was.
    WriteFile(m_scratch / "VERSION", "1.0.0\n");
    WriteFile(m_scratch / "CHANGELOG", kHeader + Section("1.0.0 (2026-01-02)"));
    WriteFile(m_scratch / "RELEASES", Line("1.0.0", m_strReleased));
    const SRun run = Check("check-releases", m_scratch.Path());
    EXPECT_EQ(1, run.nStatus) << run.strOutput;
    EXPECT_NE(std::string::npos, run.strOutput.find("VERSION still says 1.0.0")) << run.strOutput;
}

TEST_F(ReleasesAgainstHistory, AShallowCloneFailsAndASourceArchiveIsReportedUnchecked) {
    WriteFile(m_scratch / "RELEASES", Line("1.0.0", m_strReleased));
    Git("add RELEASES");
    Git("commit -q -m releases");
    CScratchDir other;
    const std::string strShallow = other / "shallow";
    ASSERT_EQ(0, RunBash("git clone -q --depth 1 " + Quoted("file://" + m_scratch.Path()) + " " +
                         Quoted(strShallow))
                     .nStatus);
    SRun run = Check("check-releases", strShallow);
    EXPECT_EQ(1, run.nStatus) << run.strOutput;
    EXPECT_NE(std::string::npos, run.strOutput.find("shallow clone")) << run.strOutput;

    // The same files without .git, as a source archive has them.
    const std::string strArchive = other / "archive";
    ASSERT_EQ(0, RunBash("mkdir " + Quoted(strArchive) + " && git -C " + Quoted(m_scratch.Path()) +
                         " archive HEAD | tar -x -C " + Quoted(strArchive))
                     .nStatus);
    run = Check("check-releases", strArchive);
    EXPECT_EQ(kSkipped, run.nStatus) << run.strOutput;
    EXPECT_NE(std::string::npos, run.strOutput.find("no git checkout")) << run.strOutput;
    // Its lines are still checked.
    WriteFile(strArchive + "/RELEASES", "1.0.0 " + m_strReleased + "\n");
    run = Check("check-releases", strArchive);
    EXPECT_EQ(1, run.nStatus) << run.strOutput;
}

TEST_F(ReleasesAgainstHistory, ReleaseRefusesATreeThatBreaksTheRulesBeforeItBuilds) {
    ASSERT_EQ(0, RunBash("mkdir -p " + Quoted(m_scratch / "tools") + " && cp " +
                         Quoted(scripttest::SourceDir() + "/tools/release.py") + " " +
                         Quoted(scripttest::SourceDir() + "/tools/guide_html.py") + " " + Quoted(Script()) +
                         " " + Quoted(m_scratch / "tools/"))
                     .nStatus);
    struct SCase {
        const char* pszName;
        const char* pszVersion;
        std::string strChangelog;
        std::string strReleases;
        std::string strSaying;
    };
    const SCase cases[] = {
        {"a development version under a release entry", "1.0.1-dev", Section("1.0.0 (2026-01-02)"), "",
         "must be \"Unreleased\""},
        {"a recorded release from another commit", "1.0.0", Section("1.0.0 (2026-01-02)"),
         Line("1.0.0", m_strReleased), "a second executable of that version"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteFile(m_scratch / "VERSION", std::string(c.pszVersion) + "\n");
        WriteFile(m_scratch / "CHANGELOG", kHeader + c.strChangelog);
        WriteFile(m_scratch / "RELEASES", c.strReleases);
        Git("add -A");
        Git("commit -q -m " + Quoted(c.pszName));
        const SRun run = RunBash("cd " + Quoted(m_scratch.Path()) + " && python3 tools/release.py --work " +
                                 Quoted(m_scratch / "work") + " --out " + Quoted(m_scratch / "out"));
        EXPECT_EQ(1, run.nStatus) << run.strOutput;
        EXPECT_NE(std::string::npos, run.strOutput.find(c.strSaying)) << run.strOutput;
        EXPECT_EQ(std::string::npos, run.strOutput.find("building the product")) << run.strOutput;
    }
}

// The project's own VERSION, CHANGELOG and RELEASES. In a git checkout (CI
// clones the repository) every commit of RELEASES is checked; a source
// archive without .git cannot show them, which is reported as skipped.
TEST(ProjectReleases, VersionAgreesWithChangelog) {
    const SRun run = Check("check-version", scripttest::SourceDir());
    EXPECT_EQ(0, run.nStatus) << run.strOutput;
}

TEST(ProjectReleases, EveryRecordedCommitExistsWithItsVersion) {
    const SRun run = Check("check-releases", scripttest::SourceDir());
    if (run.nStatus == kSkipped) GTEST_SKIP() << run.strOutput;
    EXPECT_EQ(0, run.nStatus) << run.strOutput;
}

}  // namespace

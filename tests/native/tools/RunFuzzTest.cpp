// Folding what the fuzz runs found into the committed corpus
// (tools/run-fuzz.sh --merge), with a fake fuzz target in place of
// libFuzzer's merge: the committed corpus is either replaced by the seeds
// and the merged set, byte for byte, or, when the merge or the copy fails,
// left exactly as it was.
#include <map>
#include <string>

#include "tests/native/tools/ScriptHarness.h"

namespace {

using scripttest::CScratchDir;
using scripttest::Quoted;
using scripttest::ReadFile;
using scripttest::RunBash;
using scripttest::SRun;

// -set_cover_merge=1 -use_counters=0 OUT INPUT...: copies the inputs named
// in FAKE_KEEP into OUT, and every seed under its SHA-1 as libFuzzer keeps
// it; FAKE_MERGE=fail fails, =dangling or =directory adds an entry that
// cannot be copied as a file.
const char kFakeTarget[] = R"sh(#!/usr/bin/env bash
out=$3
shift 3
[ "${FAKE_MERGE:-}" = fail ] && { echo "fake merge fails"; exit 1; }
for dir in "$@"; do
  for f in "$dir"/*; do
    [ -f "$f" ] || continue
    name=${f##*/}
    case "$name" in
      seed-*) cp "$f" "$out/$(sha1sum "$f" | cut -d' ' -f1)" ;;
      *) case " ${FAKE_KEEP:-} " in *" $name "*) cp "$f" "$out/$name" ;; esac ;;
    esac
  done
done
case "${FAKE_MERGE:-}" in
  dangling) ln -s "$out/gone" "$out/9999" ;;
  directory) mkdir "$out/8888" ;;
esac
exit 0
)sh";

/// File name to content.
using Files = std::map<std::string, std::string>;

class RunFuzzTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        ASSERT_EQ(0, RunBash("mkdir -p " + Quoted(m_scratch / "tools") + " && cp " +
                             Quoted(scripttest::SourceDir() + "/tools/run-fuzz.sh") + " " +
                             Quoted(m_scratch / "tools/"))
                         .nStatus);
        scripttest::WriteFile(m_scratch / "build/fuzz/fuzz/fuzz_t", kFakeTarget, true);
        for (const auto& file : kFound)
            scripttest::WriteFile(m_scratch / ("build/fuzz/corpus/t/" + file.first), file.second);
    }

    SRun Merge(const std::string& strSettings) {
        return RunBash(strSettings + " " + Quoted(m_scratch / "tools/run-fuzz.sh") + " --merge t");
    }

    /// The committed corpus now.
    Files Committed() {
        Files files;
        const SRun list = RunBash("cd " + Quoted(m_scratch / "fuzz/corpus/t") + " && ls -A");
        size_t nStart = 0;
        for (size_t nEnd; (nEnd = list.strOutput.find('\n', nStart)) != std::string::npos;
             nStart = nEnd + 1) {
            const std::string strName = list.strOutput.substr(nStart, nEnd - nStart);
            files[strName] = ReadFile(m_scratch / ("fuzz/corpus/t/" + strName));
        }
        return files;
    }

    const Files kCommitted = {
        {"seed-rule", "a hand-written input"}, {"1111", "old one"}, {"2222", "old two"}};
    const Files kFound = {{"3333", "found by a run"}};
    CScratchDir m_scratch;
};

TEST_F(RunFuzzTest, TheCommittedCorpusIsReplacedWholeOrNotAtAll) {
    const Files kUnchanged = kCommitted;
    // case, fake target's settings, exit code zero, committed corpus afterwards
    const struct {
        const char* pszCase;
        const char* pszSettings;
        bool bSucceeds;
        Files expected;
    } cases[] = {
        {"merge keeps an old and a found input",
         "FAKE_KEEP='2222 3333'",
         true,
         {{"seed-rule", "a hand-written input"}, {"2222", "old two"}, {"3333", "found by a run"}}},
        {"the seeds cover everything", "FAKE_KEEP=''", true, {{"seed-rule", "a hand-written input"}}},
        {"merge fails", "FAKE_MERGE=fail FAKE_KEEP='2222'", false, kUnchanged},
        {"copy fails on a dangling link", "FAKE_MERGE=dangling FAKE_KEEP='2222 3333'", false, kUnchanged},
        {"copy fails on a directory", "FAKE_MERGE=directory FAKE_KEEP='3333'", false, kUnchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ASSERT_EQ(0, RunBash("rm -rf " + Quoted(m_scratch / "fuzz/corpus/t") + " " +
                             Quoted(m_scratch / "build/fuzz/merged") + " " +
                             Quoted(m_scratch / "build/fuzz/staged"))
                         .nStatus);
        for (const auto& file : kCommitted)
            scripttest::WriteFile(m_scratch / ("fuzz/corpus/t/" + file.first), file.second);
        const SRun run = Merge(c.pszSettings);
        EXPECT_EQ(c.bSucceeds, run.nStatus == 0) << run.strOutput;
        EXPECT_EQ(c.expected, Committed()) << run.strOutput;
        if (!c.bSucceeds) {
            EXPECT_NE(std::string::npos, run.strOutput.find("t: "))
                << "the target is named: " << run.strOutput;
        }
    }
}

}  // namespace

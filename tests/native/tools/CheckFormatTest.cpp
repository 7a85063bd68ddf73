// The format check of make test (tools/check-format.py) over a scratch git
// tree with the project's .clang-format: it names every source that
// clang-format would change, and only those, and passes once they are
// formatted. The fuzz corpus and ignored files are not sources.
#include <string>

#include "tests/native/tools/ScriptHarness.h"

namespace {

using scripttest::CScratchDir;
using scripttest::Quoted;
using scripttest::RunBash;
using scripttest::SRun;

const char kFormatted[] = "int Add(int a, int b) { return a + b; }\n";
const char kUnformatted[] = "int  Add( int a,int b ){return a+b;}\n";

class CheckFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        ASSERT_EQ(0, RunBash("cd " + Quoted(m_scratch.Path()) + " && git init -q . && cp " +
                             Quoted(scripttest::SourceDir() + "/.clang-format") + " .")
                         .nStatus);
        scripttest::WriteFile(m_scratch / ".gitignore", "build/\n");
        scripttest::WriteFile(m_scratch / "a/Good.cpp", kFormatted);
        scripttest::WriteFile(m_scratch / "a/Good.h", std::string("#pragma once\n\n") + kFormatted);
        scripttest::WriteFile(m_scratch / "fuzz/corpus/seed.c", kUnformatted);
        scripttest::WriteFile(m_scratch / "build/generated/Made.h", kUnformatted);
        scripttest::WriteFile(m_scratch / "notes.txt", kUnformatted);
    }

    SRun Check() {
        return RunBash("python3 " + Quoted(scripttest::SourceDir() + "/tools/check-format.py") + " " +
                       Quoted(m_scratch.Path()));
    }

    CScratchDir m_scratch;
};

TEST_F(CheckFormatTest, NamesEachSourceThatClangFormatWouldChangeAndPassesOnceFormatted) {
    const SRun clean = Check();
    EXPECT_EQ(0, clean.nStatus) << clean.strOutput;

    scripttest::WriteFile(m_scratch / "a/Bad.cpp", kUnformatted);
    scripttest::WriteFile(m_scratch / "b/Bad.c", kUnformatted);
    // Past the 110 columns of .clang-format, and nothing else to change.
    scripttest::WriteFile(m_scratch / "b/Long.h",
                          "int f(int aaaaaaaaaa, int bbbbbbbbbb, int cccccccccc, int dddddddddd, "
                          "int eeeeeeeeee, int ffffffffff, int gggggggggg);\n");
    const SRun dirty = Check();
    EXPECT_EQ(1, dirty.nStatus) << dirty.strOutput;
    for (const char* pszName : {"a/Bad.cpp: line 1", "b/Bad.c: line 1", "b/Long.h: line 1"})
        EXPECT_NE(std::string::npos, dirty.strOutput.find(pszName)) << pszName << "\n" << dirty.strOutput;
    for (const char* pszName : {"Good", "seed.c", "Made.h", "notes.txt"})
        EXPECT_EQ(std::string::npos, dirty.strOutput.find(pszName)) << pszName << "\n" << dirty.strOutput;

    ASSERT_EQ(0,
              RunBash("cd " + Quoted(m_scratch.Path()) + " && clang-format-14 -i a/Bad.cpp b/Bad.c b/Long.h")
                  .nStatus);
    const SRun fixed = Check();
    EXPECT_EQ(0, fixed.nStatus) << fixed.strOutput;
}

}  // namespace

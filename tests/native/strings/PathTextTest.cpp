#include <gtest/gtest.h>

#include <random>

#include "strings/AnsiText.h"
#include "strings/PathText.h"
#include "tests/support/FakeCodePage.h"

namespace {

struct SSplitCase {
    std::string strPath;
    SPathParts expected;
};

void ExpectSplits(const std::vector<SSplitCase>& cases) {
    for (const SSplitCase& c : cases) {
        SCOPED_TRACE(c.strPath);
        const SPathParts parts = SplitPath(c.strPath.c_str());
        EXPECT_EQ(c.expected.strDrive, parts.strDrive);
        EXPECT_EQ(c.expected.strDirectory, parts.strDirectory);
        EXPECT_EQ(c.expected.strBase, parts.strBase);
        EXPECT_EQ(c.expected.strExtension, parts.strExtension);
    }
}

class PathTextTest : public ::testing::Test {
protected:
    void TearDown() override { SetAnsiCodePage(nullptr); }
};

}  // namespace

TEST_F(PathTextTest, SplitsDriveDirectoryBaseAndExtension) {
    ExpectSplits({
        {"C:\\WINDOWS\\system32\\drivers\\S5AS511.sys",
         {"C:", "\\WINDOWS\\system32\\drivers\\", "S5AS511", ".sys"}},
        {"c:S5AS511.sys", {"c:", "", "S5AS511", ".sys"}},
        {"C:", {"C:", "", "", ""}},
        {"\\\\server\\share\\a.b.exe", {"", "\\\\server\\share\\", "a.b", ".exe"}},
        {"/usr/s5/run", {"", "/usr/s5/", "run", ""}},
        {"C:\\dir.d\\noext", {"C:", "\\dir.d\\", "noext", ""}},
        {"C:\\S5\\", {"C:", "\\S5\\", "", ""}},
        {".hidden", {"", "", "", ".hidden"}},
        {"name.", {"", "", "name", "."}},
        {"", {"", "", "", ""}},
    });
}

TEST_F(PathTextTest, OnlyALetterAndAColonAtTheStartAreADrive) {
    ExpectSplits({
        {"1:STEP5V7.EXE", {"", "", "1:STEP5V7", ".EXE"}},
        {"::x", {"", "", "::x", ""}},
        {"ab:c.exe", {"", "", "ab:c", ".exe"}},
        {"C:\\a:b\\c", {"C:", "\\a:b\\", "c", ""}},
        {"\xC4:\\x.sys", {"", "\xC4:\\", "x", ".sys"}},  // a letter of the code page, not ASCII
    });
}

TEST_F(PathTextTest, TakesDoubleByteCharactersWhole) {
    CFakeDoubleByteCodePage codePage;
    SetAnsiCodePage(&codePage);
    ExpectSplits({
        // 0x83 0x5C is one character whose trail byte looks like a backslash.
        {"C:\\\x83\\\\STEP5V7.EXE", {"C:", "\\\x83\\\\", "STEP5V7", ".EXE"}},
        {"C:\\\x83\\STEP5V7.EXE", {"C:", "\\", "\x83\\STEP5V7", ".EXE"}},
        // ... a dot, and a colon after a lead byte at the start.
        {"\x83.exe", {"", "", "\x83.exe", ""}},
        {"\x83:x", {"", "", "\x83:x", ""}},
        // A lone lead byte at the end stands alone.
        {"C:\\a\\\x83", {"C:", "\\a\\", "\x83", ""}},
    });
    EXPECT_TRUE(EndsInSeparator("C:\\dir\\"));
    EXPECT_FALSE(EndsInSeparator("C:\\dir\x83\\"));
    EXPECT_FALSE(EndsInSeparator(""));
}

TEST_F(PathTextTest, PartsPutTogetherGiveThePathBack) {
    // Arbitrary bytes from a small alphabet rich in separators, dots,
    // colons and lead bytes, in both kinds of code page.
    const char kAlphabet[] = {'C', 'x', ':', '\\', '/', '.', '\x83', '\x5C', '\xE0', '\x2E', '\xFC'};
    CFakeDoubleByteCodePage doubleByte;
    std::mt19937 random(5);
    for (const IAnsiCodePage* pCodePage :
         {static_cast<const IAnsiCodePage*>(nullptr), static_cast<const IAnsiCodePage*>(&doubleByte)}) {
        SetAnsiCodePage(pCodePage);
        for (int i = 0; i < 5000; ++i) {
            std::string strPath(random() % 9, ' ');
            for (char& ch : strPath) ch = kAlphabet[random() % sizeof kAlphabet];
            const SPathParts parts = SplitPath(strPath.c_str());
            ASSERT_EQ(strPath, parts.strDrive + parts.strDirectory + parts.strBase + parts.strExtension);
            // No character of the file name is a separator (a trail byte may look like one).
            const std::string strName = parts.strBase + parts.strExtension;
            for (const char* p = strName.c_str(); *p != '\0'; p = NextAnsiChar(p))
                ASSERT_TRUE(*p != '\\' && *p != '/') << strPath;
            ASSERT_TRUE(parts.strExtension.empty() || parts.strExtension[0] == '.') << strPath;
        }
    }
}

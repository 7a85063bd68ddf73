/*
 * Tests how the driver, backup and spare paths are built from the system directory, and how
 * ReplaceExtension swaps a path's extension inside a 260-byte buffer. Each test installs a fake
 * file system as the seam, and TearDown removes it and any fake code page and clears process
 * state, so no test sees another's paths. The double-byte cases check that a trail byte equal to a
 * backslash is never taken for a separator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "driverfile/DriverFile.h"
#include "tests/support/FakeCodePage.h"
#include "tests/support/FakeDriverFileSystem.h"
#include "tests/support/ProcessState.h"

namespace {

// Only BuildDriverPaths writes the paths and only SetPortAssignment the port
// assignments; everyone else reads them and cannot write them.
template <typename T>
constexpr bool kReadOnly = std::is_const_v<std::remove_reference_t<T>>;
// decltype of a plain variable gives its declared type, so a const object or a reference to const
// passes once the reference is stripped.
static_assert(kReadOnly<decltype(g_strDriverPath)> && kReadOnly<decltype(g_strBackupPath)> &&
              kReadOnly<decltype(g_strSparePath)>);
// Here decltype sees an expression and gives a reference type, which is why the reference is
// stripped before testing for const.
static_assert(kReadOnly<decltype(g_strPortAssignment[0])>);

class DriverPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        SetDriverFileSystem(&m_fs);
    }
    void TearDown() override {
        SetDriverFileSystem(nullptr);
        SetAnsiCodePage(nullptr);
        ResetProcessState();
    }
    CFakeDriverFileSystem m_fs;
};

TEST_F(DriverPathsTest, PathsLieInTheDriverDirectory) {
    // system directory, driver path, backup path, spare path
    const struct {
        const char* pszSystem;
        const char* pszDriver;
        const char* pszBackup;
        const char* pszSpare;
    } cases[] = {
        {"C:\\WINDOWS\\system32", "C:\\WINDOWS\\system32\\drivers\\S5AS511.sys",
         "C:\\WINDOWS\\system32\\drivers\\S5AS511.bak", "C:\\WINDOWS\\system32\\drivers\\S5AS511.org"},
        {"D:\\WINNT.OLD\\System32", "D:\\WINNT.OLD\\System32\\drivers\\S5AS511.sys",
         "D:\\WINNT.OLD\\System32\\drivers\\S5AS511.bak", "D:\\WINNT.OLD\\System32\\drivers\\S5AS511.org"},
        {"\\\\server\\c$\\windows\\system32", "\\\\server\\c$\\windows\\system32\\drivers\\S5AS511.sys",
         "\\\\server\\c$\\windows\\system32\\drivers\\S5AS511.bak",
         "\\\\server\\c$\\windows\\system32\\drivers\\S5AS511.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszSystem);
        // Cleared for each case so paths built by an earlier case cannot pass for this one's
        // result.
        ResetProcessState();
        m_fs.SetSystemDirectory(c.pszSystem);
        ASSERT_TRUE(BuildDriverPaths());
        EXPECT_EQ(c.pszDriver, g_strDriverPath);
        EXPECT_EQ(c.pszBackup, g_strBackupPath);
        EXPECT_EQ(c.pszSpare, g_strSparePath);
    }
}

// If the trail byte were read as a separator the directory would be split inside a character; the
// expected paths keep both bytes in place.
TEST_F(DriverPathsTest, DoubleByteSystemDirectory) {
    CFakeDoubleByteCodePage codePage;
    SetAnsiCodePage(&codePage);
    // 0x83 0x5C is one character whose trail byte looks like a backslash.
    m_fs.SetSystemDirectory("C:\\\x83\x5C.x\\system32");
    ASSERT_TRUE(BuildDriverPaths());
    EXPECT_EQ("C:\\\x83\x5C.x\\system32\\drivers\\S5AS511.sys", g_strDriverPath);
    EXPECT_EQ("C:\\\x83\x5C.x\\system32\\drivers\\S5AS511.bak", g_strBackupPath);
}

// 20 is the length of "\drivers\S5AS511.sys": "C:\" plus 236 letters is 239 characters, plus 20
// gives exactly 259, while 237 letters give 260 and are refused.
TEST_F(DriverPathsTest, NoPathsWithoutFittingSystemDirectory) {
    // The driver path is the system directory plus 20 characters and must
    // stay within 259.
    // case, system directory, paths built
    const struct {
        const char* pszCase;
        std::string strSystem;
        bool bBuilt;
    } cases[] = {
        {"longest that fits", "C:\\" + std::string(236, 'a'), true},
        {"one character more", "C:\\" + std::string(237, 'a'), false},
        {"far too long", "C:\\" + std::string(4000, 'a'), false},
        {"directory unknown", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ResetProcessState();
        m_fs.SetSystemDirectory(c.strSystem);
        EXPECT_EQ(c.bBuilt, BuildDriverPaths());
        // The backup path has the same length as the driver path because only a three-letter
        // extension changes.
        if (c.bBuilt) {
            EXPECT_EQ(259u, g_strDriverPath.size());
            EXPECT_EQ(259u, g_strBackupPath.size());
        } else {
            // On refusal all three paths stay empty rather than partly built.
            EXPECT_TRUE(g_strDriverPath.empty());
            EXPECT_TRUE(g_strBackupPath.empty());
            EXPECT_TRUE(g_strSparePath.empty());
        }
    }
}

TEST_F(DriverPathsTest, FailingSystemDirectoryLeavesPathsEmpty) {
    // The system directory query itself fails, which must be treated like an unknown directory.
    m_fs.FailOn(EFakeFileOp::SystemDirectory);
    EXPECT_FALSE(BuildDriverPaths());
    EXPECT_TRUE(g_strDriverPath.empty());
    EXPECT_TRUE(g_strBackupPath.empty());
    EXPECT_TRUE(g_strSparePath.empty());
}

// A 260-byte path buffer with guard bytes behind it.
struct SPathBuffer {
    char szPath[260];
    char guard[8];
};

/// The path after ReplaceExtension; whether it reports a replacement goes to
/// bReplaced (a replacement is expected when it is not asked for).
std::string Replaced(const std::string& strPath, const char* pszExtension, bool* pbReplaced = nullptr) {
    SPathBuffer buffer;
    // 0x7E fills the buffer so any write past the 260 bytes shows up in the guard check below.
    std::memset(&buffer, 0x7E, sizeof buffer);
    std::memcpy(buffer.szPath, strPath.c_str(), strPath.size() + 1);
    const bool bReplaced = ReplaceExtension(buffer.szPath, pszExtension);
    if (pbReplaced != nullptr) {
        *pbReplaced = bReplaced;
    } else {
        // Without a pointer to report to, the caller expects a replacement and a failure is
        // counted here.
        EXPECT_TRUE(bReplaced);
    }
    for (char ch : buffer.guard) EXPECT_EQ(0x7E, ch);
    return buffer.szPath;
}

// The extension is the part from the last dot after the last separator: a dot in a directory name
// is ignored, only ".gz" of ".tar.gz" is replaced, a leading dot counts, a missing dot is added,
// and an empty extension removes the dot as well.
TEST_F(DriverPathsTest, ReplaceExtension) {
    // path, extension, result
    const struct {
        const char* pszPath;
        const char* pszExtension;
        const char* pszResult;
    } cases[] = {
        {"C:\\dir\\file.sys", "bak", "C:\\dir\\file.bak"},
        {"C:\\dir\\file.sys", ".bak", "C:\\dir\\file.bak"},
        {"C:\\dir\\file", "bak", "C:\\dir\\file.bak"},
        {"C:\\dir.d\\file", "bak", "C:\\dir.d\\file.bak"},
        {"C:\\dir\\file.tar.gz", "bak", "C:\\dir\\file.tar.bak"},
        {"C:/dir/file.sys", "bak", "C:/dir/file.bak"},
        {"C:file.sys", "bak", "C:file.bak"},
        {"file.sys", "bak", "file.bak"},
        {"\\\\server\\share\\file.sys", "bak", "\\\\server\\share\\file.bak"},
        {"C:\\dir\\.sys", "bak", "C:\\dir\\.bak"},
        {"C:\\dir\\file.sys", "", "C:\\dir\\file"},
        {"C:\\dir\\file.", "bak", "C:\\dir\\file.bak"},
        {"", "bak", ".bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszPath) + " + " + c.pszExtension);
        EXPECT_EQ(c.pszResult, Replaced(c.pszPath, c.pszExtension));
    }
}

TEST_F(DriverPathsTest, ReplaceExtensionTakesDoubleByteCharactersWhole) {
    CFakeDoubleByteCodePage codePage;
    SetAnsiCodePage(&codePage);
    // The trail byte 0x5C of 0x83 0x5C is no separator: the dot before it
    // starts the extension, so all of ".b\x83\x5Cc" is replaced.
    EXPECT_EQ("C:\\dir\\a.bak", Replaced("C:\\dir\\a.b\x83\x5C"
                                         "c",
                                         "bak"));
    // The double-byte character here lies in the directory, and it must come through unchanged
    // while ".sys" is replaced.
    EXPECT_EQ("C:\\\x83\x5C\\file.bak", Replaced("C:\\\x83\x5C\\file.sys", "bak"));
}

// "C:\" plus 252 letters plus ".s" is 257 characters and becomes 259 with "sys"; one letter more
// gives 260. The base name and directory limits of 255 are refused at 256 even though those
// results, 258 characters at most, would fit in the buffer.
TEST_F(DriverPathsTest, ReplaceExtensionLeavesPathThatWouldNotFit) {
    // case, path, extension, replaced
    const struct {
        const char* pszCase;
        std::string strPath;
        std::string strExtension;
        bool bReplaced;
    } cases[] = {
        {"result of 259 characters", "C:\\" + std::string(252, 'a') + ".s", "sys", true},
        {"result of 260 characters", "C:\\" + std::string(253, 'a') + ".s", "sys", false},
        {"long extension", "C:\\dir\\file.sys", std::string(300, 'x'), false},
        {"base name of 255 characters", "\\" + std::string(255, 'a'), "b", true},
        {"base name of 256 characters", "\\" + std::string(256, 'a'), "b", false},
        {"directory of 255 characters", "\\" + std::string(253, 'd') + "\\", "b", true},
        {"directory of 256 characters", "\\" + std::string(254, 'd') + "\\", "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Starting from the opposite answer shows whether Replaced really wrote the flag.
        bool bReplaced = !c.bReplaced;
        const std::string strResult = Replaced(c.strPath, c.strExtension.c_str(), &bReplaced);
        EXPECT_EQ(c.bReplaced, bReplaced);
        // A refused replacement must leave the path exactly as it was, and a granted one must
        // change it.
        EXPECT_EQ(c.bReplaced, strResult != c.strPath);
        EXPECT_LE(strResult.size(), 259u);
    }
}

}  // namespace

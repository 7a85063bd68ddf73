// A driver directory in the fake file system, with the paths built, the
// image checksum function offered under the system's names (this build has
// no system libraries of its own), and every seam put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SystemLibraries.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "strings/AnsiText.h"
#include "tests/support/DriverImage.h"
#include "tests/support/FakeChecksumLibrary.h"
#include "tests/support/FakeDriverFileSystem.h"
#include "tests/support/ProcessState.h"

class CDriverFileFixture : public ::testing::Test {
protected:
    static constexpr const char* kDriverDirectory = "C:\\WINDOWS\\system32\\drivers\\";

    void SetUp() override {
        ResetProcessState();
        SetDriverFileSystem(&m_fs);
        SetSystemLibraries(&m_checksum);
        ASSERT_TRUE(BuildDriverPaths());
        m_strDriver = g_strDriverPath;
        m_strBackup = g_strBackupPath;
        m_strSpare = g_strSparePath;
    }

    void TearDown() override {
        SetDriverFileSystem(nullptr);
        SetSystemLibraries(nullptr);
        SetAnsiCodePage(nullptr);
        ResetProcessState();
    }

    /// The files as they are now, to compare with later.
    std::map<std::string, SFakeFile> Snapshot() const { return m_fs.Files(); }

    /// Paths of files that none of the three driver paths names.
    std::vector<std::string> StrayFiles() const {
        std::vector<std::string> stray;
        for (const std::string& strPath : m_fs.FilePaths()) {
            if (strPath != m_strDriver && strPath != m_strBackup && strPath != m_strSpare)
                stray.push_back(strPath);
        }
        return stray;
    }

    void SetAssignments(const char* a, const char* b, const char* c, const char* d) {
        SetPortAssignment(0, a);
        SetPortAssignment(1, b);
        SetPortAssignment(2, c);
        SetPortAssignment(3, d);
    }

    CFakeDriverFileSystem m_fs;
    CFakeChecksumLibrary m_checksum;
    std::string m_strDriver, m_strBackup, m_strSpare;
};

// Running the project's shell scripts from a test: a scratch directory that
// goes with the test, files written into it (fake programs among them), and
// a bash command run there with its exit code and everything it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace scripttest {

/// The project's tree, where the scripts under test lie.
inline std::string SourceDir() {
    const char* psz = std::getenv("LINTRA_SOURCE_DIR");
    return psz != nullptr ? psz : ".";
}

/// A word for bash, quoted so that it stays one word whatever it holds.
inline std::string Quoted(const std::string& str) {
    std::string strQuoted = "'";
    for (char ch : str) strQuoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return strQuoted + "'";
}

/// What a command did.
struct SRun {
    int nStatus = -1;       ///< its exit code; -1 when it did not end normally
    std::string strOutput;  ///< standard output and standard error, interleaved
};

/// Runs a bash command line and collects its output and exit code.
inline SRun RunBash(const std::string& strCommand) {
    SRun run;
    const std::string strLine = "bash -c " + Quoted(strCommand) + " 2>&1";
    FILE* pPipe = popen(strLine.c_str(), "r");
    if (pPipe == nullptr) {
        run.strOutput = "popen failed for: " + strCommand;
        return run;
    }
    char buffer[4096];
    size_t cb = 0;
    while ((cb = std::fread(buffer, 1, sizeof(buffer), pPipe)) > 0) run.strOutput.append(buffer, cb);
    const int nWait = pclose(pPipe);
    if (nWait != -1 && WIFEXITED(nWait)) run.nStatus = WEXITSTATUS(nWait);
    return run;
}

/// A scratch directory below the system's temporary directory, removed with
/// everything in it when the object goes.
class CScratchDir {
public:
    CScratchDir() {
        const char* pszTemp = std::getenv("TMPDIR");
        std::string strTemplate =
            std::string(pszTemp != nullptr && *pszTemp ? pszTemp : "/tmp") + "/lintra-tools-test.XXXXXX";
        std::vector<char> name(strTemplate.begin(), strTemplate.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) m_strPath = name.data();
        EXPECT_FALSE(m_strPath.empty()) << "mkdtemp " << strTemplate;
    }
    ~CScratchDir() {
        if (!m_strPath.empty()) RunBash("rm -rf " + Quoted(m_strPath));
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    /// The path of something inside it.
    std::string operator/(const std::string& strName) const { return m_strPath + "/" + strName; }

private:
    std::string m_strPath;
};

/// Writes a file, making its directories; executable when bExecutable.
inline void WriteFile(const std::string& strPath, const std::string& strContent, bool bExecutable = false) {
    ASSERT_EQ(0, RunBash("mkdir -p \"$(dirname " + Quoted(strPath) + ")\"").nStatus) << strPath;
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file << strContent;
    file.close();
    ASSERT_TRUE(file.good()) << "writing " << strPath;
    if (bExecutable) {
        ASSERT_EQ(0, chmod(strPath.c_str(), 0755)) << "chmod " << strPath;
    }
}

/// The content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream stream;
    stream << file.rdbuf();
    return stream.str();
}

inline bool Exists(const std::string& strPath) {
    struct stat info;
    return lstat(strPath.c_str(), &info) == 0;
}

}  // namespace scripttest

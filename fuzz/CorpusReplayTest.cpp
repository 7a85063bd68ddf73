// Replays the committed corpus of every fuzz target: each file is one test,
// run through the target's check, which must find every property holding.
// A memory error stops the program under the sanitizers, which fails it too.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"

std::string CheckDriverImage(const uint8_t* pData, size_t cbData);
std::string CheckRegistryPorts(const uint8_t* pData, size_t cbData);
std::string CheckAnsiPaths(const uint8_t* pData, size_t cbData);
std::string CheckStep5Names(const uint8_t* pData, size_t cbData);

namespace {

struct SFuzzTarget {
    const char* pszName;  ///< also the name of its corpus directory
    FuzzCheck check;
};

const SFuzzTarget kTargets[] = {
    {"driver_image", &CheckDriverImage},
    {"registry_ports", &CheckRegistryPorts},
    {"ansi_paths", &CheckAnsiPaths},
    {"step5_names", &CheckStep5Names},
};

struct SCorpusFile {
    const SFuzzTarget* pTarget;
    std::string strName;
};

std::string CorpusDirectory(const SFuzzTarget& target) {
    return std::string(LINTRA_FUZZ_CORPUS) + "/" + target.pszName;
}

std::vector<std::string> FileNames(const std::string& strDirectory) {
    std::vector<std::string> names;
    if (DIR* pDir = opendir(strDirectory.c_str())) {
        while (const dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.') names.push_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<SCorpusFile> AllCorpusFiles() {
    std::vector<SCorpusFile> files;
    for (const SFuzzTarget& target : kTargets) {
        for (const std::string& strName : FileNames(CorpusDirectory(target)))
            files.push_back({&target, strName});
    }
    return files;
}

class CorpusReplay : public ::testing::TestWithParam<SCorpusFile> {};
// A missing corpus fails EveryTargetHasItsCorpus, by name.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusReplay);

TEST_P(CorpusReplay, HoldsEveryProperty) {
    const SCorpusFile& file = GetParam();
    std::ifstream stream(CorpusDirectory(*file.pTarget) + "/" + file.strName, std::ios::binary);
    ASSERT_TRUE(stream) << file.strName;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const uint8_t* pData = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ("", file.pTarget->check(pData, bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplay, ::testing::ValuesIn(AllCorpusFiles()),
                         [](const ::testing::TestParamInfo<SCorpusFile>& testInfo) {
                             std::string strName =
                                 std::string(testInfo.param.pTarget->pszName) + "_" + testInfo.param.strName;
                             for (char& ch : strName) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return strName;
                         });

// A target without its corpus would replay nothing and pass unseen.
TEST(CorpusReplayTest, EveryTargetHasItsCorpus) {
    for (const SFuzzTarget& target : kTargets) {
        EXPECT_FALSE(FileNames(CorpusDirectory(target)).empty()) << CorpusDirectory(target);
    }
}

}  // namespace

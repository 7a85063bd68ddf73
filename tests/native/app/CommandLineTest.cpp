// A start without arguments must be told from one with them without the
// shell's parser, and no argument may be missed: /report relies on it.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "app/CommandLine.h"

namespace {

TEST(CommandLineHasArguments, FindsWhatFollowsTheProgramsName) {
    const struct {
        const wchar_t* pszCommandLine;
        bool bArguments;
    } cases[] = {
        {L"", false},
        {L"LintraConfig.exe", false},
        {L"\"C:\\Program Files\\Lintra\\LintraConfig.exe\"", false},
        {L"\"C:\\Program Files\\Lintra\\LintraConfig.exe\"  \t ", false},
        {L"C:\\Lintra\\LintraConfig.exe ", false},
        // A blank inside the quotes belongs to the name.
        {L"\"C:\\Program Files\\LintraConfig.exe\" /report x.txt", true},
        {L"C:\\Lintra\\LintraConfig.exe /report", true},
        {L"C:\\Lintra\\LintraConfig.exe\t/report", true},
        // Text right after the closing quote still belongs to the name.
        {L"\"C:\\Lintra\\Lintra\"Config.exe", false},
        {L"\"C:\\Lintra\\Lintra\"Config.exe /report", true},
        // A name whose quote is never closed takes the whole line.
        {L"\"C:\\Lintra Config\\LintraConfig.exe /report", false},
        // An empty quoted argument is an argument.
        {L"LintraConfig.exe \"\"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bArguments, CommandLineHasArguments(c.pszCommandLine))
            << std::string(c.pszCommandLine, c.pszCommandLine + std::wcslen(c.pszCommandLine));
    }
}

}  // namespace

// The user guides in docs/guide/ list every message of the main dialog with
// its exact text in their language, so that they cannot drift from the
// product: the texts are read from the resource script, whose hidden
// controls with the ids 120 to 136 are the messages. A guide gives each as
// `<code>: "<text>"`; line breaks and indentation inside the quotes count as
// one blank, so the guide may wrap a text as the message box does.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

constexpr int kFirstStatusCode = 120;
constexpr int kLastStatusCode = 136;

std::string SourceDir() {
    const char* psz = std::getenv("LINTRA_SOURCE_DIR");
    return psz != nullptr ? psz : ".";
}

bool ReadText(const std::string& strPath, std::string& strText) {
    std::ifstream file(strPath, std::ios::binary);
    if (!file) return false;
    std::ostringstream stream;
    stream << file.rdbuf();
    strText = stream.str();
    return true;
}

// The resource script is in code page 1252, the guides in UTF-8.
std::string Cp1252ToUtf8(const std::string& str) {
    // 0x80 to 0x9F; 0 where the code page leaves a byte undefined.
    static const unsigned short kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string strOut;
    for (unsigned char c : str) {
        unsigned int u = c;
        if (c >= 0x80 && c < 0xA0) u = kHigh[c - 0x80] != 0 ? kHigh[c - 0x80] : 0xFFFD;
        if (u < 0x80) {
            strOut += static_cast<char>(u);
        } else if (u < 0x800) {
            strOut += static_cast<char>(0xC0 | (u >> 6));
            strOut += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            strOut += static_cast<char>(0xE0 | (u >> 12));
            strOut += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return strOut;
}

std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> arLines;
    std::istringstream stream(strText);
    std::string strLine;
    while (std::getline(stream, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        arLines.push_back(strLine);
    }
    return arLines;
}

/// The numbers of the ids that the resource header defines.
std::map<std::string, int> IdNumbers(const std::string& strHeader) {
    std::map<std::string, int> mapIds;
    for (const std::string& strLine : Lines(strHeader)) {
        std::istringstream stream(strLine);
        std::string strDefine, strName;
        int nValue = 0;
        if (stream >> strDefine >> strName >> nValue && strDefine == "#define") mapIds[strName] = nValue;
    }
    return mapIds;
}

/// The status texts of one dialog template of a resource script, by code:
/// each control statement whose text is followed by an id numbered 120 to
/// 136. The text is unescaped as the resource compiler does ("" and \n).
std::map<int, std::string> StatusTexts(const std::string& strScript, const std::map<std::string, int>& mapIds,
                                       const std::string& strDialog) {
    std::map<int, std::string> mapTexts;
    bool bInDialog = false;
    for (const std::string& strLine : Lines(strScript)) {
        if (strLine.compare(0, strDialog.size() + 1, strDialog + " ") == 0) {
            bInDialog = true;
            continue;
        }
        if (!bInDialog) continue;
        if (strLine == "END") break;
        const size_t nOpen = strLine.find('"');
        if (nOpen == std::string::npos) continue;
        std::string strText;
        size_t i = nOpen + 1;
        for (; i < strLine.size(); ++i) {
            if (strLine[i] == '"') {
                if (i + 1 < strLine.size() && strLine[i + 1] == '"') {
                    strText += '"';
                    ++i;
                    continue;
                }
                break;
            }
            if (strLine[i] == '\\' && i + 1 < strLine.size()) {
                const char cNext = strLine[++i];
                strText += cNext == 'n' ? '\n' : cNext == 't' ? '\t' : cNext;
                continue;
            }
            strText += strLine[i];
        }
        // The id follows the text: `"text", IDC_NAME, x, ...`.
        std::istringstream rest(strLine.substr(i + 1));
        char cComma = 0;
        std::string strId;
        if (!(rest >> cComma) || cComma != ',' || !std::getline(rest, strId, ',')) continue;
        strId.erase(0, strId.find_first_not_of(" \t"));
        strId.erase(strId.find_last_not_of(" \t") + 1);
        const auto it = mapIds.find(strId);
        if (it != mapIds.end() && it->second >= kFirstStatusCode && it->second <= kLastStatusCode) {
            mapTexts[it->second] = strText;
        }
    }
    return mapTexts;
}

/// Every run of blanks, tabs and line breaks as one blank; none at the ends.
std::string CollapseBlanks(const std::string& str) {
    std::string strOut;
    bool bBlank = false;
    for (char c : str) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            bBlank = !strOut.empty();
            continue;
        }
        if (bBlank) strOut += ' ';
        bBlank = false;
        strOut += c;
    }
    return strOut;
}

/// The codes whose `<code>: "<text>"` entry the guide lacks.
std::vector<int> MissingEntries(const std::string& strGuide, const std::map<int, std::string>& mapTexts) {
    const std::string strFlat = CollapseBlanks(strGuide);
    std::vector<int> arMissing;
    for (const auto& entry : mapTexts) {
        const std::string strEntry = std::to_string(entry.first) + ": \"" + CollapseBlanks(entry.second) + "\"";
        if (strFlat.find(strEntry) == std::string::npos) arMissing.push_back(entry.first);
    }
    return arMissing;
}

// ---- The reading and the comparison on small texts made here -------------

const char kScript[] =
    "#define IDC_X 5\r\n"
    "IDD_OTHER DIALOGEX 0, 0, 10, 10\r\n"
    "BEGIN\r\n"
    "    LTEXT \"wrong dialog\", IDC_STATUS_A, 5, 250, 340, 10, NOT WS_VISIBLE\r\n"
    "END\r\n"
    "IDD_MAIN DIALOGEX 0, 0, 10, 10\r\n"
    "BEGIN\r\n"
    "    CTEXT \"not a message\", IDC_OTHER, 0, 0, 10, 10\r\n"
    "    LTEXT \" Two \\n lines, \"\"quoted\"\" \", IDC_STATUS_A, 5, 250, 340, 10, NOT WS_VISIBLE\r\n"
    "    LTEXT \"Copy %1 kept as %2\",IDC_STATUS_B,5, 260, 340, 10, NOT WS_VISIBLE\r\n"
    "END\r\n"
    "IDD_LATER DIALOGEX 0, 0, 10, 10\r\n"
    "BEGIN\r\n"
    "    LTEXT \"after the dialog\", IDC_STATUS_C, 5, 250, 340, 10, NOT WS_VISIBLE\r\n"
    "END\r\n";

TEST(UserGuide, ReadsTheMessagesOfOneDialogAndFindsEachMissingOrChangedEntry) {
    const std::map<std::string, int> mapIds =
        IdNumbers("#define IDC_OTHER 119\n#define IDC_STATUS_A 120\n#define IDC_STATUS_B 131\n#define IDC_STATUS_C 132\n");
    const std::map<int, std::string> mapTexts = StatusTexts(kScript, mapIds, "IDD_MAIN");
    EXPECT_EQ(mapTexts, (std::map<int, std::string>{{120, " Two \n lines, \"quoted\" "}, {131, "Copy %1 kept as %2"}}));

    struct SCase {
        const char* pszName;
        const char* pszGuide;
        std::vector<int> arMissing;
    };
    const SCase cases[] = {
        {"both, one wrapped", "120: \"Two\r\n     lines, \"quoted\"\"\r\n\r\n131: \"Copy %1 kept as %2\"\r\n", {}},
        {"one missing", "120: \"Two lines, \"quoted\"\"\n", {131}},
        {"one word changed", "120: \"Two lines, \"quoted\"\"\n131: \"Copy %1 kept as %3\"\n", {131}},
        {"text under another code", "121: \"Two lines, \"quoted\"\"\n131: \"Copy %1 kept as %2\"\n", {120}},
        {"text without its code", "\"Two lines, \"quoted\"\" 131: \"Copy %1 kept as %2\"\n", {120}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.arMissing, MissingEntries(c.pszGuide, mapTexts));
    }
}

// ---- The guides against the product's resource script ----------------------

TEST(UserGuide, EachGuideListsEveryMessageWithItsExactText) {
    std::string strHeader, strScript;
    ASSERT_TRUE(ReadText(SourceDir() + "/app/resources/ResourceIds.h", strHeader));
    ASSERT_TRUE(ReadText(SourceDir() + "/app/resources/LintraConfig.rc", strScript));
    strScript = Cp1252ToUtf8(strScript);
    const std::map<std::string, int> mapIds = IdNumbers(strHeader);

    struct SGuide {
        const char* pszPath;
        const char* pszDialog;
    };
    const SGuide guides[] = {{"docs/guide/LIESMICH.txt", "IDD_KOMBRIX_DE"}, {"docs/guide/README.txt", "IDD_KOMBRIX_EN"}};
    for (const SGuide& g : guides) {
        SCOPED_TRACE(g.pszPath);
        std::string strGuide;
        ASSERT_TRUE(ReadText(SourceDir() + "/" + g.pszPath, strGuide));
        const std::map<int, std::string> mapTexts = StatusTexts(strScript, mapIds, g.pszDialog);
        // The first and the last code are there since the first version: a
        // script that yields neither was not read.
        ASSERT_EQ(1u, mapTexts.count(kFirstStatusCode)) << "no message read from " << g.pszDialog;
        ASSERT_EQ(1u, mapTexts.count(kLastStatusCode)) << "no message read from " << g.pszDialog;
        for (int nCode : MissingEntries(strGuide, mapTexts)) {
            ADD_FAILURE() << g.pszPath << " lacks " << nCode << ": \"" << CollapseBlanks(mapTexts.at(nCode)) << "\"";
        }
    }
}

}  // namespace

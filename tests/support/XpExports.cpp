/*
 * Loads the XP SP3 export lists from text files into name sets keyed by list file name, then
 * checks a PE image's imports against them. Find turns a DLL name into a list name by lower-casing
 * it, dropping a trailing .dll and, for comctl32, picking the 5.82 or 6.0 list.
 * FindXpIncompatibilities calls AsksForCommonControls6 once to choose that list, looks up each
 * imported DLL and collects one line per problem. It ends with a check of the subsystem version.
 * Find returns null for every DLL until a Load has succeeded, since the map starts empty.
 */
#include "tests/support/XpExports.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
// which it does not accept.
std::string Lower(std::string str) {
    std::transform(str.begin(), str.end(), str.begin(), [](unsigned char c) { return std::tolower(c); });
    return str;
}

// The list that holds a DLL's exports; comctl32 has one per version.
std::string ListNameOf(const std::string& strDll, bool bCommonControls6) {
    // Example: "COMCTL32.DLL" with bCommonControls6 gives "comctl32-6.0.txt", and "User32" gives
    // "user32.txt". A name of exactly ".dll" is left whole, because the suffix is cut only from
    // longer names.
    std::string strName = Lower(strDll);
    if (strName.size() > 4 && strName.compare(strName.size() - 4, 4, ".dll") == 0)
        strName.resize(strName.size() - 4);
    if (strName == "comctl32") strName += bCommonControls6 ? "-6.0" : "-5.82";
    return strName + ".txt";
}

// Every list Load requires. All are lower case, so they match the keys ListNameOf builds.
const char* const kListNames[] = {"advapi32.txt", "comctl32-5.82.txt", "comctl32-6.0.txt",
                                  "gdi32.txt",    "kernel32.txt",      "msvcrt.txt",
                                  "shell32.txt",  "shlwapi.txt",       "user32.txt"};

}  // namespace

bool CXpExports::Load(const std::string& strDir, std::string& strError) {
    // Emptied first, so a failed load keeps only the lists read before the failure.
    m_mapLists.clear();
    for (const char* pszList : kListNames) {
        const std::string strPath = strDir + "/" + pszList;
        std::ifstream file(strPath);
        if (!file) {
            strError = "cannot read " + strPath;
            return false;
        }
        std::set<std::string>& names = m_mapLists[pszList];
        for (std::string strLine; std::getline(file, strLine);) {
            // Trailing blanks are cut, the carriage return of a CRLF file included, so that names
            // compare equal to the imported ones.
            while (!strLine.empty() && std::isspace(static_cast<unsigned char>(strLine.back())))
                strLine.pop_back();
            // Lines of the header that names the list's source start with '#'.
            if (!strLine.empty() && strLine[0] != '#') names.insert(strLine);
        }
        if (names.empty()) {
            strError = strPath + " names no function";
            return false;
        }
    }
    return true;
}

// The pointer points into m_mapLists and stays valid until the next Load clears it.
const std::set<std::string>* CXpExports::Find(const std::string& strDll, bool bCommonControls6) const {
    auto it = m_mapLists.find(ListNameOf(strDll, bCommonControls6));
    return it != m_mapLists.end() ? &it->second : nullptr;
}

bool AsksForCommonControls6(const SPeFacts& facts) {
    auto it = facts.mapResources.find(kResourceTypeManifest);
    if (it == facts.mapResources.end()) return false;
    for (const std::string& strManifest : it->second) {
        const size_t identity = strManifest.find("Microsoft.Windows.Common-Controls");
        if (identity == std::string::npos) continue;
        // The version attribute of the same assemblyIdentity element.
        const size_t open = strManifest.rfind('<', identity);
        const size_t close = strManifest.find('>', identity);
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string strElement = strManifest.substr(open, close - open);
        if (strElement.find("version=\"6.") != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> FindXpIncompatibilities(const SPeFacts& facts, const CXpExports& exports) {
    std::vector<std::string> arFound;
    const bool bCommonControls6 = AsksForCommonControls6(facts);
    // Delay-loaded DLLs are checked like plain ones; bDelayLoaded is not looked at.
    for (const SImportedDll& dll : facts.arImports) {
        const std::set<std::string>* pNames = exports.Find(dll.strDll, bCommonControls6);
        // An unknown DLL is reported once and none of its functions is checked.
        if (pNames == nullptr) {
            arFound.push_back(dll.strDll + " (no XP SP3 export list)");
            continue;
        }
        for (const std::string& strName : dll.arNames) {
            if (pNames->count(strName) == 0) arFound.push_back(dll.strDll + "!" + strName);
        }
        // Every ordinal import of a listed DLL is reported, because the lists hold names only.
        for (uint16_t wOrdinal : dll.arOrdinals) {
            arFound.push_back(dll.strDll + "!#" + std::to_string(wOrdinal) + " (imported by ordinal)");
        }
    }
    // Example: 5.1 gives 501 and passes, while 5.2 gives 502 and 6.0 gives 600, and both of these
    // are reported.
    const unsigned nVersion = facts.wMajorSubsystemVersion * 100u + facts.wMinorSubsystemVersion;
    if (nVersion > 501) {
        arFound.push_back("subsystem version " + std::to_string(facts.wMajorSubsystemVersion) + "." +
                          std::to_string(facts.wMinorSubsystemVersion) + " (XP SP3 starts 5.1 at most)");
    }
    return arFound;
}

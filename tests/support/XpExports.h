// Whether an executable can start on Windows XP SP3, judged from its bytes:
// every function it imports must be exported by that DLL on XP SP3 (the lists
// in tests/data/xp, one name a line), and its subsystem version must be 5.1
// or lower. Wine exports every function of every Windows version, so running
// a program under Wine cannot show an import that XP lacks. Portable.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/PeFacts.h"

/// The export lists of the XP SP3 system DLLs.
class CXpExports {
public:
    /// Reads every list of the folder strDir; false with the reason when one
    /// cannot be read or names no function.
    bool Load(const std::string& strDir, std::string& strError);
    /// The names that DLL exports (any letter case in strDll), or null when
    /// there is no list for it. Common controls 6.0 when bCommonControls6.
    const std::set<std::string>* Find(const std::string& strDll, bool bCommonControls6) const;

private:
    std::map<std::string, std::set<std::string>> m_mapLists;  ///< by list file name, lower case
};

/// Whether the image's manifest asks for the common controls 6.0 assembly,
/// which the loader then binds comctl32.dll to.
bool AsksForCommonControls6(const SPeFacts& facts);

/// What would keep the image from starting on XP SP3, one line each:
/// "DLL!function" for a name XP's DLL does not export, "DLL!#ordinal" for an
/// import by ordinal, "DLL (no XP SP3 export list)" for an unknown DLL, and the
/// subsystem version when it is above 5.1. Empty when nothing was found.
std::vector<std::string> FindXpIncompatibilities(const SPeFacts& facts, const CXpExports& exports);

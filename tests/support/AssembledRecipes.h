// For tests: how the assembled constants of strings/AssembledStrings.h are
// made, so that the tests can check each recipe. Defined in
// strings/AssembledStrings.cpp, beside the buffers and recipes, which stay
// private to that file; declared here only, so that no product header offers
// them.
#pragma once

#include <cstddef>

/// One assembled position: the buffer position and the character table index.
struct SAssembledChar {
    unsigned char nPosition;
    unsigned char nTableIndex;
};

/// How one constant is made.
struct SAssembledString {
    const char* pszName;           ///< the constant's name
    const char* pszText;           ///< the assembled text
    std::size_t nLength;           ///< its length in characters
    unsigned long nPresentMask;    ///< bit p set: position p is in the buffer's initial value
    const SAssembledChar* pChars;  ///< the assembled positions, in assembling order
    std::size_t nChars;            ///< how many positions are assembled
};

/// The character table, kAssemblyTableSize characters.
constexpr std::size_t kAssemblyTableSize = 86;
extern const char* const g_pszAssemblyTable;

/// The seventeen constants in the order in which they are assembled.
extern const SAssembledString g_AssembledStrings[];
constexpr std::size_t kAssembledStringCount = 17;

// The shape of the system's image checksum function, CheckSumMappedFile of
// the image help library, written without windows.h so that the portable
// checksum update and the fakes of the tests share it. It is bound at run
// time by name (ChecksumLibraryName, ChecksumFunctionName) through the
// system libraries (base/SystemLibraries.h).
#pragma once

#include <cstdint>

#include "base/SystemLibraries.h"

/// Computes the PE checksum of the image of cbFile bytes at pBase: the sum
/// stored in its header goes to *pdwHeaderSum, the computed one to
/// *pdwChecksum. Returns the image's NT headers, or null when it finds none.
using PFN_CheckSumMappedFile = void*(LINTRA_WINAPI*)(void* pBase, std::uint32_t cbFile,
                                                     std::uint32_t* pdwHeaderSum, std::uint32_t* pdwChecksum);

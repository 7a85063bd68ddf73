/*
 * Keeps the installed file system in one seam that starts from the platform's default, which
 * SetDriverFileSystem replaces.
 */
#include "driverfile/DriverFileSystem.h"

#include "base/Seam.h"

namespace {

CSeam<IDriverFileSystem> g_fileSystem(DefaultDriverFileSystem);

}  // namespace

IDriverFileSystem& DriverFileSystem() { return g_fileSystem.Get(); }

void SetDriverFileSystem(IDriverFileSystem* pFileSystem) { g_fileSystem.Install(pFileSystem); }

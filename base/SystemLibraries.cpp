/*
 * Keeps the one seam for system libraries, which returns a test's installed implementation when
 * one is set and otherwise the platform default.
 */
#include "base/SystemLibraries.h"

#include "base/Seam.h"

namespace {

CSeam<ISystemLibraries> g_systemLibraries(DefaultSystemLibraries);

}  // namespace

ISystemLibraries& SystemLibraries() { return g_systemLibraries.Get(); }

// Passing null restores DefaultSystemLibraries; the caller keeps ownership and must keep the
// object alive while it is installed.
void SetSystemLibraries(ISystemLibraries* pLibraries) { g_systemLibraries.Install(pLibraries); }

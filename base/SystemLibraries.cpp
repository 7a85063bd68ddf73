#include "base/SystemLibraries.h"

namespace {

ISystemLibraries* g_pSystemLibraries = nullptr;

}  // namespace

ISystemLibraries& SystemLibraries() {
    return g_pSystemLibraries != nullptr ? *g_pSystemLibraries : DefaultSystemLibraries();
}

void SetSystemLibraries(ISystemLibraries* pLibraries) { g_pSystemLibraries = pLibraries; }

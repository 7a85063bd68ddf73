#include "driverfile/DriverFileSystem.h"

namespace {

IDriverFileSystem* g_pFileSystem = nullptr;

}  // namespace

IDriverFileSystem& DriverFileSystem() {
    return g_pFileSystem != nullptr ? *g_pFileSystem : DefaultDriverFileSystem();
}

void SetDriverFileSystem(IDriverFileSystem* pFileSystem) { g_pFileSystem = pFileSystem; }

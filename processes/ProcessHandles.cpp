#include "processes/ProcessHandles.h"

namespace {

IProcessHandles* g_pProcessHandles = nullptr;

}  // namespace

IProcessHandles& ProcessHandles() {
    return g_pProcessHandles != nullptr ? *g_pProcessHandles : DefaultProcessHandles();
}

void SetProcessHandles(IProcessHandles* pHandles) { g_pProcessHandles = pHandles; }

/*
 * Holds the installed process-handle seam, starting from the platform's default, which tests may
 * replace.
 */
#include "processes/ProcessHandles.h"

#include "base/Seam.h"

namespace {

CSeam<IProcessHandles> g_processHandles(DefaultProcessHandles);

}  // namespace

IProcessHandles& ProcessHandles() { return g_processHandles.Get(); }

void SetProcessHandles(IProcessHandles* pHandles) { g_processHandles.Install(pHandles); }

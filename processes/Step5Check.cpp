#include "processes/Step5Check.h"

#include <cstring>

#include "processes/TaskManager.h"
#include "strings/AnsiText.h"
#include "strings/AssembledStrings.h"
#include "strings/PathText.h"

namespace {

// The limit of a base name and of an extension, terminator included.
constexpr std::size_t kMaxNamePart = 256;

}  // namespace

void StripToFileName(char* pszDest, const char* pszSource) {
    const SPathParts parts = SplitPath(pszSource);
    if (parts.strBase.size() >= kMaxNamePart || parts.strExtension.size() >= kMaxNamePart) {
        pszDest[0] = '\0';
        return;
    }
    // The name is never longer than the source, which may be the same buffer.
    const std::string strName = parts.strBase + parts.strExtension;
    std::memcpy(pszDest, strName.c_str(), strName.size() + 1);
}

int CheckStep5Running() {
    CTaskManager taskManager;
    taskManager.m_pProcesses->Clear();
    if (taskManager.m_pHandler == nullptr) return kStep5Unknown;
    // The executables' names are all the check compares; the module lists
    // would cost a cross-process read per module of every process.
    if (taskManager.m_pHandler->FillProcessNames() != 1) return kStep5Unknown;

    const CRunningProcesses& processes = *taskManager.m_pProcesses;
    // This program runs, so a list without it was not read: a snapshot
    // that failed, or no process that could be opened.
    if (processes.GetCount() == 0) return kStep5Unknown;
    for (std::size_t i = 0; i < processes.GetCount(); ++i) {
        char szName[kMaxPathBytes];
        std::memset(szName, 0, sizeof(szName));
        const char* pszEntry = processes.GetAt(i)->m_pszName.get();
        // At most 259 bytes, so that the buffer stays terminated.
        std::strncpy(szName, pszEntry, sizeof(szName) - 1);
        StripToFileName(szName, szName);
        if (TextEqualsNoCase(szName, Step5ModuleName)) return kStep5Running;
    }
    return kStep5NotRunning;
}

bool IsStep5Running() { return CheckStep5Running() == kStep5Running; }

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

bool IsStep5Running() {
    CTaskManager taskManager;
    taskManager.m_pProcesses->Clear();
    if (taskManager.m_pHandler == nullptr) return false;
    // The executables' names are all the check compares; the module lists
    // would cost a cross-process read per module of every process.
    taskManager.m_pHandler->FillProcessNames();

    const CRunningProcesses& processes = *taskManager.m_pProcesses;
    for (std::size_t i = 0; i < processes.GetCount(); ++i) {
        char szName[kMaxPathBytes];
        std::memset(szName, 0, sizeof(szName));
        const char* pszEntry = processes.GetAt(i)->m_pszName.get();
        // At most 259 bytes, so that the buffer stays terminated.
        std::strncpy(szName, pszEntry, sizeof(szName) - 1);
        StripToFileName(szName, szName);
        if (TextEqualsNoCase(szName, Step5ModuleName)) return true;
    }
    return false;
}

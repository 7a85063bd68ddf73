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

namespace {

/// Lists the running processes by their executables' names into
/// taskManager's list; false when that cannot be done. This program runs, so
/// a list without it was not read: a snapshot that failed, or no process
/// that could be opened.
bool ReadProcessNames(CTaskManager& taskManager) {
    taskManager.Processes().Clear();
    if (taskManager.Handler() == nullptr) return false;
    // The executables' names are all a comparison needs; the module lists
    // would cost a cross-process read per module of every process.
    if (taskManager.Handler()->FillProcessNames() != 1) return false;
    return taskManager.Processes().GetCount() != 0;
}

/// Whether the process entry's executable file name is pszFileName, without
/// regard to letter case.
bool IsNamed(const CModuleInstance& process, const char* pszFileName) {
    char szName[kMaxPathBytes];
    std::memset(szName, 0, sizeof(szName));
    // At most 259 bytes, so that the buffer stays terminated.
    std::strncpy(szName, process.m_pszName.get(), sizeof(szName) - 1);
    StripToFileName(szName, szName);
    return TextEqualsNoCase(szName, pszFileName);
}

}  // namespace

int CheckStep5Running() {
    CTaskManager taskManager;
    if (!ReadProcessNames(taskManager)) return kStep5Unknown;
    const CModuleList& processes = taskManager.Processes();
    for (std::size_t i = 0; i < processes.GetCount(); ++i) {
        if (IsNamed(*processes.GetAt(i), Step5ModuleName)) return kStep5Running;
    }
    return kStep5NotRunning;
}

bool FindRunningExecutables(const char* pszFileName, std::vector<std::string>& paths) {
    paths.clear();
    CTaskManager taskManager;
    if (!ReadProcessNames(taskManager)) return false;
    const CModuleList& processes = taskManager.Processes();
    for (std::size_t i = 0; i < processes.GetCount(); ++i) {
        CModuleInstance* pProcess = processes.GetAt(i);
        if (!IsNamed(*pProcess, pszFileName)) continue;
        // The module walk's first module is the executable itself, with its
        // full path; a process that has ended or cannot be read since keeps
        // the name that the listing gave.
        taskManager.Handler()->FillModuleList(pProcess);
        const CModuleList* pModules = pProcess->m_pModuleList.get();
        const bool bWalked = pModules != nullptr && pModules->GetCount() != 0 &&
                             pModules->GetAt(0) != nullptr && pModules->GetAt(0)->m_pszName[0] != '\0';
        paths.emplace_back(bWalked ? pModules->GetAt(0)->m_pszName.get() : pProcess->m_pszName.get());
    }
    return true;
}

bool IsStep5Running() { return CheckStep5Running() == kStep5Running; }

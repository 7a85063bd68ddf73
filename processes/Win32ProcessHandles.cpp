// The system's process handles, and the check that the portable shapes of
// the process functions and records (ProcessApi.h) are the system's.
#include <windows.h>
// tlhelp32.h needs the types of windows.h.
#include <tlhelp32.h>

#include <cstddef>

#include "processes/ProcessHandles.h"

static_assert(kProcessQueryAndRead == (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ), "access rights");
static_assert(kSnapProcess == TH32CS_SNAPPROCESS && kSnapModule == TH32CS_SNAPMODULE, "snapshot flags");
static_assert(kMaxPathBytes == MAX_PATH, "path buffer");

// The portable records must be the system's ANSI records, field for field.
static_assert(sizeof(SProcessEntry32) == sizeof(PROCESSENTRY32), "PROCESSENTRY32 size");
static_assert(offsetof(SProcessEntry32, th32ProcessID) == offsetof(PROCESSENTRY32, th32ProcessID),
              "th32ProcessID");
static_assert(offsetof(SProcessEntry32, th32ModuleID) == offsetof(PROCESSENTRY32, th32ModuleID),
              "th32ModuleID");
static_assert(offsetof(SProcessEntry32, szExeFile) == offsetof(PROCESSENTRY32, szExeFile), "szExeFile");
static_assert(sizeof(SModuleEntry32) == sizeof(MODULEENTRY32), "MODULEENTRY32 size");
static_assert(offsetof(SModuleEntry32, hModule) == offsetof(MODULEENTRY32, hModule), "hModule");
static_assert(offsetof(SModuleEntry32, szExePath) == offsetof(MODULEENTRY32, szExePath), "szExePath");
static_assert(sizeof(SystemHandle) == sizeof(HANDLE), "handles");

namespace {

class CWin32ProcessHandles final : public IProcessHandles {
public:
    SystemHandle OpenProcessById(std::uint32_t dwAccess, bool bInherit, std::uint32_t dwProcessId) override {
        return OpenProcess(dwAccess, bInherit ? TRUE : FALSE, dwProcessId);
    }
    void CloseSystemHandle(SystemHandle hObject) override { CloseHandle(hObject); }
};

}  // namespace

IProcessHandles& DefaultProcessHandles() {
    static CWin32ProcessHandles s_system;
    return s_system;
}

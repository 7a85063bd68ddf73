/*
 * Simulates the PSAPI library, the kernel library's Toolhelp32 functions and process opening over
 * an in-memory list of processes, so process back ends can be tested. A test constructs the fake,
 * adds processes, sets its failure flags and calls Install. Load then hands out fixed handles for
 * the two libraries of its own, Lookup returns pointers to static functions, and those functions
 * reach this instance through s_pActive. Process and snapshot handles live in m_mapHandles and are
 * checked on every use. Each bad handle, stray free and unloaded-library call raises m_nMisuses
 * instead of failing loudly, so tests can assert on the count afterwards.
 */
#include "tests/support/FakeProcessSystem.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {

// Folds only pszName to upper case, so pszExpected must already be upper case: "psapi.dll" matches
// "PSAPI.DLL", but nothing matches "Psapi.dll" given as the expected name.
bool NameIs(const char* pszName, const char* pszExpected) {
    for (; *pszName != '\0' && *pszExpected != '\0'; ++pszName, ++pszExpected) {
        const char a =
            (*pszName >= 'a' && *pszName <= 'z') ? static_cast<char>(*pszName - 'a' + 'A') : *pszName;
        if (a != *pszExpected) return false;
    }
    // Both strings must end together, so "PSAPI.DLL2" or "PSAPI" does not match "PSAPI.DLL".
    return *pszName == '\0' && *pszExpected == '\0';
}

// Library handles of the fake; any distinct non-null values do.
LibraryHandle const kPsapiHandle = reinterpret_cast<LibraryHandle>(static_cast<std::uintptr_t>(0x50000));
LibraryHandle const kKernelHandle = reinterpret_cast<LibraryHandle>(static_cast<std::uintptr_t>(0x60000));

// Lookup compares against these by index, so the order here decides which fake function each name
// returns.
const char* const kPsapiFunctions[] = {"EnumProcesses", "EnumProcessModules", "GetModuleFileNameExA",
                                       "GetProcessImageFileNameA"};
const char* const kKernelFunctions[] = {"CreateToolhelp32Snapshot", "Process32First", "Process32Next",
                                        "Module32First", "Module32Next"};

// Copies a name the way the least careful system does: as many bytes as
// fit, and a terminator only when there is room for one.
std::uint32_t CopyName(const std::string& strName, char* pszDest, std::size_t cbDest) {
    // The return value counts the bytes copied, without any terminator. For example, "abc" into 3
    // bytes copies 3 bytes, writes no zero and returns 3, while "abc" into 8 bytes writes "abc", a
    // zero, and returns 3.
    const std::size_t cb = std::min(strName.size(), cbDest);
    std::memcpy(pszDest, strName.data(), cb);
    if (cb < cbDest) pszDest[cb] = '\0';
    return static_cast<std::uint32_t>(cb);
}

// The kernel's form of a path: the drive C: becomes \Device\HarddiskVolume1,
// D: ...2 and so on; a path without a drive stays as it is.
std::string DevicePath(const std::string& strPath) {
    // "C:\x\a.exe" becomes "\Device\HarddiskVolume1\x\a.exe" because 'C' - 'B' is 1; a path
    // shorter than two characters or with no colon second is returned unchanged.
    if (strPath.size() < 2 || strPath[1] != ':') return strPath;
    const char chDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(strPath[0])));
    // The drive letters A and B, and any non-letter before the colon, keep the path unchanged.
    if (chDrive < 'C' || chDrive > 'Z') return strPath;
    return "\\Device\\HarddiskVolume" + std::to_string(chDrive - 'B') + strPath.substr(2);
}

}  // namespace

// The one instance that the static system-shaped functions reach; it is null while no fake exists,
// so those functions must only be called during a fake's lifetime.
CFakeProcessSystem* CFakeProcessSystem::s_pActive = nullptr;

CFakeProcessSystem::CFakeProcessSystem() {
    // The assert only runs in builds without NDEBUG, so a second fake in a release build silently
    // takes over s_pActive.
    assert(s_pActive == nullptr && "one fake process system at a time");
    s_pActive = this;
}

CFakeProcessSystem::~CFakeProcessSystem() {
    // Each slot is reset only if it still holds this object, so a fake that was never installed,
    // or was already replaced, leaves the current slots alone.
    if (&SystemLibraries() == this) SetSystemLibraries(nullptr);
    if (&ProcessHandles() == this) SetProcessHandles(nullptr);
    s_pActive = nullptr;
}

void CFakeProcessSystem::Install() {
    // Keeps the previously installed libraries as the source for every other library. The check
    // stops a second Install from making the fake its own fallback, which would make Load of an
    // unknown name recurse into itself.
    if (&SystemLibraries() != this) m_pOtherLibraries = &SystemLibraries();
    SetSystemLibraries(this);
    SetProcessHandles(this);
}

// Static and independent of any instance: it leaves s_pActive and m_pOtherLibraries as they are.
void CFakeProcessSystem::Uninstall() {
    SetSystemLibraries(nullptr);
    SetProcessHandles(nullptr);
}

SFakeProcess& CFakeProcessSystem::AddProcess(std::uint32_t dwProcessId, const std::string& strExePath,
                                             const std::vector<std::string>& dllPaths) {
    // Identifiers must be unique; a duplicate throws before anything is stored.
    if (m_mapIndex.count(dwProcessId) != 0) throw std::logic_error("process identifier already in use");
    SFakeProcess process;
    process.dwProcessId = dwProcessId;
    process.strSnapshotName = strExePath;
    process.strImageName = DevicePath(strExePath);
    // The executable gets base 0x00400000 and each library a base 0x00100000 above the last,
    // starting at 0x10000000; two libraries get 0x10000000 and 0x10100000.
    process.modules.push_back({strExePath, 0x00400000u, false});
    std::uintptr_t hNext = 0x10000000u;
    for (const std::string& strPath : dllPaths) {
        process.modules.push_back({strPath, hNext, false});
        hNext += 0x00100000u;
    }
    // The index is taken before push_back, so it is the new element's position. Because the
    // container is a deque, push_back keeps references from earlier AddProcess calls valid.
    m_mapIndex[dwProcessId] = m_processes.size();
    m_processes.push_back(process);
    return m_processes.back();
}

// An unknown identifier is ignored. Erasing from the middle of the deque can invalidate references
// returned by AddProcess or Process.
void CFakeProcessSystem::RemoveProcess(std::uint32_t dwProcessId) {
    auto it = std::find_if(m_processes.begin(), m_processes.end(),
                           [&](const SFakeProcess& p) { return p.dwProcessId == dwProcessId; });
    if (it == m_processes.end()) return;
    m_processes.erase(it);
    // Positions behind the erased process shift down by one, so the whole index is rebuilt from
    // the deque.
    m_mapIndex.clear();
    for (std::size_t i = 0; i < m_processes.size(); ++i) m_mapIndex[m_processes[i].dwProcessId] = i;
}

// Throws std::logic_error where FindProcess would return null.
SFakeProcess& CFakeProcessSystem::Process(std::uint32_t dwProcessId) {
    SFakeProcess* pProcess = FindProcess(dwProcessId);
    if (pProcess == nullptr) throw std::logic_error("no such fake process");
    return *pProcess;
}

SFakeProcess* CFakeProcessSystem::FindProcess(std::uint32_t dwProcessId) {
    auto it = m_mapIndex.find(dwProcessId);
    return it == m_mapIndex.end() ? nullptr : &m_processes[it->second];
}

void CFakeProcessSystem::ResetCounters() {
    // Only counters and per-identifier opens are cleared; reference counts, open handles and
    // configuration flags stay, so LoadedLibraries and OpenHandles still describe the present
    // state.
    m_nLoads = m_nFrees = m_nOpenCalls = m_nEnumProcessesCalls = m_nSnapshots = m_nMisuses = 0;
    m_nEnumProcessModulesCalls = m_nGetModuleFileNameExACalls = m_nExeFileNameCalls = 0;
    m_nGetProcessImageFileNameACalls = m_nModuleSnapshots = 0;
    m_mapOpens.clear();
}

// An identifier never opened gives 0 and adds no entry to the map.
int CFakeProcessSystem::OpensOf(std::uint32_t dwProcessId) const {
    auto it = m_mapOpens.find(dwProcessId);
    return it == m_mapOpens.end() ? 0 : it->second;
}

// ---- Libraries ----

LibraryHandle CFakeProcessSystem::Load(const char* pszName) {
    // The two libraries of the fake never come from elsewhere: when the fake
    // lacks one, the system lacks it.
    if (NameIs(pszName, "PSAPI.DLL")) return LoadOwn(m_bHasPsapi, m_nPsapiRefs, kPsapiHandle);
    if (NameIs(pszName, "KERNEL32.DLL")) return LoadOwn(m_bHasKernel, m_nKernelRefs, kKernelHandle);
    // With no earlier libraries installed, any other library simply fails to load.
    if (m_pOtherLibraries == nullptr) return nullptr;
    LibraryHandle hLibrary = m_pOtherLibraries->Load(pszName);
    // Per-handle counts let Lookup and Free recognise foreign handles and route them back to where
    // they came from.
    if (hLibrary != nullptr) ++m_mapOtherLibraryRefs[hLibrary];
    return hLibrary;
}

// A load of an absent library returns null and counts neither as a load nor as a reference.
LibraryHandle CFakeProcessSystem::LoadOwn(bool bPresent, int& nRefs, LibraryHandle hLibrary) {
    if (!bPresent) return nullptr;
    ++m_nLoads;
    ++nRefs;
    return hLibrary;
}

ProcAddress CFakeProcessSystem::Lookup(LibraryHandle hLibrary, const char* pszName) {
    // A handle of the fake's own library is valid only while at least one load of it is unfreed; a
    // lookup after the last Free counts as a misuse.
    const bool bPsapi = hLibrary == kPsapiHandle && m_nPsapiRefs > 0;
    const bool bKernel = hLibrary == kKernelHandle && m_nKernelRefs > 0;
    // Foreign handles are forwarded before the misuse check, so only the fake's own and unknown
    // handles can count as misuse.
    if (m_mapOtherLibraryRefs.count(hLibrary) != 0) return m_pOtherLibraries->Lookup(hLibrary, pszName);
    if (!bPsapi && !bKernel) {
        ++m_nMisuses;
        return nullptr;
    }
    // One set serves both libraries, and it matches case-sensitively; a listed name yields null
    // without counting a misuse.
    if (m_setMissingFunctions.count(pszName) != 0) return nullptr;
    const std::string strName = pszName;
    if (bPsapi) {
        // Each pointer is a static member cast to ProcAddress; callers must cast it back to the
        // matching signature before calling it.
        if (strName == kPsapiFunctions[0]) return reinterpret_cast<ProcAddress>(&FakeEnumProcesses);
        if (strName == kPsapiFunctions[1]) return reinterpret_cast<ProcAddress>(&FakeEnumProcessModules);
        if (strName == kPsapiFunctions[2]) return reinterpret_cast<ProcAddress>(&FakeGetModuleFileNameExA);
        if (strName == kPsapiFunctions[3])
            return reinterpret_cast<ProcAddress>(&FakeGetProcessImageFileNameA);
        return nullptr;
    }
    // Reached only with a loaded kernel handle, because the PSAPI branch above always returns.
    if (strName == kKernelFunctions[0]) return reinterpret_cast<ProcAddress>(&FakeCreateToolhelp32Snapshot);
    if (strName == kKernelFunctions[1]) return reinterpret_cast<ProcAddress>(&FakeProcess32First);
    if (strName == kKernelFunctions[2]) return reinterpret_cast<ProcAddress>(&FakeProcess32Next);
    if (strName == kKernelFunctions[3]) return reinterpret_cast<ProcAddress>(&FakeModule32First);
    if (strName == kKernelFunctions[4]) return reinterpret_cast<ProcAddress>(&FakeModule32Next);
    return nullptr;
}

void CFakeProcessSystem::Free(LibraryHandle hLibrary) {
    auto itOther = m_mapOtherLibraryRefs.find(hLibrary);
    if (itOther != m_mapOtherLibraryRefs.end()) {
        // The entry goes when its count reaches zero, so later uses of that handle are no longer
        // routed; the free is still passed on each time.
        if (--itOther->second == 0) m_mapOtherLibraryRefs.erase(itOther);
        m_pOtherLibraries->Free(hLibrary);
        return;
    }
    int* pRefs = hLibrary == kPsapiHandle    ? &m_nPsapiRefs
                 : hLibrary == kKernelHandle ? &m_nKernelRefs
                                             : nullptr;
    // An unknown handle, or a free beyond the loads, counts as misuse and leaves every count
    // unchanged.
    if (pRefs == nullptr || *pRefs == 0) {
        ++m_nMisuses;
        return;
    }
    --*pRefs;
    ++m_nFrees;
}

SystemHandle CFakeProcessSystem::NewHandle(SHandle handle) {
    // Handles start at 0x1004 and grow by 4 without reuse, so they are never null and a closed
    // handle never comes back for a new object.
    m_nNextHandle += 4;
    SystemHandle hObject = reinterpret_cast<SystemHandle>(m_nNextHandle);
    m_mapHandles.emplace(hObject, std::move(handle));
    return hObject;
}

CFakeProcessSystem::SHandle* CFakeProcessSystem::FindHandle(SystemHandle hObject, EHandleKind kind) {
    auto it = m_mapHandles.find(hObject);
    // A handle of the wrong kind, such as a process handle given to Process32First, counts as a
    // misuse just like an unknown one.
    if (it == m_mapHandles.end() || it->second.kind != kind) {
        ++m_nMisuses;
        return nullptr;
    }
    return &it->second;
}

// Every call is counted, including those that fail; the inheritance flag has no effect.
SystemHandle CFakeProcessSystem::OpenProcessById(std::uint32_t dwAccess, bool, std::uint32_t dwProcessId) {
    ++m_nOpenCalls;
    ++m_mapOpens[dwProcessId];
    const SFakeProcess* pProcess = FindProcess(dwProcessId);
    if (pProcess == nullptr || !pProcess->bCanOpen) return nullptr;
    // Listing modules and reading names needs both rights; the fake hands
    // out no handle that could not do it.
    if ((dwAccess & kProcessQueryAndRead) != kProcessQueryAndRead) return nullptr;
    // The handle holds only the identifier, so removing the process later makes calls through this
    // handle fail without any handle error.
    return NewHandle(SHandle{EHandleKind::Process, dwProcessId, {}, 0});
}

void CFakeProcessSystem::CloseSystemHandle(SystemHandle hObject) {
    // Closing an unknown or already closed handle counts as a misuse.
    if (m_mapHandles.erase(hObject) == 0) ++m_nMisuses;
}

void CFakeProcessSystem::CheckPsapiLoaded() {
    // A PSAPI function used with no PSAPI load outstanding is counted as a misuse but still does
    // its work.
    if (m_nPsapiRefs == 0) ++m_nMisuses;
}

// ---- PSAPI ----

int LINTRA_WINAPI CFakeProcessSystem::FakeEnumProcesses(std::uint32_t* pdwProcessIds, std::uint32_t cb,
                                                        std::uint32_t* pcbReturned) {
    CFakeProcessSystem& self = *s_pActive;
    self.CheckPsapiLoaded();
    ++self.m_nEnumProcessesCalls;
    // Fails before writing anything, so pcbReturned keeps whatever the caller put there.
    if (self.m_bEnumProcessesFails) return 0;
    // With 3 processes and a 40-byte buffer, 10 slots get the identifiers 1,2,3,1,2,3,… and
    // *pcbReturned is 40, so the caller always sees a full buffer.
    if (self.m_bEnumProcessesFillsEveryBuffer && !self.m_processes.empty()) {
        for (std::size_t i = 0; i < cb / sizeof(std::uint32_t); ++i)
            pdwProcessIds[i] = self.m_processes[i % self.m_processes.size()].dwProcessId;
        *pcbReturned = cb;
        return 1;
    }
    // With 5 processes and cb 12, 3 identifiers are written and *pcbReturned is 12; a full buffer
    // is the caller's only sign that the list was cut short.
    const std::size_t nFit = std::min<std::size_t>(cb / sizeof(std::uint32_t), self.m_processes.size());
    for (std::size_t i = 0; i < nFit; ++i) pdwProcessIds[i] = self.m_processes[i].dwProcessId;
    *pcbReturned = static_cast<std::uint32_t>(nFit * sizeof(std::uint32_t));
    return 1;
}

int LINTRA_WINAPI CFakeProcessSystem::FakeEnumProcessModules(SystemHandle hProcess, void** phModules,
                                                             std::uint32_t cb, std::uint32_t* pcbNeeded) {
    CFakeProcessSystem& self = *s_pActive;
    self.CheckPsapiLoaded();
    ++self.m_nEnumProcessModulesCalls;
    const SHandle* pHandle = self.FindHandle(hProcess, EHandleKind::Process);
    if (pHandle == nullptr) return 0;
    const SFakeProcess* pProcess = self.FindProcess(pHandle->dwProcessId);
    if (pProcess == nullptr || pProcess->bModulesFail) return 0;
    // Like the system: as many handles as fit, and the size of the whole list.
    const std::size_t nFit = std::min<std::size_t>(cb / sizeof(void*), pProcess->modules.size());
    for (std::size_t i = 0; i < nFit; ++i)
        phModules[i] = reinterpret_cast<void*>(pProcess->modules[i].hModule);
    *pcbNeeded = static_cast<std::uint32_t>(pProcess->modules.size() * sizeof(void*));
    return 1;
}

std::uint32_t LINTRA_WINAPI CFakeProcessSystem::FakeGetModuleFileNameExA(SystemHandle hProcess, void* hModule,
                                                                         char* pszFileName,
                                                                         std::uint32_t nSize) {
    CFakeProcessSystem& self = *s_pActive;
    self.CheckPsapiLoaded();
    ++self.m_nGetModuleFileNameExACalls;
    // A null module means the executable; counting it apart lets ModuleReads and NameReads
    // separate these calls.
    if (hModule == nullptr) ++self.m_nExeFileNameCalls;
    const SHandle* pHandle = self.FindHandle(hProcess, EHandleKind::Process);
    if (pHandle == nullptr || nSize == 0) return 0;
    const SFakeProcess* pProcess = self.FindProcess(pHandle->dwProcessId);
    if (pProcess == nullptr || pProcess->modules.empty()) return 0;
    // A null handle picks the first module; otherwise the loop keeps the first module whose handle
    // matches, because it stops assigning once pModule is set.
    const SFakeModule* pModule = hModule == nullptr ? &pProcess->modules.front() : nullptr;
    for (const SFakeModule& module : pProcess->modules)
        if (pModule == nullptr && reinterpret_cast<void*>(module.hModule) == hModule) pModule = &module;
    if (pModule == nullptr || pModule->bNameUnreadable) return 0;
    // A name that fills the buffer exactly returns nSize and has no terminator.
    return CopyName(pModule->strPath, pszFileName, nSize);
}

std::uint32_t LINTRA_WINAPI CFakeProcessSystem::FakeGetProcessImageFileNameA(SystemHandle hProcess,
                                                                             char* pszImageFileName,
                                                                             std::uint32_t nSize) {
    CFakeProcessSystem& self = *s_pActive;
    self.CheckPsapiLoaded();
    ++self.m_nGetProcessImageFileNameACalls;
    const SHandle* pHandle = self.FindHandle(hProcess, EHandleKind::Process);
    if (pHandle == nullptr || nSize == 0) return 0;
    const SFakeProcess* pProcess = self.FindProcess(pHandle->dwProcessId);
    if (pProcess == nullptr) return 0;
    if (pProcess->bImageNameFails) {
        // A conversion that runs out of room may leave the start of a name behind.
        CopyName(pProcess->strImageName.substr(0, pProcess->strImageName.size() / 2), pszImageFileName,
                 nSize);
        return 0;
    }
    return CopyName(pProcess->strImageName, pszImageFileName, nSize);
}

// ---- Toolhelp32 ----

SystemHandle LINTRA_WINAPI CFakeProcessSystem::FakeCreateToolhelp32Snapshot(std::uint32_t dwFlags,
                                                                            std::uint32_t dwProcessId) {
    CFakeProcessSystem& self = *s_pActive;
    // Flags must equal one kind exactly; combined or other flags give the invalid handle.
    if (dwFlags == kSnapProcess) {
        if (self.m_bProcessSnapshotFails) return InvalidSystemHandle();
        SHandle handle{EHandleKind::ProcessSnapshot, 0, {}, 0};
        // The identifiers are copied now, so processes added later are not listed and removed ones
        // are skipped during the walk.
        for (const SFakeProcess& process : self.m_processes) handle.processIds.push_back(process.dwProcessId);
        ++self.m_nSnapshots;
        return self.NewHandle(std::move(handle));
    }
    if (dwFlags == kSnapModule) {
        ++self.m_nModuleSnapshots;
        const SFakeProcess* pProcess = self.FindProcess(dwProcessId);
        // Only the identifier is kept; the module list is read at each walk step, so changes made
        // after the snapshot show up.
        if (pProcess == nullptr || pProcess->bModuleSnapshotFails) return InvalidSystemHandle();
        ++self.m_nSnapshots;
        return self.NewHandle(SHandle{EHandleKind::ModuleSnapshot, dwProcessId, {}, 0});
    }
    return InvalidSystemHandle();
}

int CFakeProcessSystem::ProcessWalk(SystemHandle hSnapshot, SProcessEntry32* pEntry, bool bFirst) {
    SHandle* pHandle = FindHandle(hSnapshot, EHandleKind::ProcessSnapshot);
    // The caller must set dwSize to at least the structure size; otherwise the call fails and the
    // walk does not advance.
    if (pHandle == nullptr || pEntry->dwSize < sizeof(SProcessEntry32)) return 0;
    // First rewinds to the start; Next continues from the stored position.
    if (bFirst) pHandle->nNext = 0;
    while (pHandle->nNext < pHandle->processIds.size()) {
        const SFakeProcess* pProcess = FindProcess(pHandle->processIds[pHandle->nNext++]);
        if (pProcess == nullptr) continue;  // ended since the snapshot: the fake forgets it
        pEntry->cntUsage = 0;
        pEntry->th32ProcessID = pProcess->dwProcessId;
        pEntry->th32DefaultHeapID = 0;
        pEntry->th32ModuleID = pProcess->dwModuleId;
        pEntry->cntThreads = 1;
        pEntry->th32ParentProcessID = 0;
        pEntry->pcPriClassBase = 8;
        pEntry->dwFlags = 0;
        // The full snapshot name goes into szExeFile, without a terminator if it fills the array.
        CopyName(pProcess->strSnapshotName, pEntry->szExeFile, sizeof(pEntry->szExeFile));
        return 1;
    }
    return 0;
}

int CFakeProcessSystem::ModuleWalk(SystemHandle hSnapshot, SModuleEntry32* pEntry, bool bFirst) {
    SHandle* pHandle = FindHandle(hSnapshot, EHandleKind::ModuleSnapshot);
    if (pHandle == nullptr || pEntry->dwSize < sizeof(SModuleEntry32)) return 0;
    const SFakeProcess* pProcess = FindProcess(pHandle->dwProcessId);
    if (bFirst) pHandle->nNext = 0;
    // Past the last module, or once the process is gone, each call returns 0 and the position
    // stays.
    if (pProcess == nullptr || pHandle->nNext >= pProcess->modules.size()) return 0;
    const SFakeModule& module = pProcess->modules[pHandle->nNext++];
    pEntry->th32ModuleID = 1;
    pEntry->th32ProcessID = pProcess->dwProcessId;
    pEntry->GlblcntUsage = pEntry->ProccntUsage = 1;
    pEntry->modBaseAddr = reinterpret_cast<unsigned char*>(module.hModule);
    pEntry->modBaseSize = 0x10000;
    pEntry->hModule = reinterpret_cast<void*>(module.hModule);
    // The short name is what follows the last slash or backslash: "C:\x\a.dll" gives "a.dll".
    const std::size_t nSlash = module.strPath.find_last_of("\\/");
    CopyName(nSlash == std::string::npos ? module.strPath : module.strPath.substr(nSlash + 1),
             pEntry->szModule, sizeof(pEntry->szModule));
    CopyName(module.strPath, pEntry->szExePath, sizeof(pEntry->szExePath));
    return 1;
}

int LINTRA_WINAPI CFakeProcessSystem::FakeProcess32First(SystemHandle hSnapshot, SProcessEntry32* pEntry) {
    // All four entry points share the two walkers and differ only in bFirst.
    return s_pActive->ProcessWalk(hSnapshot, pEntry, true);
}
int LINTRA_WINAPI CFakeProcessSystem::FakeProcess32Next(SystemHandle hSnapshot, SProcessEntry32* pEntry) {
    return s_pActive->ProcessWalk(hSnapshot, pEntry, false);
}
int LINTRA_WINAPI CFakeProcessSystem::FakeModule32First(SystemHandle hSnapshot, SModuleEntry32* pEntry) {
    return s_pActive->ModuleWalk(hSnapshot, pEntry, true);
}
int LINTRA_WINAPI CFakeProcessSystem::FakeModule32Next(SystemHandle hSnapshot, SModuleEntry32* pEntry) {
    return s_pActive->ModuleWalk(hSnapshot, pEntry, false);
}

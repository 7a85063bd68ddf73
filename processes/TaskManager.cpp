#include "processes/TaskManager.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Library and function names as the system spells them. Windows compares
// library names without regard to case, so the probe's "KERNEL32.DLL" and
// the Toolhelp32 back end's "Kernel32.DLL" load the same module; each keeps
// the spelling it has always used.
const char kPsapiLibrary[] = "PSAPI.DLL";
const char kKernelLibraryProbe[] = "KERNEL32.DLL";
const char kKernelLibrary[] = "Kernel32.DLL";

// A name from a fixed system buffer of cb bytes; the system may fill the
// buffer to the last byte without a terminator, so the name is cut to cb-1.
std::size_t BoundedLength(const char* psz, std::size_t cb) {
    const void* pEnd = std::memchr(psz, '\0', cb - 1);
    return pEnd != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pEnd) - psz) : cb - 1;
}

// Copies a name of at most cb-1 bytes out of a fixed buffer of cb bytes.
void CopyBoundedName(char (&szName)[kMaxPathBytes], const char* pszSource, std::size_t cbSource) {
    std::memset(szName, 0, sizeof(szName));
    std::memcpy(szName, pszSource, std::min(BoundedLength(pszSource, cbSource), sizeof(szName) - 1));
}

/// One function of a binding table: its name and the pointer it is stored
/// in, under the pointer's own type.
class CFunctionSlot {
public:
    template <typename Function>
    CFunctionSlot(const char* pszName, Function& pfn)
        : m_pszName(pszName), m_pSlot(&pfn), m_pfnStore([](void* pSlot, ProcAddress pfnFound) {
              *static_cast<Function*>(pSlot) = reinterpret_cast<Function>(pfnFound);
          }) {}

    const char* Name() const { return m_pszName; }
    void Store(ProcAddress pfnFound) const { m_pfnStore(m_pSlot, pfnFound); }

private:
    const char* m_pszName;
    void* m_pSlot;
    void (*m_pfnStore)(void*, ProcAddress);
};

/// Looks up every function of the table in the loaded library hLibrary and
/// stores each, null when it is missing; true only when all were found.
bool BindFunctions(ISystemLibraries& libraries, LibraryHandle hLibrary,
                   std::initializer_list<CFunctionSlot> table) {
    bool bAll = true;
    for (const CFunctionSlot& slot : table) {
        const ProcAddress pfnFound = hLibrary != nullptr ? libraries.Lookup(hLibrary, slot.Name()) : nullptr;
        slot.Store(pfnFound);
        if (pfnFound == nullptr) bAll = false;
    }
    return bAll;
}

}  // namespace

// ---- Module instances and lists ----

CModuleInstance::CModuleInstance(const char* pszName, void* hModule) : m_hModule(hModule) {
    SetName(pszName);
}

CModuleInstance::~CModuleInstance() = default;

void CModuleInstance::SetName(const char* pszName) {
    const std::size_t cch = pszName != nullptr ? std::strlen(pszName) : 0;
    // Made zeroed, so the copy is terminated.
    std::unique_ptr<char[]> pszCopy = std::make_unique<char[]>(cch + 1);
    if (cch != 0) std::memcpy(pszCopy.get(), pszName, cch);
    m_pszName = std::move(pszCopy);
}

void CModuleInstance::AddModule(std::unique_ptr<CModuleInstance> pModule) {
    if (m_pModuleList == nullptr) m_pModuleList = std::make_unique<CModuleList>();
    m_pModuleList->Add(std::move(pModule));
}

CExeModuleInstance::CExeModuleInstance(const char* pszName, void* hModule, std::uint32_t dwProcessId)
    : CModuleInstance(pszName, hModule), m_dwProcessId(dwProcessId) {}

CModuleList::~CModuleList() { Clear(); }

CModuleInstance* CModuleList::Add(std::unique_ptr<CModuleInstance> pEntry) {
    // When the append throws, pEntry still holds the entry and deletes it.
    m_entries.push_back(std::move(pEntry));
    return m_entries.back().get();
}

void CModuleList::Clear() { m_entries.clear(); }

CLibHandler::~CLibHandler() = default;

// ---- PSAPI ----

CPsapiHandler::CPsapiHandler(CModuleList* pProcesses)
    : m_pProcesses(pProcesses),
      m_hPsapi(nullptr),
      m_pfnEnumProcesses(nullptr),
      m_pfnEnumProcessModules(nullptr),
      m_pfnGetModuleFileNameExA(nullptr),
      m_pfnGetProcessImageFileNameA(nullptr),
      m_libraries(SystemLibraries()),
      m_handles(ProcessHandles()) {}

CPsapiHandler::~CPsapiHandler() {
    if (m_hPsapi != nullptr) m_libraries.Free(m_hPsapi);
}

int CPsapiHandler::LoadFunctions() {
    if (m_hPsapi == nullptr) m_hPsapi = m_libraries.Load(kPsapiLibrary);
    if (m_hPsapi == nullptr) return 0;
    const bool bAll = BindFunctions(m_libraries, m_hPsapi,
                                    {{"EnumProcesses", m_pfnEnumProcesses},
                                     {"EnumProcessModules", m_pfnEnumProcessModules},
                                     {"GetModuleFileNameExA", m_pfnGetModuleFileNameExA}});
    // Optional: the names listing falls back to GetModuleFileNameExA without it.
    BindFunction(m_libraries, m_hPsapi, "GetProcessImageFileNameA", m_pfnGetProcessImageFileNameA);
    return bAll ? 1 : 0;
}

int CPsapiHandler::FillProcessList() { return FillFromProcessIds(true); }

int CPsapiHandler::FillProcessNames() { return FillFromProcessIds(false); }

int CPsapiHandler::FillFromProcessIds(bool bModules) {
    if (m_pProcesses == nullptr || LoadFunctions() != 1) return 0;

    // A listing that fills the buffer may have been cut short, and the STEP 5
    // check must not miss a process: the listing is asked again with room
    // for twice as many, up to kMaxProcessIds. A list still full then cannot
    // be told complete, which counts as a listing that failed.
    std::vector<std::uint32_t> processIds(kMaxEntries);
    std::uint32_t cbReturned = 0;
    for (;;) {
        const std::uint32_t cbBuffer = static_cast<std::uint32_t>(processIds.size() * sizeof(processIds[0]));
        if (!m_pfnEnumProcesses(processIds.data(), cbBuffer, &cbReturned)) return 0;
        if (cbReturned < cbBuffer) break;
        if (processIds.size() >= kMaxProcessIds) return 0;
        processIds.resize(processIds.size() * 2);
    }
    const std::size_t nProcesses = cbReturned / sizeof(processIds[0]);

    for (std::size_t i = 0; i < nProcesses; ++i) {
        CScopedSystemHandle process(m_handles,
                                    m_handles.OpenProcessById(kProcessQueryAndRead, false, processIds[i]));
        if (!process.IsValid()) continue;
        auto pEntry = bModules ? NewExeEntry(process.Get(), processIds[i])
                               : NewNamedEntry(process.Get(), processIds[i]);
        if (pEntry == nullptr) continue;
        CModuleInstance* pProcess = m_pProcesses->Add(std::move(pEntry));
        if (bModules) FillModuleList(pProcess);
    }
    return 1;
}

std::unique_ptr<CExeModuleInstance> CPsapiHandler::NewExeEntry(SystemHandle hProcess,
                                                               std::uint32_t dwProcessId) {
    void* ahModules[kMaxEntries];
    std::uint32_t cbNeeded = 0;
    if (!m_pfnEnumProcessModules(hProcess, ahModules, sizeof(ahModules), &cbNeeded)) return nullptr;
    if (cbNeeded < sizeof(ahModules[0])) return nullptr;

    char szName[kMaxPathBytes] = {};
    m_pfnGetModuleFileNameExA(hProcess, ahModules[0], szName, sizeof(szName));
    szName[sizeof(szName) - 1] = '\0';
    return std::make_unique<CExeModuleInstance>(szName, ahModules[0], dwProcessId);
}

std::unique_ptr<CExeModuleInstance> CPsapiHandler::NewNamedEntry(SystemHandle hProcess,
                                                                 std::uint32_t dwProcessId) {
    // GetProcessImageFileNameA is one query of the kernel and reads nothing
    // of the other process; GetModuleFileNameExA without a module handle
    // reads the executable's entry of its loader data. The second serves
    // where PSAPI lacks the first, and where the first fails: the device form
    // of a deep path may not fit a buffer that its drive form fits.
    char szName[kMaxPathBytes] = {};
    std::uint32_t cchName = 0;
    if (m_pfnGetProcessImageFileNameA != nullptr)
        cchName = m_pfnGetProcessImageFileNameA(hProcess, szName, sizeof(szName));
    if (cchName == 0) {
        std::memset(szName, 0, sizeof(szName));
        cchName = m_pfnGetModuleFileNameExA(hProcess, nullptr, szName, sizeof(szName));
    }
    // A failed read may leave part of a name behind; it counts as none.
    if (cchName == 0) szName[0] = '\0';
    szName[sizeof(szName) - 1] = '\0';
    return std::make_unique<CExeModuleInstance>(szName, nullptr, dwProcessId);
}

int CPsapiHandler::FillModuleList(CModuleInstance* pProcess) {
    CExeModuleInstance* pExe = dynamic_cast<CExeModuleInstance*>(pProcess);
    if (pExe == nullptr || LoadFunctions() != 1) return 0;
    // The process is opened by its identifier: listing every process again
    // to find it would open each one n times over a list of n processes.
    CScopedSystemHandle process(m_handles,
                                m_handles.OpenProcessById(kProcessQueryAndRead, false, pExe->m_dwProcessId));
    if (process.IsValid()) AddModulesOf(process.Get(), pExe);
    return 1;
}

void CPsapiHandler::AddModulesOf(SystemHandle hProcess, CModuleInstance* pProcess) {
    void* ahModules[kMaxEntries];
    std::uint32_t cbNeeded = 0;
    if (!m_pfnEnumProcessModules(hProcess, ahModules, sizeof(ahModules), &cbNeeded)) return;
    // cbNeeded tells the size of the whole list, which may exceed the buffer.
    const std::size_t nModules = std::min<std::size_t>(cbNeeded, sizeof(ahModules)) / sizeof(ahModules[0]);
    for (std::size_t i = 0; i < nModules; ++i) {
        char szName[kMaxPathBytes] = {};
        m_pfnGetModuleFileNameExA(hProcess, ahModules[i], szName, sizeof(szName));
        szName[sizeof(szName) - 1] = '\0';
        pProcess->AddModule(std::make_unique<CModuleInstance>(szName, ahModules[i]));
    }
}

// ---- Toolhelp32 ----

CToolhelpHandler::CToolhelpHandler(CModuleList* pProcesses)
    : m_pProcesses(pProcesses),
      m_pfnCreateToolhelp32Snapshot(nullptr),
      m_pfnProcess32First(nullptr),
      m_pfnProcess32Next(nullptr),
      m_pfnModule32First(nullptr),
      m_pfnModule32Next(nullptr),
      m_libraries(SystemLibraries()),
      m_handles(ProcessHandles()) {}

int CToolhelpHandler::LoadFunctions() {
    // The kernel library stays mapped in every process, so the pointers
    // outlive the load that found them.
    CScopedLibrary kernel(m_libraries, kKernelLibrary);
    if (kernel.Get() == nullptr) return 0;
    const bool bAll = BindFunctions(m_libraries, kernel.Get(),
                                    {{"CreateToolhelp32Snapshot", m_pfnCreateToolhelp32Snapshot},
                                     {"Process32First", m_pfnProcess32First},
                                     {"Process32Next", m_pfnProcess32Next},
                                     {"Module32First", m_pfnModule32First},
                                     {"Module32Next", m_pfnModule32Next}});
    return bAll ? 1 : 0;
}

int CToolhelpHandler::FillProcessList() { return FillFromSnapshot(true); }

int CToolhelpHandler::FillProcessNames() { return FillFromSnapshot(false); }

int CToolhelpHandler::FillFromSnapshot(bool bModules) {
    if (m_pProcesses == nullptr || LoadFunctions() != 1) return 0;

    CScopedSystemHandle snapshot(m_handles, m_pfnCreateToolhelp32Snapshot(kSnapProcess, 0));
    if (!snapshot.IsValid()) return 1;
    SProcessEntry32 entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (int bMore = m_pfnProcess32First(snapshot.Get(), &entry); bMore;
         bMore = m_pfnProcess32Next(snapshot.Get(), &entry)) {
        char szName[kMaxPathBytes];
        CopyBoundedName(szName, entry.szExeFile, sizeof(entry.szExeFile));
        void* hModule = reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry.th32ModuleID));
        CModuleInstance* pProcess =
            m_pProcesses->Add(std::make_unique<CExeModuleInstance>(szName, hModule, entry.th32ProcessID));
        if (bModules) FillModuleList(pProcess);
    }
    return 1;
}

int CToolhelpHandler::FillModuleList(CModuleInstance* pProcess) {
    CExeModuleInstance* pExe = dynamic_cast<CExeModuleInstance*>(pProcess);
    if (pExe == nullptr || m_pfnCreateToolhelp32Snapshot == nullptr || m_pfnModule32First == nullptr ||
        m_pfnModule32Next == nullptr)
        return 0;

    CScopedSystemHandle snapshot(m_handles, m_pfnCreateToolhelp32Snapshot(kSnapModule, pExe->m_dwProcessId));
    if (!snapshot.IsValid()) return 1;
    SModuleEntry32 entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (int bMore = m_pfnModule32First(snapshot.Get(), &entry); bMore;
         bMore = m_pfnModule32Next(snapshot.Get(), &entry)) {
        char szName[kMaxPathBytes];
        CopyBoundedName(szName, entry.szExePath, sizeof(entry.szExePath));
        pExe->AddModule(std::make_unique<CModuleInstance>(szName, entry.hModule));
    }
    return 1;
}

// ---- Facade ----

CTaskManager::CTaskManager() : m_pProcesses(std::make_unique<CModuleList>()) {
    ISystemLibraries& libraries = SystemLibraries();
    bool bPsapi = false;
    {
        // The probe only asks whether the library loads; the back end loads
        // it again on its first fill and keeps it.
        CScopedLibrary psapi(libraries, kPsapiLibrary);
        bPsapi = psapi.Get() != nullptr;
    }
    if (bPsapi) {
        m_pHandler = std::make_unique<CPsapiHandler>(m_pProcesses.get());
    } else {
        bool bToolhelp = false;
        {
            CScopedLibrary kernel(libraries, kKernelLibraryProbe);
            PFN_CreateToolhelp32Snapshot pfnCreateSnapshot = nullptr;
            bToolhelp = BindFunction(libraries, kernel.Get(), "CreateToolhelp32Snapshot", pfnCreateSnapshot);
        }
        if (bToolhelp) m_pHandler = std::make_unique<CToolhelpHandler>(m_pProcesses.get());
    }
}

CTaskManager::~CTaskManager() {
    // The back end goes first: it points into the process list.
    m_pHandler.reset();
}

// The processes that run on the machine at one moment, each with its
// executable and the modules loaded into it, listed through whichever system
// interface is present: the process-status library (PSAPI), preferred, or
// the Toolhelp32 snapshot functions of the kernel library. Every function of
// either interface is bound at run time by name through the installed system
// libraries (base/SystemLibraries.h), so the program starts whether or not
// they exist; processes are opened and handles closed through the installed
// process handles (ProcessHandles.h).
//
// Two fills: the full listing (FillProcessList, every process with its
// modules) and the names listing (FillProcessNames, every process with its
// executable's name only). Reading a module list costs a cross-process walk
// of the target's loader data per module, so whoever needs only the names
// takes the second: one open and one name read per process, no module list.
// The STEP 5 check needs only the names. The executables' full paths
// (FindRunningExecutables in Step5Check.h) walk the modules of the few
// processes that the names listing picked out: the walk's first module is
// the executable, with its path in drive form.
//
// Ownership: the facade owns its back end and its process list; a list owns
// its entries; an entry owns its name and its module list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "base/Errors.h"
#include "base/SystemLibraries.h"
#include "processes/ProcessApi.h"
#include "processes/ProcessHandles.h"

class CModuleList;

/// One module loaded into a process.
class CModuleInstance {
public:
    /// An entry with a copy of the name (null gives an empty name) and the handle.
    explicit CModuleInstance(const char* pszName = nullptr, void* hModule = nullptr);
    virtual ~CModuleInstance();
    CModuleInstance(const CModuleInstance&) = delete;
    CModuleInstance& operator=(const CModuleInstance&) = delete;

    /// Frees the old name and stores a copy of pszName; null or empty gives "".
    void SetName(const char* pszName);
    /// Appends pModule to this process entry's module list, which is made on
    /// first use. The list owns pModule from the call on, also when it throws.
    /// Only the module walk calls it.
    void AddModule(std::unique_ptr<CModuleInstance> pModule);

    std::unique_ptr<char[]> m_pszName;           ///< the module's file name, never null
    void* m_hModule;                             ///< the module handle (its load address in that process)
    std::unique_ptr<CModuleList> m_pModuleList;  ///< the modules of a process entry, null until the first
};

/// One process: its executable module plus the process identifier.
class CExeModuleInstance : public CModuleInstance {
public:
    CExeModuleInstance(const char* pszName, void* hModule, std::uint32_t dwProcessId);

    std::uint32_t m_dwProcessId;
};

/// An ordered list of module entries, in the order the system reported
/// them. Owns its entries.
class CModuleList {
public:
    using Entries = std::deque<std::unique_ptr<CModuleInstance>>;

    CModuleList() = default;
    virtual ~CModuleList();
    CModuleList(const CModuleList&) = delete;
    CModuleList& operator=(const CModuleList&) = delete;

    std::size_t GetCount() const { return m_entries.size(); }
    /// The entry at nIndex; CInvalidArgException outside 0 to count-1.
    CModuleInstance* GetAt(std::size_t nIndex) const {
        if (nIndex >= m_entries.size()) throw CInvalidArgException("process list position out of range");
        return m_entries[nIndex].get();
    }
    /// Appends pEntry (null is kept as a null entry) and returns it, owned by
    /// the list. The list owns it from the call on, also when it throws.
    CModuleInstance* Add(std::unique_ptr<CModuleInstance> pEntry);
    /// Deletes every entry and leaves the list empty.
    void Clear();

    /// The entries in order, for reading.
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

private:
    Entries m_entries;
};

/// A back end: fills the process list and the module list of a process.
class CLibHandler {
public:
    virtual ~CLibHandler();
    /// Appends the modules of the process entry pProcess to its module list;
    /// 1 or 0. FillProcessList calls it for every entry, the path lookup for
    /// the entries it picked out of a names listing.
    virtual int FillModuleList(CModuleInstance* pProcess) = 0;
    /// Appends one entry per readable process, in the system's order, each
    /// with its module list; 1 when the interface was usable, else 0 with the
    /// list left as it was. The program takes FillProcessNames instead.
    virtual int FillProcessList() = 0;
    /// Like FillProcessList, but each entry gets only the executable's name
    /// and the process identifier: no module list is read or made.
    virtual int FillProcessNames() = 0;

protected:
    CLibHandler() = default;
};

/// The back end over the process-status library.
class CPsapiHandler : public CLibHandler {
public:
    /// Fills pProcesses (not owned), through the system libraries and process
    /// handles installed now. Loads nothing until the first fill.
    explicit CPsapiHandler(CModuleList* pProcesses);
    ~CPsapiHandler() override;
    CPsapiHandler(const CPsapiHandler&) = delete;
    CPsapiHandler& operator=(const CPsapiHandler&) = delete;

    int FillModuleList(CModuleInstance* pProcess) override;
    int FillProcessList() override;
    /// Opens each process once and reads its image path with one call (a
    /// second in drive form only when that fails); the entries have a null
    /// module handle. A process that cannot be opened is
    /// left out; one whose name cannot be read is listed with an empty name.
    int FillProcessNames() override;
    /// Loads the library on first use (kept until destruction) and binds its
    /// three functions; 1 only when all of them were found. Also binds
    /// GetProcessImageFileNameA where the library has it, which the result
    /// does not depend on.
    int LoadFunctions();

    /// The module handles read per process, and the process identifiers
    /// that a listing first makes room for.
    static constexpr std::size_t kMaxEntries = 1024;
    /// The most process identifiers a listing makes room for (1 MiB); a
    /// listing that fills even that fails.
    static constexpr std::size_t kMaxProcessIds = 256 * 1024;

protected:
    /// Appends one entry per process that opens, with its module list when
    /// bModules is set, else with its executable's name alone.
    int FillFromProcessIds(bool bModules);
    /// The entry of an open process named after its first module, or null
    /// when its modules cannot be listed.
    std::unique_ptr<CExeModuleInstance> NewExeEntry(SystemHandle hProcess, std::uint32_t dwProcessId);
    /// The entry of an open process named by one name read; never null.
    std::unique_ptr<CExeModuleInstance> NewNamedEntry(SystemHandle hProcess, std::uint32_t dwProcessId);
    /// Appends the modules of the open process hProcess to pProcess, at most kMaxEntries.
    void AddModulesOf(SystemHandle hProcess, CModuleInstance* pProcess);

    CModuleList* m_pProcesses;  ///< the process list; its entries are CExeModuleInstance objects
    LibraryHandle m_hPsapi;
    PFN_EnumProcesses m_pfnEnumProcesses;
    PFN_EnumProcessModules m_pfnEnumProcessModules;
    PFN_GetModuleFileNameExA m_pfnGetModuleFileNameExA;
    PFN_GetProcessImageFileNameA m_pfnGetProcessImageFileNameA;  ///< null where PSAPI lacks it
    /// The seams installed at construction: the library that a fill loads is
    /// freed through the same seam, whatever is installed by then.
    ISystemLibraries& m_libraries;
    IProcessHandles& m_handles;
};

/// The back end over the Toolhelp32 snapshot functions.
class CToolhelpHandler : public CLibHandler {
public:
    /// Fills pProcesses (not owned), through the system libraries and process
    /// handles installed now.
    explicit CToolhelpHandler(CModuleList* pProcesses);
    CToolhelpHandler(const CToolhelpHandler&) = delete;
    CToolhelpHandler& operator=(const CToolhelpHandler&) = delete;

    /// Uses the functions that the last FillProcessList bound; 0 before any.
    int FillModuleList(CModuleInstance* pProcess) override;
    int FillProcessList() override;
    /// The process snapshot alone: its entries carry the executable's name,
    /// so no module snapshot is taken.
    int FillProcessNames() override;
    /// Binds the five functions, releasing the kernel library again; 1 only
    /// when all of them were found.
    int LoadFunctions();

protected:
    /// Appends one entry per process of a process snapshot, with its module
    /// list when bModules is set.
    int FillFromSnapshot(bool bModules);

    CModuleList* m_pProcesses;  ///< the process list; its entries are CExeModuleInstance objects
    PFN_CreateToolhelp32Snapshot m_pfnCreateToolhelp32Snapshot;
    PFN_Process32First m_pfnProcess32First;
    PFN_Process32Next m_pfnProcess32Next;
    PFN_Module32First m_pfnModule32First;
    PFN_Module32Next m_pfnModule32Next;
    ISystemLibraries& m_libraries;
    IProcessHandles& m_handles;
};

/// The facade: picks the back end when it is made and owns it and the list.
class CTaskManager {
public:
    /// Makes the empty process list and chooses PSAPI when its library
    /// loads, else Toolhelp32 when the kernel library has its snapshot
    /// function, else no back end; all through the installed system libraries.
    CTaskManager();
    virtual ~CTaskManager();
    CTaskManager(const CTaskManager&) = delete;
    CTaskManager& operator=(const CTaskManager&) = delete;

    /// The chosen back end; null when neither interface is present.
    CLibHandler* Handler() const { return m_pHandler.get(); }
    /// The process list that the back end fills; its entries are
    /// CExeModuleInstance objects.
    CModuleList& Processes() const { return *m_pProcesses; }

private:
    std::unique_ptr<CLibHandler> m_pHandler;    ///< null when neither interface is present
    std::unique_ptr<CModuleList> m_pProcesses;  ///< never null
};

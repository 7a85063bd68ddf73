// Opening and closing the handles of the process back ends: a process by its
// identifier, and closing a process or snapshot handle. One seam is installed
// for the program; Windows builds start with the system's, other builds with
// one on which no process opens. Tests install a fake to present other
// systems. The process back ends bind their functions through the system
// libraries (base/SystemLibraries.h); only these two calls are not bound.
#pragma once

#include <cstdint>

#include "processes/ProcessApi.h"

class IProcessHandles {
public:
    virtual ~IProcessHandles() = default;
    /// Opens a process with the given access rights; null when that fails.
    virtual SystemHandle OpenProcessById(std::uint32_t dwAccess, bool bInherit,
                                         std::uint32_t dwProcessId) = 0;
    /// Closes a process or snapshot handle.
    virtual void CloseSystemHandle(SystemHandle hObject) = 0;
};

/// The installed process handles.
IProcessHandles& ProcessHandles();

/// Installs a seam, or with null the start-up one again. Not owned.
void SetProcessHandles(IProcessHandles* pHandles);

/// The platform's own: defined by Win32ProcessHandles.cpp in Windows builds,
/// by AbsentProcessHandles.cpp elsewhere.
IProcessHandles& DefaultProcessHandles();

/// Holds a process or snapshot handle and closes it when it goes. Null and
/// the invalid handle value both mean that there is nothing to close.
class CScopedSystemHandle {
public:
    CScopedSystemHandle(IProcessHandles& handles, SystemHandle hObject)
        : m_handles(handles), m_hObject(hObject) {}
    ~CScopedSystemHandle() {
        if (IsValid()) m_handles.CloseSystemHandle(m_hObject);
    }
    CScopedSystemHandle(const CScopedSystemHandle&) = delete;
    CScopedSystemHandle& operator=(const CScopedSystemHandle&) = delete;
    SystemHandle Get() const { return m_hObject; }
    bool IsValid() const { return m_hObject != nullptr && m_hObject != InvalidSystemHandle(); }

private:
    IProcessHandles& m_handles;
    SystemHandle m_hObject;
};

// Whether STEP 5 runs: some process started from an executable file whose
// name is Step5ModuleName, in whatever directory. Loaded libraries of that
// name do not count; neither does a process that cannot be read.
// Also the full paths of the executables of running processes of a name,
// for a report of what runs.
#pragma once

#include <string>
#include <vector>

/// What CheckStep5Running found.
enum EStep5State {
    kStep5NotRunning = 0,  ///< the process list was read and holds no STEP 5 process
    kStep5Running = 1,     ///< a process of STEP 5 is running
    kStep5Unknown = 2,     ///< the process list cannot be read: whether STEP 5 runs cannot be told
};

/// Whether STEP 5 runs, for a check that guards a write: kStep5Running when
/// a running process's executable file name equals Step5ModuleName, without
/// regard to letter case; kStep5Unknown when no process interface is
/// present, its listing fails, or the list comes back empty (a list that
/// could be read holds this program itself); else kStep5NotRunning. Lists
/// the processes anew on every call and keeps nothing.
int CheckStep5Running();

/// True only when CheckStep5Running finds STEP 5 running; false also when
/// it cannot tell, so it must not guard a write.
bool IsStep5Running();

/// The full paths of the executables of the running processes whose
/// executable file name is pszFileName (e.g. Step5ModuleName), without
/// regard to letter case, in the system's order: the executable module of
/// each such process, from a walk of its modules. A process whose modules
/// cannot be walked gives the name that the process listing gave. false, with
/// paths empty, when the process list cannot be read (as for kStep5Unknown).
bool FindRunningExecutables(const char* pszFileName, std::vector<std::string>& paths);

/// Writes the last component of the path pszSource into pszDest: the text
/// after the last backslash or slash, or after a drive "X:". Double-byte
/// characters are taken whole. Empty when the base name or the extension is
/// 256 bytes or longer. pszDest may be pszSource and needs room for a copy of it.
void StripToFileName(char* pszDest, const char* pszSource);

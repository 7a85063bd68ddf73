// An idle process for the start-up benchmark: it waits forever and only adds
// to the number of processes that the STEP 5 check has to look at.
//
//   lintra_bench_idle.exe            waits until it is ended
//   lintra_bench_idle.exe spawn N    starts N waiting copies of itself and
//                                    ends; its exit code is how many could
//                                    not be started
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

/// Starts one waiting copy of this program; true when it runs.
bool StartIdleCopy(const char* pszExe) {
    char szCommandLine[MAX_PATH + 3];
    lstrcpynA(szCommandLine + 1, pszExe, MAX_PATH);
    szCommandLine[0] = '"';
    lstrcatA(szCommandLine, "\"");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(pszExe, szCommandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &si, &pi)) {
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc >= 3 && std::strcmp(__argv[1], "spawn") == 0) {
        char szExe[MAX_PATH] = "";
        const DWORD cch = GetModuleFileNameA(nullptr, szExe, MAX_PATH);
        if (cch == 0 || cch >= MAX_PATH) return 1;
        const int nCopies = std::atoi(__argv[2]);
        int nFailed = 0;
        for (int i = 0; i < nCopies; ++i) {
            if (!StartIdleCopy(szExe)) ++nFailed;
        }
        return nFailed;
    }
    // No console, no window: a wait that never ends costs nothing.
    for (;;) Sleep(INFINITE);
}

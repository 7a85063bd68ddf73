// Another instance of the tool at OK, for the write lock test: it reads the
// driver file's table as the start-up does, says it is ready, waits for the
// go, then writes with OK's guarded write, COM 1 set to the name it was
// given. The wait it is given is spent inside the lock, after the re-read
// and before the write, as a slow write would. Its exit code is the
// guarded write's result (10 and up: it could not get as far).
//
//   lintra_write_probe.exe <COM 1 name> <wait ms> <ready semaphore> <go event>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/WriteLock.h"
#include "driverfile/DriverFile.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc != 5) return 10;
    const std::string strName = __argv[1];
    const DWORD dwWaitMs = static_cast<DWORD>(std::strtoul(__argv[2], nullptr, 10));
    if (!BuildDriverPaths() || !ReadDeviceNameTable()) return 11;

    HANDLE hReady = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, __argv[3]);
    HANDLE hGo = OpenEventA(SYNCHRONIZE, FALSE, __argv[4]);
    if (hReady == nullptr || hGo == nullptr) return 12;
    ReleaseSemaphore(hReady, 1, nullptr);
    if (WaitForSingleObject(hGo, 60000) != WAIT_OBJECT_0) return 13;

    return WriteDeviceNameTableGuarded([&] {
        Sleep(dwWaitMs);
        SetPortAssignment(0, strName);
    });
}

// Tells every top-level window that serial ports came or went, with the
// messages Windows sends when a USB-to-serial adapter is plugged in or out:
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE for each
// port, then DBT_DEVNODES_CHANGED. The demo runs it after it has entered or
// removed the simulated adapter's registry entries.
//
//   lintra_device_broadcast.exe arrival|removal PORT...
//
// Exit code 0 when every message was sent, 1 when one could not be, 2 for
// wrong arguments.
#include <windows.h>
// dbt.h needs the types of windows.h.
#include <dbt.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

/// Sends one message to every top-level window; false when the broadcast failed.
bool Broadcast(WPARAM nEvent, LPARAM lParam) {
    DWORD_PTR dwResult = 0;
    return SendMessageTimeoutA(HWND_BROADCAST, WM_DEVICECHANGE, nEvent, lParam, SMTO_ABORTIFHUNG, 5000,
                               &dwResult) != 0;
}

/// The event for one port, with the port's name after the structure.
bool BroadcastPort(WPARAM nEvent, const char* pszPort) {
    std::vector<char> buffer(sizeof(DEV_BROADCAST_PORT_A) + strlen(pszPort), '\0');
    DEV_BROADCAST_PORT_A* pPort = reinterpret_cast<DEV_BROADCAST_PORT_A*>(buffer.data());
    pPort->dbcp_size = static_cast<DWORD>(buffer.size());
    pPort->dbcp_devicetype = DBT_DEVTYP_PORT;
    memcpy(pPort->dbcp_name, pszPort, strlen(pszPort) + 1);
    return Broadcast(nEvent, reinterpret_cast<LPARAM>(pPort));
}

}  // namespace

int main(int argc, char** argv) {
    const bool bArrival = argc >= 3 && strcmp(argv[1], "arrival") == 0;
    const bool bRemoval = argc >= 3 && strcmp(argv[1], "removal") == 0;
    if (!bArrival && !bRemoval) {
        fprintf(stderr, "usage: %s arrival|removal PORT...\n", argv[0]);
        return 2;
    }
    bool bAllSent = true;
    for (int i = 2; i < argc; ++i) {
        if (!BroadcastPort(bArrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, argv[i])) {
            fprintf(stderr, "cannot broadcast the %s of %s: error %lu\n", argv[1], argv[i], GetLastError());
            bAllSent = false;
        }
    }
    if (!Broadcast(DBT_DEVNODES_CHANGED, 0)) bAllSent = false;
    return bAllSent ? 0 : 1;
}

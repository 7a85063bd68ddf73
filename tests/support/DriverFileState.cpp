#include "tests/support/DriverFileState.h"

#include <string>

#include "driverfile/DriverFile.h"

void ResetDriverFileState() {
    // The product writes the paths only in BuildDriverPaths, which never
    // empties them; only a test needs them empty again.
    g_strDriverPath.clear();
    g_strBackupPath.clear();
    g_strSparePath.clear();
    for (int nPort = 0; nPort < 4; ++nPort) SetPortAssignment(nPort, std::string());
}

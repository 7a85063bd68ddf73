/*
 * Empties both port lists and the three driver paths, then sets each of the four port assignments
 * to an empty string.
 */
#include "tests/support/ProcessState.h"

#include <string>

#include "driverfile/DriverFile.h"

void ResetProcessState() {
    ClearProcessPortLists();
    ClearDriverPaths();
    for (int nPort = 0; nPort < 4; ++nPort) SetPortAssignment(nPort, std::string());
}

// For tests: the process-wide values (the two port lists, the three driver
// paths, the four port assignments) put back as they are when the process
// starts, so that each case starts afresh. Every test that touches them calls
// ResetProcessState: in its fixture's SetUp and TearDown, and wherever a case
// needs them empty again.
#pragma once

/// Empties the two port lists, the three driver paths and the four port
/// assignments.
void ResetProcessState();

// The product writes each value in one place only, and never empties the lists
// or the paths; these two hooks do, for ResetProcessState alone. Each is
// defined beside the storage it empties, which is private to its file, and
// declared here only: no product header offers them.

/// Empties g_arSerialComm and g_arVirtualComm (defined in inventory/CommEnum.cpp).
void ClearProcessPortLists();
/// Empties the three driver paths (defined in driverfile/DriverPaths.cpp).
void ClearDriverPaths();

// For tests: the driver file subsystem's process-wide values put back as they
// are when the process starts, so that each case starts afresh.
#pragma once

/// Empties the three driver paths and the four port assignments.
void ResetDriverFileState();

// The driver file as the subsystem holds it in memory, for the routines that
// read or patch its device-name table and the ones that compare it with its
// backup copy. Internal to the driver file subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Reads the whole driver file at the path into a buffer of its size; false
/// unless all of it arrived (or the buffer cannot be had).
bool ReadDriverImage(const std::string& strPath, std::vector<uint8_t>& image);

/// Writes a name into one 16-unit slot of the table: each byte of the name
/// one unit, the units after it zero.
void WriteSlot(uint8_t* pSlot, const std::string& strName);

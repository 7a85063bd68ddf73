// Our own PE image checksum, the tests' measure of what the system's image
// checksum function gives: the fakes compute with it, the synthetic driver
// images carry it, and the tests compare the program's results with it. The
// program itself takes the system's function (CheckSumMappedFile).
#pragma once

#include <cstddef>
#include <cstdint>

/// The standard PE image checksum: the image summed as 16-bit little-endian
/// words with the carry folded back after each addition, the CheckSum field
/// counted as zero (when the image has one), folded to 16 bits, plus the
/// length. An odd last byte counts as a word of its own.
uint32_t ComputeImageChecksum(const uint8_t* pImage, size_t cbImage);

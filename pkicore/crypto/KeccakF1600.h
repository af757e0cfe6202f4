// Keccak-f[1600] (Keccak-p[1600, 24] of FIPS 202), shared by both sponges.
#pragma once

#include <cstdint>

// Permutes the 25 lanes; lane (x, y) is at index x + 5y.
void keccakF1600(uint64_t lanes[25]);

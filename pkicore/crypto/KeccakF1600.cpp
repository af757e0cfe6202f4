/*
 * Applies Keccak-f[1600] in place: 24 rounds, each mixing column parities into every lane,
 * rotating and relocating the lanes through a scratch array, combining each row nonlinearly, and
 * then XORing a round constant into lane 0.
 */
#include "KeccakF1600.h"

#include "ByteOrder.h"

namespace {

using byteorder::rotl64;

constexpr uint64_t kRoundConstant[24] = {
    0x0000000000000001ull, 0x0000000000008082ull, 0x800000000000808aull, 0x8000000080008000ull,
    0x000000000000808bull, 0x0000000080000001ull, 0x8000000080008081ull, 0x8000000000008009ull,
    0x000000000000008aull, 0x0000000000000088ull, 0x0000000080008009ull, 0x000000008000000aull,
    0x000000008000808bull, 0x800000000000008bull, 0x8000000000008089ull, 0x8000000000008003ull,
    0x8000000000008002ull, 0x8000000000000080ull, 0x000000000000800aull, 0x800000008000000aull,
    0x8000000080008081ull, 0x8000000000008080ull, 0x0000000080000001ull, 0x8000000080008008ull};

// Rotation offset of lane x + 5y (rho).
constexpr unsigned kRho[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                               25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

// Where lane x + 5y moves (pi): to (y, 2x + 3y).
constexpr int piTarget(int i) {
  // For example, lane 1 (x = 1, y = 0) moves to index 0 + 5 * 2 = 10.
  const int x = i % 5, y = i / 5;
  return y + 5 * ((2 * x + 3 * y) % 5);
}

}  // namespace

void keccakF1600(uint64_t a[25]) {
  for (int round = 0; round < 24; ++round) {
    uint64_t c[5], b[25];
#pragma GCC unroll 5
    // c[x] is the parity of column x across its five rows.
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) {
      // Each column is XORed with the parity of its left neighbour and the rotated parity of its
      // right neighbour.
      const uint64_t d = c[(x + 4) % 5] ^ rotl64(c[(x + 1) % 5], 1);
#pragma GCC unroll 5
      for (int y = 0; y < 25; y += 5) a[x + y] ^= d;
    }
#pragma GCC unroll 25
    // Rotation and relocation are done together into b, because chi needs every moved lane before
    // it can overwrite a.
    for (int i = 0; i < 25; ++i) b[piTarget(i)] = rotl64(a[i], kRho[i]);
#pragma GCC unroll 5
    for (int y = 0; y < 25; y += 5) {
#pragma GCC unroll 5
      // Each lane is XORed with the AND of its second neighbour and the complement of its first
      // neighbour in the same row.
      for (int x = 0; x < 5; ++x) a[x + y] = b[x + y] ^ (~b[(x + 1) % 5 + y] & b[(x + 2) % 5 + y]);
    }
    // Only lane 0 receives the round constant.
    a[0] ^= kRoundConstant[round];
  }
}

/*
 * Implements the SHAKE128 and SHAKE256 sponge on a 200-byte Keccak state. absorb XORs whole blocks
 * of input into the lanes, buffering any partial block. finalize pads the buffered bytes, XORs
 * them in, and fills the buffer with the first output block. squeeze then delivers bytes from the
 * buffer, permuting again whenever it runs out. The order is init, absorb any number of times,
 * finalize, then squeeze any number of times.
 */
#include "HashSHAKE.h"

#include <cstring>

#include "ByteOrder.h"
#include "KeccakF1600.h"

namespace {

// XORs rate / 8 lanes: 21 for a rate of 168 and 17 for 136.
void xorBlockIntoLanes(HashSHAKE& state) {
  for (uint32_t i = 0; i < state.rate / 8; ++i) {
    state.lanes[i] ^= byteorder::loadLE64(state.buffer + 8 * i);
  }
}

// Permutes and copies the first `rate` bytes of the lanes into the buffer.
void nextOutputBlock(HashSHAKE& state) {
  keccakF1600(state.lanes);
  for (uint32_t i = 0; i < state.rate / 8; ++i) {
    byteorder::storeLE64(state.buffer + 8 * i, state.lanes[i]);
  }
  state.position = state.rate;
}

}  // namespace

void HashSHAKE::init(HashSHAKE& state, uint32_t rate) {
  std::memset(&state, 0, sizeof state);
  state.rate = rate;
}

void HashSHAKE::permute(HashSHAKE& state) { keccakF1600(state.lanes); }

void HashSHAKE::absorb(HashSHAKE& state, const uint8_t* data, size_t len) {
  // Whole blocks at a block start go into the lanes without the buffer.
  if (state.position == 0) {
    // The direct path is used only when nothing is buffered; otherwise the new bytes would land
    // ahead of the buffered ones.
    for (; len >= state.rate; data += state.rate, len -= state.rate) {
      for (uint32_t i = 0; i < state.rate / 8; ++i) {
        state.lanes[i] ^= byteorder::loadLE64(data + 8 * i);
      }
      permute(state);
    }
  }
  while (len > 0) {
    const size_t room = state.rate - state.position;
    const size_t take = len < room ? len : room;
    std::memcpy(state.buffer + state.position, data, take);
    state.position += take;
    data += take;
    len -= take;
    if (state.position == state.rate) {
      xorBlockIntoLanes(state);
      permute(state);
      state.position = 0;
    }
  }
}

void HashSHAKE::finalize(HashSHAKE& state) {
  // position is always below rate here, because absorb folds in any full buffer. When position is
  // rate - 1, both padding bits go into the same byte, giving 0x9F.
  std::memset(state.buffer + state.position, 0, state.rate - state.position);
  state.buffer[state.position] |= 0x1F;
  state.buffer[state.rate - 1] |= 0x80;
  xorBlockIntoLanes(state);
  nextOutputBlock(state);
}

void HashSHAKE::squeeze(HashSHAKE& state, uint8_t* out, size_t len) {
  while (len > 0) {
    if (state.position == 0) nextOutputBlock(state);
    // position counts the bytes still undelivered, so delivery resumes at offset rate - position.
    // Just after finalize that offset is 0.
    const size_t take = len < state.position ? len : size_t(state.position);
    if (out != nullptr) {
      std::memcpy(out, state.buffer + (state.rate - state.position), take);
      out += take;
    }
    // Skipped output still uses up bytes, so a later squeeze continues after them.
    state.position -= take;
    len -= take;
  }
}

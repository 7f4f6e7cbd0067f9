/*
 * Collects encoder output in a growable memory block. blockSink makes a ByteSink whose put is
 * appendToBlock and whose context is the block. releaseByteBlock frees the memory and resets size
 * and capacity to zero.
 */
#include "output/byte_sink.h"

#include <cstring>

#include "core/app_state.h"

bool appendToBlock(ByteBlock* block, const unsigned char* bytes, int64_t n) {
  // A negative n is refused, and needed is held to at most INT64_MAX / 2, so the sum cannot
  // overflow.
  if (n < 0 || n > INT64_MAX / 2 - block->size) return false;
  const int64_t needed = block->size + n;
  if (needed > block->capacity) {
    // Grows by half, at least to needed and at least 4096: capacity 10000 and needed 12000 give
    // 15000.
    int64_t capacity = block->capacity + block->capacity / 2;
    if (capacity < needed) capacity = needed;
    if (capacity < 4096) capacity = 4096;
    void* grown = resizeBlock(block->bytes, static_cast<uint64_t>(capacity));
    // Returns before any field changes, so size and capacity still describe the old memory.
    if (grown == nullptr) return false;
    block->bytes = static_cast<unsigned char*>(grown);
    block->capacity = capacity;
  }
  if (n > 0) std::memcpy(block->bytes + block->size, bytes, static_cast<size_t>(n));
  block->size = needed;
  return true;
}

ByteSink blockSink(ByteBlock* block) {
  ByteSink sink;
  sink.put = [](void* context, const unsigned char* bytes, int64_t n) {
    return appendToBlock(static_cast<ByteBlock*>(context), bytes, n);
  };
  sink.context = block;
  return sink;
}

void releaseByteBlock(ByteBlock* block) {
  releaseBlock(block->bytes);
  *block = ByteBlock{};
}

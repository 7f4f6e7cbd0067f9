// Where an encoder puts the bytes of the file it makes: a plain record of a
// function and its context, so that the same encoder fills a block in
// memory or a file on its way to its target (output/work_file.h), and never
// opens the target itself.
#pragma once

#include <cstdint>

struct ByteSink {
  // Takes the next n bytes of the file (n >= 0); returns false when it
  // cannot, and the encoder then stops with kWriteFailed.
  bool (*put)(void* context, const unsigned char* bytes, int64_t n) = nullptr;
  void* context = nullptr;
};

// Bytes in memory, grown as they come: the first `size` of `capacity`.
struct ByteBlock {
  unsigned char* bytes = nullptr;
  int64_t size = 0;
  int64_t capacity = 0;
};

// Appends n bytes to the block, growing it by at least half each time;
// false when the memory cannot be had (the block then unchanged).
bool appendToBlock(ByteBlock* block, const unsigned char* bytes, int64_t n);

// A sink that appends to `block`.
ByteSink blockSink(ByteBlock* block);

// Releases the block's memory and empties it; an empty block is harmless.
void releaseByteBlock(ByteBlock* block);

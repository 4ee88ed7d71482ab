// Inside the table files' code: what the registry and the block cache share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "egtb.h"

// Registered parts of each table side, one bit a part: read by the probes of both threads without
// the lock, cleared under it when a part proves unreadable.
extern std::atomic<uint16_t> egtb_registered_parts[kEgtbTableCount][2];

// The two decode blocks a cache miss on a compressed file borrows (under the cache lock).
extern EgtbDecodeState* decode_blocks[2];

// Guards the cache, the open files, the decode blocks and the forgetting of parts.
extern std::mutex egtb_cache_lock;

// Forgets a part that cannot be read: its name, file and decoder (under the cache lock, or while
// no search runs).
void EgtbForgetPart(int table, int side, int part);

// Decode-block size and the scratch output a whole-block decode may need.
constexpr int kEgtbDecodeBlockSize = 8192;

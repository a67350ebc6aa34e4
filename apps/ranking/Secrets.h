// Random tokens and the hashes that the database keeps of players' keys.
#pragma once

#include <cstdint>
#include <string>

namespace ranking {

/// `bytes` random bytes from the kernel's generator, as lowercase hex.
std::string randomHex(std::size_t bytes);
uint32_t randomSeed();
/// SHA-256 of `text`, as lowercase hex. Keys carry 128 random bits: a fast hash is enough.
std::string sha256Hex(const std::string& text);

}  // namespace ranking

// SHA-256 digests (OpenSSL's libcrypto) for the checkpoints: of the inputs a
// run's results depend on, and of every saved block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plumex::mc {

using Digest = std::array<std::uint8_t, 32>;

/// The SHA-256 of `bytes`. Thread-safe.
Digest sha256(std::string_view bytes);

/// The digest as 64 lower-case hexadecimal digits.
std::string hexText(const Digest& digest);

}  // namespace plumex::mc

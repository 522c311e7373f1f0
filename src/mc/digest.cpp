/*
 * Computes SHA-256 through OpenSSL's one-shot EVP_Digest and writes a digest as lower-case hex,
 * high nibble first.
 */
#include "mc/digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace plumex::mc {

Digest sha256(std::string_view bytes) {
  Digest digest{};
  unsigned int length = 0;
  // A failed call or a length other than 32 throws.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

std::string hexText(const Digest& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    text += "0123456789abcdef"[byte >> 4];
    text += "0123456789abcdef"[byte & 15];
  }
  return text;
}

}  // namespace plumex::mc

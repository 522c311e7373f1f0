/*
 * Computes SHA-256 digests of files and byte strings through OpenSSL's EVP interface, and reads
 * the file set out of a run record's JSON text. Digest owns one EVP context: the constructor
 * initializes it, add feeds pieces in call order, and hex finalizes it. FlatJson walks the JSON
 * text once, with bounded nesting, and flattens every scalar into a map keyed by its dotted path.
 * readRecordedSet then looks only at input.sha256 and at outputs.N.file, .bytes and .sha256, with
 * N counting up from 0.
 */
#include "api/run_record.hpp"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "api/utf8.hpp"

namespace plumex::detail {
namespace {

// A SHA-256 digest fed piece by piece.
class Digest {
 public:
  // The deleter also frees the context when the constructor throws after allocation, because
  // context_ is already a constructed member at that point.
  Digest() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 is not available");
    }
  }
  // Pieces are hashed in call order, so feeding a text in chunks gives the same digest as feeding
  // it all at once.
  void add(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
  // Finalizes the context and writes each of the length bytes as two lower-case hex digits.
  // SHA-256's 32 bytes give the 64 characters that isDigest expects.
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      char pair[3];
      // The %02x format pads to two digits, so byte 0x0a gives 0a. The pair buffer holds the two
      // digits and the terminator.
      std::snprintf(pair, sizeof pair, "%02x", digest[i]);
      text += pair;
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

}  // namespace

std::string fileSha256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  Digest digest;
  std::array<char, 1 << 16> buffer;
  // Reads 64 KiB at a time. The last read is short and sets failbit, but gcount still reports the
  // bytes it got, so they are hashed before the loop ends. An empty file hashes no bytes.
  while (in) {
    in.read(buffer.data(), buffer.size());
    if (in.gcount() > 0) digest.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // End of file sets failbit as well, so only badbit tells a read error apart from a normal end.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return digest.hex();
}

std::string sha256(std::string_view bytes) {
  Digest digest;
  digest.add(bytes.data(), bytes.size());
  return digest.hex();
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// JSON text read into its scalars, each under its path ("input.sha256",
// "outputs.1.bytes"): strings decoded, numbers, true, false and null kept as
// written. Nesting is bounded, so that no text makes the reader recurse
// without end.
class FlatJson {
 public:
  explicit FlatJson(std::string_view text) : text_(text) {}

  // The whole text must be one value with only blanks after it; any text past that value gives
  // nullopt. The map is moved out, so read serves once per reader.
  std::optional<std::map<std::string, std::string>> read() {
    if (!value("", 0)) return std::nullopt;
    blanks();
    if (at_ != text_.size()) return std::nullopt;
    return std::move(values_);
  }

 private:
  // value refuses any value deeper than this. Each object or array adds one level to its members.
  static constexpr int MAXDEPTH = 32;

  void blanks() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
  }
  // Skips blanks, then consumes c only when it comes next. On a mismatch, at_ is left just after
  // the blanks.
  bool take(char c) {
    blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Top-level keys get no leading dot: key sha256 under path input gives input.sha256.
  static std::string joined(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

  bool value(const std::string& path, int depth) {
    blanks();
    if (depth > MAXDEPTH || at_ >= text_.size()) return false;
    if (text_[at_] == '{') return object(path, depth);
    if (text_[at_] == '[') return array(path, depth);
    std::string scalar;
    if (text_[at_] == '"') {
      if (!string(scalar)) return false;
    } else {
      // A bare run of characters up to a blank, comma or closing bracket is stored verbatim,
      // unchecked against JSON number or literal syntax. An empty run, as at the ] of [1,], fails.
      const std::size_t start = at_;
      while (at_ < text_.size() && !isBlank(text_[at_]) &&
             std::string_view(",]}").find(text_[at_]) == std::string_view::npos)
        ++at_;
      if (at_ == start) return false;
      scalar = text_.substr(start, at_ - start);
    }
    // A repeated key replaces the earlier value. Empty objects and arrays leave no entry.
    values_[path] = std::move(scalar);
    return true;
  }

  bool object(const std::string& path, int depth) {
    ++at_;
    if (take('}')) return true;
    do {
      std::string key;
      blanks();
      // A quoted key must follow every comma, so a trailing comma in an object fails.
      if (at_ >= text_.size() || text_[at_] != '"' || !string(key) || !take(':')) return false;
      if (!value(joined(path, key), depth + 1)) return false;
    } while (take(','));
    return take('}');
  }

  bool array(const std::string& path, int depth) {
    ++at_;
    if (take(']')) return true;
    std::size_t index = 0;
    do {
      // Elements are keyed by their position from 0, as in outputs.0.file.
      if (!value(joined(path, std::to_string(index++)), depth + 1)) return false;
    } while (take(','));
    return take(']');
  }

  bool hex4(unsigned& code) {
    if (at_ + 4 > text_.size()) return false;
    // from_chars in base 16 takes upper- or lower-case digits, and all four must be consumed: 00e9
    // gives 0xE9.
    const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    if (ec != std::errc() || end != text_.data() + at_ + 4) return false;
    at_ += 4;
    return true;
  }

  // At the opening quote; a lone surrogate becomes U+FFFD.
  bool string(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Raw control characters are refused, as is a backslash that ends the text.
      if (static_cast<unsigned char>(c) < 0x20 || (c == '\\' && at_ >= text_.size())) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = text_[at_++];
      // plain and meaning pair by position: n at index 5 maps to a newline.
      const std::string_view plain = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = plain.find(e); k != std::string_view::npos) {
        out += meaning[k];
        continue;
      }
      unsigned code = 0;
      if (e != 'u' || !hex4(code)) return false;
      if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
        at_ += 2;
        unsigned low = 0;
        if (!hex4(low)) return false;
        code = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
      } else if (code >= 0xD800 && code < 0xE000) {
        code = 0xFFFD;
      }
      appendUtf8(out, code);
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::map<std::string, std::string> values_;
};

bool isDigest(const std::string& text) {
  // Upper-case digits are refused, since hex writes lower case.
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::optional<RecordedSet> readRecordedSet(std::string_view json) {
  const std::optional<std::map<std::string, std::string>> values = FlatJson(json).read();
  if (!values) return std::nullopt;
  const auto find = [&](const std::string& key) -> const std::string* {
    const auto at = values->find(key);
    return at == values->end() ? nullptr : &at->second;
  };
  RecordedSet set;
  const std::string* input = find("input.sha256");
  if (!input || !isDigest(*input)) return std::nullopt;
  set.inputSha256 = *input;
  // Outputs are read from index 0 until one has no file key, so entries after a gap in the indices
  // are ignored. A file whose bytes or sha256 is missing or malformed rejects the whole record.
  for (std::size_t i = 0;; ++i) {
    const std::string item = "outputs." + std::to_string(i) + ".";
    const std::string *file = find(item + "file"), *bytes = find(item + "bytes"), *digest = find(item + "sha256");
    if (!file) break;
    std::uintmax_t size = 0;
    if (!bytes || !digest || !isDigest(*digest)) return std::nullopt;
    // bytes must be plain decimal digits filling the whole value. A sign, a fraction such as 12.0,
    // or a value too large for uintmax_t makes the record fail.
    const auto [end, ec] = std::from_chars(bytes->data(), bytes->data() + bytes->size(), size);
    if (ec != std::errc() || end != bytes->data() + bytes->size()) return std::nullopt;
    set.outputs.push_back({*file, size, *digest});
  }
  if (set.outputs.empty()) return std::nullopt;
  return set;
}

}  // namespace plumex::detail

/*
 * Edits restart files as strings: the checksum line is cut off, the content changed, and a new
 * hash computed over the result.
 */
#include "support/restart_file.hpp"

#include <cstdint>
#include <cstdio>

namespace uvwp::testing {

std::size_t values_at(const std::string& file) { return file.find("\ndata\n") + 6; }

std::string sealed(const std::string& content) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : content) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the high bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char sum[32];
  std::snprintf(sum, sizeof sum, "checksum %016llx\n", static_cast<unsigned long long>(h));
  return content + sum;
}

// Searched from the end, because the binary values before it could hold the same bytes by chance.
std::string content_of(const std::string& file) { return file.substr(0, file.rfind("checksum ")); }

std::string with_line(const std::string& file, const std::string& key, const std::string& line) {
  std::string c = content_of(file);
  // The newline before the key ties the match to a line start; the line's own ending newline is
  // kept.
  const auto at = c.find("\n" + key) + 1;
  return sealed(c.replace(at, c.find('\n', at) - at, line));
}

}  // namespace uvwp::testing

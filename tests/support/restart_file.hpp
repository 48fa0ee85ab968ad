// Restart files edited by the tests, read as the format's header documents
// it: text lines up to "data", the doubles (8 bytes, least significant
// first), "end", and the line "checksum SUM", SUM the 64-bit FNV-1a hash of
// every byte before it. An edited file is sealed again, so that what the
// program refuses in it is the edit, not the checksum.
#pragma once

#include <cstddef>
#include <string>

namespace uvwp::testing {

// Where the values begin.
std::size_t values_at(const std::string& file);
// `content` with its checksum line after it.
std::string sealed(const std::string& content);
// The file without its checksum line.
std::string content_of(const std::string& file);
// The file with the header line starting with `key` replaced, sealed again.
std::string with_line(const std::string& file, const std::string& key, const std::string& line);

}  // namespace uvwp::testing

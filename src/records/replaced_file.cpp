#include "records/replaced_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace uvwp::records {

std::string temporary_name_for(const std::string& name) {
  const std::filesystem::path p(name);
  std::string base(".");
  base.append(p.filename().string()).append(".").append(std::to_string(::getpid())).append(".part");
  return (p.parent_path() / base).string();
}

ReplacedFile::ReplacedFile(std::string name) : name_(std::move(name)), temporary_(temporary_name_for(name_)) {
  std::error_code ec;
  if (std::filesystem::is_directory(name_, ec)) {
    done_ = true;
    throw FileError("cannot write " + name_ + ": " + std::strerror(EISDIR));
  }
  errno = 0;
  out_.open(temporary_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) {
    const int e = errno;
    done_ = true;
    throw FileError("cannot write " + name_ + ": " + std::strerror(e != 0 ? e : EIO));
  }
}

ReplacedFile::~ReplacedFile() {
  if (done_) return;
  out_.close();
  std::remove(temporary_.c_str());
}

void ReplacedFile::fail(const std::string& reason) {
  out_.close();
  std::remove(temporary_.c_str());
  done_ = true;
  throw FileError("cannot write " + name_ + ": " + reason);
}

void ReplacedFile::commit() {
  if (done_) return;
  errno = 0;
  out_.flush();
  if (!out_) fail(std::strerror(errno != 0 ? errno : EIO));
  out_.close();
  if (!out_) fail(std::strerror(errno != 0 ? errno : EIO));
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) fail(std::strerror(errno));
  done_ = true;
}

}  // namespace uvwp::records

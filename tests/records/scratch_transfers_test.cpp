// The scratch file's transfers on their threads: done in the order asked
// where order matters (a read after a write sees it, a write after a read
// does not overtake it), and a failure reported by every wait after it.
#include "records/scratch_transfers.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "records/replaced_file.hpp"

namespace uvwp::records {
namespace {

std::vector<unsigned char> filled(std::size_t bytes, unsigned char seed) {
  std::vector<unsigned char> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<unsigned char>(seed + 7 * i);
  return v;
}

TEST(ScratchTransfers, ReadsAndWritesOfTheSameBytesKeepTheirOrder) {
  // Several chunks each, all asked while the threads are held, then let go
  // at once: each read sees the write before it and not the one after.
  const std::size_t bytes = (5u << 20) + 12345;
  ScratchFile file("the test file");
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    ScratchTransfers transfers(file, threads);
    const auto first = filled(bytes, 1), second = filled(bytes, 2), third = filled(bytes, 3);
    std::vector<unsigned char> r1(bytes), r2(bytes), r3(bytes), r4(bytes);
    transfers.hold(true);
    transfers.write(0, first.data(), bytes);
    transfers.read(0, r1.data(), bytes);
    transfers.read(0, r2.data(), bytes);
    transfers.write(0, second.data(), bytes);
    transfers.read(0, r3.data(), bytes);
    transfers.write(0, third.data(), bytes / 2);
    const ScratchTransfers::Ticket last = transfers.read(0, r4.data(), bytes);
    transfers.hold(false);
    transfers.wait(last);
    EXPECT_TRUE(r1 == first);
    EXPECT_TRUE(r2 == first);
    EXPECT_TRUE(r3 == second);
    std::vector<unsigned char> mixed(third.begin(), third.begin() + bytes / 2);
    mixed.insert(mixed.end(), second.begin() + bytes / 2, second.end());
    EXPECT_TRUE(r4 == mixed);
  }
}

TEST(ScratchTransfers, AFailureIsReportedByEveryLaterWait) {
  // A file size limit (its signal ignored) fails the second write.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 3u << 20;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  void (*old_signal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  {
    ScratchFile file("the test file");
    ScratchTransfers transfers(file);
    const auto data = filled(2u << 20, 5);
    std::vector<unsigned char> back(data.size());
    const ScratchTransfers::Ticket ok = transfers.write(0, data.data(), data.size());
    EXPECT_NO_THROW(transfers.wait(ok));
    const ScratchTransfers::Ticket bad = transfers.write(2 << 20, data.data(), data.size());
    const ScratchTransfers::Ticket after = transfers.read(0, back.data(), back.size());
    EXPECT_THROW(transfers.wait(bad), FileError);
    EXPECT_TRUE(transfers.failed());
    try {
      transfers.wait(after);
      ADD_FAILURE() << "no failure after the failed write";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), "the test file could not be written in the scratch directory " +
                                           scratch_directory() + ": File too large");
    }
    EXPECT_THROW(transfers.wait(0), FileError);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_signal);
}

}  // namespace
}  // namespace uvwp::records

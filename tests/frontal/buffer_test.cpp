// The equation buffer (records back in reverse order, across blocks, with
// the file's transfers on their own thread, and their failures) and the
// back-substitution on hand-made records.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontal/bacsub.hpp"
#include "frontal/equation_buffer.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::frontal {
namespace {

// Record r of a reproducible sequence: width, pivot, headers, coefficients.
struct Synthetic {
  int n, w, p;
  Table1<int> LHED;
  Table1<double> QQ;
  Synthetic(int r, int nmax) : LHED(nmax), QQ(nmax) {
    std::mt19937 rng(static_cast<unsigned>(r));
    w = 1 + static_cast<int>(rng() % static_cast<unsigned>(nmax));
    p = 1 + static_cast<int>(rng() % static_cast<unsigned>(w));
    n = r;
    for (int L = 1; L <= w; ++L) {
      LHED(L) = static_cast<int>(rng() % 200000) - 100000;
      QQ(L) = std::ldexp(static_cast<double>(rng()), -20) - 2048.0;
    }
  }
};

void write_synthetic(EquationBuffer& buffer, int first, int last, int nmax) {
  for (int r = first; r <= last; ++r) {
    const Synthetic s(r, nmax);
    buffer.write(s.n, s.w, s.p, s.LHED, s.QQ);
  }
}

// Reads records backwards and checks they are last..first of the sequence.
void expect_backwards(EquationBuffer& buffer, int first, int last, int nmax) {
  Table1<int> IWORK(nmax);
  Table1<double> RWORK(nmax);
  for (int r = last; r >= first; --r) {
    int n = 0, w = 0, p = 0;
    ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK)) << "record " << r;
    const Synthetic s(r, nmax);
    ASSERT_EQ(n, s.n);
    ASSERT_EQ(w, s.w);
    ASSERT_EQ(p, s.p);
    for (int L = 1; L <= w; ++L) {
      ASSERT_EQ(IWORK(L), s.LHED(L)) << "record " << r << " pair " << L;
      ASSERT_EQ(RWORK(L), s.QQ(L)) << "record " << r << " pair " << L;
    }
  }
  int n, w, p;
  EXPECT_FALSE(buffer.read_previous(n, w, p, IWORK, RWORK));
}

// Records forward from `first` to `last`, through the views.
void expect_forwards(EquationBuffer& buffer, int first, int last, int nmax, bool heads = true) {
  for (int r = first; r <= last; ++r) {
    BufferRecord got;
    buffer.next(got);
    const Synthetic s(r, nmax);
    ASSERT_EQ(got.n, s.n);
    ASSERT_EQ(got.w, s.w);
    ASSERT_EQ(got.p, s.p);
    ASSERT_EQ(got.head == nullptr, !heads);
    for (int L = 1; L <= got.w; ++L) {
      ASSERT_EQ(got.coef[L - 1], s.QQ(L)) << "record " << r << " pair " << L;
      if (heads) {
        ASSERT_EQ(got.head[L - 1], s.LHED(L)) << "record " << r << " pair " << L;
      }
    }
  }
}

// The memory allowance: none (every record in the file), part of the records
// (the rest in the file), all of them.
class EquationBufferMemory : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(EquationBufferMemory, RecordsComeBackLastFirstAndForwardAcrossManyBlocks) {
  const int nmax = 3000;
  EquationBuffer buffer(nmax, true, GetParam());
  write_synthetic(buffer, 1, 1200, nmax);  // about 22 MB: several blocks
  EXPECT_EQ(buffer.records(), 1200);
  EXPECT_EQ(buffer.bytes_in_memory() == buffer.bytes(), GetParam() >= buffer.bytes());
  expect_backwards(buffer, 1, 1200, nmax);
  EXPECT_EQ(buffer.position(), 0);
  // The contents stay until written over: read them again, both ways, with
  // readers ahead of the passes (under the sanitizers they would show a
  // read outside the records).
  buffer.read_ahead(3, true);
  expect_forwards(buffer, 1, 1200, nmax);
  buffer.read_ahead(2, false);
  expect_backwards(buffer, 1, 1200, nmax);
  buffer.stop_read_ahead();
}

TEST_P(EquationBufferMemory, RewindStartsAfreshAndWritingAfterReadingCutsTheRest) {
  const int nmax = 2000;
  EquationBuffer buffer(nmax, true, GetParam());
  write_synthetic(buffer, 1, 900, nmax);
  buffer.rewind();
  write_synthetic(buffer, 1, 30, nmax);  // a second, shorter solve
  EXPECT_EQ(buffer.records(), 30);
  buffer.seek_end();
  expect_backwards(buffer, 1, 30, nmax);

  // Read back 10 of 30 records, then write: records 21..30 are replaced.
  buffer.seek_end();
  Table1<int> IWORK(nmax);
  Table1<double> RWORK(nmax);
  int n, w, p;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK));
  write_synthetic(buffer, 21, 25, nmax);
  EXPECT_EQ(buffer.records(), 25);
  expect_backwards(buffer, 1, 25, nmax);
  // Past the last record forward is a logic error, not a stray read.
  buffer.rewind();
  expect_forwards(buffer, 1, 25, nmax);
  BufferRecord r;
  EXPECT_THROW(buffer.next(r), std::logic_error);
}

TEST_P(EquationBufferMemory, KeptInMemoryTheRecordsReadTheSameAndNewSolvesStillFit) {
  const int nmax = 1500;
  EquationBuffer buffer(nmax, true, GetParam());
  write_synthetic(buffer, 1, 700, nmax);
  if (buffer.bytes_in_memory() < buffer.bytes()) {
    EXPECT_FALSE(buffer.keep_in_memory(buffer.bytes() - 1));
  }
  ASSERT_TRUE(buffer.keep_in_memory(buffer.bytes()));
  EXPECT_EQ(buffer.bytes_in_memory(), buffer.bytes());
  buffer.seek_end();
  expect_backwards(buffer, 1, 700, nmax);
  expect_forwards(buffer, 1, 700, nmax);
  // A new, longer solve: the memory taken holds what it can, the file the rest.
  buffer.rewind();
  write_synthetic(buffer, 1, 900, nmax);
  buffer.seek_end();
  expect_backwards(buffer, 1, 900, nmax);
  // Discarded: nothing left to read.
  buffer.discard();
  EXPECT_EQ(buffer.records(), 0);
  buffer.seek_end();
  BufferRecord r;
  EXPECT_FALSE(buffer.previous(r));
  write_synthetic(buffer, 1, 40, nmax);
  buffer.rewind();
  expect_forwards(buffer, 1, 40, nmax);
}

TEST_P(EquationBufferMemory, ABufferWithoutHeadersKeepsTheCoefficients) {
  const int nmax = 900;
  EquationBuffer buffer(nmax, false, GetParam());
  write_synthetic(buffer, 1, 2000, nmax);
  buffer.rewind();
  expect_forwards(buffer, 1, 2000, nmax, false);
  Table1<int> IWORK(nmax);
  Table1<double> RWORK(nmax);
  IWORK(1) = 12345;
  int n, w, p;
  ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK));
  EXPECT_EQ(n, 2000);
  EXPECT_EQ(RWORK(w), Synthetic(2000, nmax).QQ(w));
  EXPECT_EQ(IWORK(1), 12345);  // no headers to copy
}

INSTANTIATE_TEST_SUITE_P(Allowances, EquationBufferMemory,
                         ::testing::Values(std::int64_t{0}, std::int64_t{3} << 20,
                                           EquationBuffer::kDefaultMemory),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                           return info.param == 0                                ? std::string("FileOnly")
                                  : info.param == EquationBuffer::kDefaultMemory ? std::string("Default")
                                                                                 : std::string("Split");
                         });

// ------------------------------------------------------------- file transfers

// Writes records from `first` on until the buffer holds `bytes`; the last record.
int write_until(EquationBuffer& buffer, int first, std::int64_t bytes, int nmax) {
  int r = first;
  for (; buffer.bytes() < bytes; ++r) {
    const Synthetic s(r, nmax);
    buffer.write(s.n, s.w, s.p, s.LHED, s.QQ);
  }
  return r - 1;
}

class EquationBufferPasses : public ::testing::TestWithParam<int> {};

TEST_P(EquationBufferPasses, TurnInTheFileAndCrossIntoMemory) {
  // Records from 3 MB in memory to about 27 MB, the file part read ahead in
  // both directions; passes that turn in the middle of the file part.
  const int nmax = 3000;
  EquationBuffer buffer(nmax, true, 3 << 20, GetParam());
  write_synthetic(buffer, 1, 1500, nmax);
  ASSERT_GT(buffer.bytes() - buffer.bytes_in_memory(), 5 * (std::int64_t{4} << 20));
  buffer.seek_end();
  expect_backwards(buffer, 1, 1500, nmax);
  expect_forwards(buffer, 1, 1500, nmax);
  // Back to the middle, forward to the end, back to the start.
  Table1<int> IWORK(nmax);
  Table1<double> RWORK(nmax);
  int n, w, p;
  for (int r = 1500; r > 700; --r) ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK));
  ASSERT_EQ(n, 701);
  expect_forwards(buffer, 701, 1500, nmax);
  for (int r = 1500; r > 1100; --r) ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK));
  buffer.read_ahead(0, false);
  expect_backwards(buffer, 1, 1100, nmax);
  // A pass announced forward reads the first blocks of the file at once.
  buffer.read_ahead(0, true);
  expect_forwards(buffer, 1, 1500, nmax);
}

// The file part moved by the reader and writer alone, and by two threads.
INSTANTIATE_TEST_SUITE_P(TransferThreads, EquationBufferPasses, ::testing::Values(0, 2));

TEST(EquationBufferTransfers, DiscardedAndWrittenAgainWhileWritesWait) {
  // Two blocks of old records wait to be written when the buffer is
  // discarded; the new records written after them at the same offsets are the
  // ones read back, from the blocks and from the file.
  const int nmax = 1500;
  EquationBuffer buffer(nmax, true, 0);
  buffer.hold_transfers(true);
  write_until(buffer, 1, (EquationBuffer::kBlocks - 1) * (std::int64_t{4} << 20) + (1 << 20), nmax);
  buffer.discard();
  int last = write_until(buffer, 5001, 2 << 20, nmax);
  buffer.hold_transfers(false);
  last = write_until(buffer, last + 1, 24 << 20, nmax);
  buffer.seek_end();
  expect_backwards(buffer, 5001, last, nmax);
  expect_forwards(buffer, 5001, last, nmax);
  // Taken into memory, the records are read from the file at once.
  ASSERT_TRUE(buffer.keep_in_memory(buffer.bytes()));
  buffer.seek_end();
  expect_backwards(buffer, 5001, last, nmax);
}

// A file size limit for the process while it lives, its signal ignored: a
// write beyond it fails with EFBIG ("File too large").
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::int64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_signal_)(int) = SIG_DFL;
};

// Where a failed write of the file part is reported: the file is limited to
// `limit` MB and `total` MB of records are written.
struct WriteFailure {
  const char* name;
  int limit, total;
  enum class At { Writing, Reading, FinishWrites } at;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class EquationBufferWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(EquationBufferWriteFailure, ReachesTheCallerInWords) {
  const WriteFailure& c = GetParam();
  const int nmax = 1500;
  const std::string words = "the equation buffer could not be written in the scratch directory " +
                            records::scratch_directory() + ": File too large";
  std::string caught;
  try {
    const FileSizeLimit limit(std::int64_t{c.limit} << 20);
    EquationBuffer buffer(nmax, true, 0);
    const int last = write_until(buffer, 1, std::int64_t{c.total} << 20, nmax);
    if (c.at == WriteFailure::At::Writing) {
      ADD_FAILURE() << "the writes went on after the file had failed";
      return;
    }
    if (c.at == WriteFailure::At::FinishWrites) buffer.finish_writes();
    // Reading: the blocks still hold the last records; the ones before come
    // from the file, after the failed write.
    buffer.seek_end();
    expect_backwards(buffer, 1, last, nmax);
    ADD_FAILURE() << "the records were read back from a file that failed";
  } catch (const records::FileError& e) {
    caught = e.what();
  }
  EXPECT_EQ(caught, words);
}

INSTANTIATE_TEST_SUITE_P(Where, EquationBufferWriteFailure,
                         ::testing::Values(
                             // The second block fails; the fifth waits for it to be free.
                             WriteFailure{"writing", 6, 30, WriteFailure::At::Writing},
                             // The fourth of five blocks fails; the pass back reads the second from the file.
                             WriteFailure{"reading", 14, 19, WriteFailure::At::Reading},
                             // The last block, handed to the file at the end of the step.
                             WriteFailure{"finish_writes", 6, 7, WriteFailure::At::FinishWrites}),
                         [](const ::testing::TestParamInfo<WriteFailure>& info) {
                           return std::string(info.param.name);
                         });

// ------------------------------------------------------------- back-substitution

struct Back {
  int neq;
  Table1<int> IFIX;
  Table1<double> VFIX, RHS, SOLN;
  EquationBuffer buffer{10};
  explicit Back(int n) : neq(n), IFIX(n), VFIX(n), RHS(n), SOLN(n) {}
  // A record: equation n at position p of the given headers and coefficients.
  void record(int n, int p, const std::vector<int>& heads, const std::vector<double>& coefs) {
    Table1<int> h(10);
    Table1<double> c(10);
    for (std::size_t L = 0; L < heads.size(); ++L) {
      h(static_cast<int>(L) + 1) = heads[L];
      c(static_cast<int>(L) + 1) = coefs[L];
    }
    buffer.write(n, static_cast<int>(heads.size()), p, h, c);
  }
  void run() { back_substitute(neq, IFIX, VFIX, RHS, SOLN, buffer); }
};

TEST(Bacsub, SolvesEachRecordForItsPivotFromTheLaterOnes) {
  // x1 + 2 x3 - x4 = 1, x2 + 0 x3 = 4, x3 - 3 x4 = 2, x4 = 5: records in
  // elimination order 1, 2, 3, 4.
  Back b(4);
  b.RHS(1) = 1;
  b.RHS(2) = 4;
  b.RHS(3) = 2;
  b.RHS(4) = 5;
  b.record(1, 2, {-3, -1, 4}, {2.0, 1.0, -1.0});
  b.record(2, 1, {-2, 3}, {1.0, 0.0});
  b.record(3, 1, {-3, 4}, {1.0, -3.0});
  b.record(4, 1, {-4}, {1.0});  // width 1: x4 = RHS(4)
  for (int i = 1; i <= 4; ++i) b.SOLN(i) = 99.0;
  b.run();
  const double x4 = 5, x3 = 2 + 3 * x4, x1 = 1 - 2 * x3 + x4;
  EXPECT_EQ(b.SOLN(4), x4);
  EXPECT_EQ(b.SOLN(3), x3);
  EXPECT_EQ(b.SOLN(1), x1);
  EXPECT_EQ(b.SOLN(2), 4.0);
  EXPECT_EQ(b.buffer.position(), 0);
}

TEST(Bacsub, PrescribedValueStandsWhateverItsRecordSays) {
  Back b(2);
  b.IFIX(2) = 2;
  b.VFIX(2) = -1.5;
  b.RHS(1) = 3;
  b.RHS(2) = 1000;
  b.record(1, 1, {-1, -2}, {1.0, 2.0});
  b.record(2, 1, {-2}, {1.0});
  b.run();
  EXPECT_EQ(b.SOLN(2), -1.5);
  EXPECT_EQ(b.SOLN(1), 3 + 3.0);
}

TEST(Bacsub, EquationWithoutRecordKeepsItsStartValue) {
  // Equation 2 occurs in no element: the buffer holds 2 of 3 records.
  Back b(3);
  b.RHS(1) = 1;
  b.RHS(2) = 7;
  b.RHS(3) = 2;
  b.record(1, 1, {-1, -3}, {1.0, 1.0});
  b.record(3, 1, {-3}, {1.0});
  for (int i = 1; i <= 3; ++i) b.SOLN(i) = 99.0;
  b.run();
  EXPECT_EQ(b.SOLN(3), 2.0);
  EXPECT_EQ(b.SOLN(1), -1.0);
  EXPECT_EQ(b.SOLN(2), 0.0);
}

}  // namespace
}  // namespace uvwp::frontal

// The shape-function cache: records come back whole and in order across block
// boundaries, a rewind replays them, a write after a rewind ends the file, and
// an element's records read at their place are the ones written; all of it
// with the file read into memory and with the file alone.
#include "element/shape_cache.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/capacities.hpp"
#include "platform/available_memory.hpp"

namespace uvwp::element {
namespace {

// A record whose every value encodes its position in the file and its field.
void fill(int r, Table1<double>& P, Table2<double>& DEL, Table2<double>& B, double& DVOL) {
  for (int i = 1; i <= MXNE; ++i) P(i) = r + 0.001 * i;
  for (int k = 1; k <= MXNE; ++k)
    for (int i = 1; i <= 3; ++i) {
      DEL(i, k) = -r - 0.01 * i - 0.0001 * k;
      B(i, k) = r * 1e3 + 0.5 * i + 0.25 * k;
    }
  DVOL = 1.0 / (r + 1);
}

// The memory available as the cache sees it: none (the file alone) or plenty
// (the file read into memory once written).
class ShapeCacheIn : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const double bytes = GetParam() ? 1e12 : 0.0;
    platform::set_memory_probe([bytes] { return std::optional<double>(bytes); });
  }
  void TearDown() override { platform::set_memory_probe({}); }
};

INSTANTIATE_TEST_SUITE_P(Memory, ShapeCacheIn, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Memory" : "ItsFile";
                         });

TEST_P(ShapeCacheIn, ReplaysEveryFieldInOrderAcrossBlocks) {
  ShapeCache cache;
  Table1<double> P(MXNE), Q(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE), DEL2(3, MXNE), B2(3, MXNE);
  double DVOL = 0.0, DVOL2 = 0.0;
  const int n = 10000;  // a little over two blocks
  cache.rewind();
  for (int r = 1; r <= n; ++r) {
    fill(r, P, DEL, B, DVOL);
    cache.write(r, r % 3 + 1, r % 5, -r, P, DEL, B, DVOL);
  }
  EXPECT_TRUE(cache.at_end());

  for (int pass = 0; pass < 2; ++pass) {
    cache.rewind();
    for (int r = 1; r <= n; ++r) {
      ASSERT_FALSE(cache.at_end()) << r;
      fill(r, P, DEL, B, DVOL);
      if (r % 2 == 0) {
        ASSERT_TRUE(cache.read(Q, DEL2, B2, DVOL2));
        for (int i = 1; i <= MXNE; ++i) ASSERT_EQ(Q(i), P(i)) << r;
        for (int k = 1; k <= MXNE; ++k)
          for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(DEL2(i, k), DEL(i, k));
            ASSERT_EQ(B2(i, k), B(i, k));
          }
        ASSERT_EQ(DVOL2, DVOL);
      } else {
        CacheRecord rec;
        ASSERT_TRUE(cache.read(rec));
        ASSERT_EQ(rec.iel, r);
        ASSERT_EQ(rec.k, r % 3 + 1);
        ASSERT_EQ(rec.l, r % 5);
        ASSERT_EQ(rec.m, -r);
        ASSERT_EQ(rec.P[19], P(20));
        ASSERT_EQ(rec.DEL[2 + 3 * 19], DEL(3, 20));
        ASSERT_EQ(rec.B[1 + 3 * 4], B(2, 5));
        ASSERT_EQ(rec.DVOL, DVOL);
      }
    }
    EXPECT_TRUE(cache.at_end());
    EXPECT_FALSE(cache.read(Q, DEL2, B2, DVOL2));
  }
}

TEST_P(ShapeCacheIn, WriteAfterRewindEndsTheFileAfterTheLastRecordWritten) {
  ShapeCache cache;
  Table1<double> P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  double DVOL = 0.0;
  EXPECT_TRUE(cache.at_end());  // a new cache is empty
  for (int r = 1; r <= 5000; ++r) {
    fill(r, P, DEL, B, DVOL);
    cache.write(r, 1, 1, 1, P, DEL, B, DVOL);
  }
  cache.rewind();
  for (int r = 1; r <= 3; ++r) {
    fill(100 + r, P, DEL, B, DVOL);
    cache.write(100 + r, 1, 1, 1, P, DEL, B, DVOL);
  }
  cache.rewind();
  CacheRecord rec;
  for (int r = 1; r <= 3; ++r) {
    ASSERT_TRUE(cache.read(rec));
    EXPECT_EQ(rec.iel, 100 + r);
  }
  EXPECT_TRUE(cache.at_end());
  EXPECT_FALSE(cache.read(rec));
}

}  // namespace
}  // namespace uvwp::element

namespace uvwp::element {
namespace {

TEST_P(ShapeCacheIn, ElementsWrittenInAnyOrderAreReadByElement) {
  // 3000 elements of 8 points (more than a block) written in a scattered
  // order, as a solver's element order visits them; read back in element
  // order, and again element by element in another order.
  constexpr int nel = 3000, points = 8;
  std::vector<int> order(nel);
  for (int t = 0; t < nel; ++t) order[static_cast<std::size_t>(t)] = 1 + (t * 1237) % nel;  // a permutation
  ShapeCache cache;
  Table1<double> P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  double DVOL = 0.0;
  cache.rewind();
  for (const int e : order) {
    cache.seek_element(e, points);
    for (int g = 1; g <= points; ++g) {
      fill((e - 1) * points + g, P, DEL, B, DVOL);
      cache.write(e, g, 0, 0, P, DEL, B, DVOL);
    }
  }
  cache.rewind();
  CacheRecord rec;
  for (int r = 1; r <= nel * points; ++r) {
    ASSERT_TRUE(cache.read(rec)) << r;
    ASSERT_EQ(rec.iel, (r - 1) / points + 1);
    ASSERT_EQ(rec.k, (r - 1) % points + 1);
    ASSERT_EQ(rec.DVOL, 1.0 / (r + 1));
  }
  EXPECT_TRUE(cache.at_end());
  for (int t = nel - 1; t >= 0; t -= 7) {
    const int e = order[static_cast<std::size_t>(t)];
    cache.seek_element(e, points);
    for (int g = 1; g <= points; ++g) {
      ASSERT_TRUE(cache.read(rec));
      ASSERT_EQ(rec.iel, e);
      ASSERT_EQ(rec.P[0], (e - 1) * points + g + 0.001);
    }
  }
}

}  // namespace
}  // namespace uvwp::element

namespace uvwp::element {
namespace {

// The records of element e read at their place, whole and in point order.
void expect_element(const ShapeCache& cache, int e, int points, ElementRecords& records) {
  cache.read_element(e, points, records);
  Table1<double> P(MXNE), Q(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE), DEL2(3, MXNE), B2(3, MXNE);
  double DVOL = 0.0, DVOL2 = 0.0;
  for (int g = 1; g <= points; ++g) {
    const int r = (e - 1) * points + g;
    fill(r, P, DEL, B, DVOL);
    if (g % 2 == 1) {
      CacheRecord rec;
      ASSERT_TRUE(records.read(rec)) << e << " " << g;
      ASSERT_EQ(rec.iel, e);
      ASSERT_EQ(rec.k, g);
      ASSERT_EQ(std::memcmp(rec.P, P.data(), sizeof rec.P), 0);
      ASSERT_EQ(std::memcmp(rec.DEL, DEL.data(), sizeof rec.DEL), 0);
      ASSERT_EQ(std::memcmp(rec.B, B.data(), sizeof rec.B), 0);
      ASSERT_EQ(rec.DVOL, DVOL);
    } else {
      ASSERT_TRUE(records.read(Q, DEL2, B2, DVOL2)) << e << " " << g;
      ASSERT_EQ(std::memcmp(Q.data(), P.data(), MXNE * sizeof(double)), 0);
      ASSERT_EQ(std::memcmp(DEL2.data(), DEL.data(), 3 * MXNE * sizeof(double)), 0);
      ASSERT_EQ(std::memcmp(B2.data(), B.data(), 3 * MXNE * sizeof(double)), 0);
      ASSERT_EQ(DVOL2, DVOL);
    }
  }
  EXPECT_FALSE(records.read(Q, DEL2, B2, DVOL2));  // one element's records, no more
}

TEST_P(ShapeCacheIn, AnElementsRecordsAreReadAtTheirPlaceInAnyOrderAndOnSeveralThreads) {
  // 1500 elements of 27 points (several blocks) written in a scattered order.
  constexpr int nel = 1500, points = 27;
  ShapeCache cache;
  Table1<double> P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  double DVOL = 0.0;
  cache.rewind();
  for (int t = 0; t < nel; ++t) {
    const int e = 1 + (t * 613) % nel;
    cache.seek_element(e, points);
    for (int g = 1; g <= points; ++g) {
      fill((e - 1) * points + g, P, DEL, B, DVOL);
      cache.write(e, g, 0, 0, P, DEL, B, DVOL);
    }
  }
  cache.rewind();
  // Read by element, backwards, the sequential position untouched in between.
  ElementRecords records;
  ASSERT_TRUE(cache.read(P, DEL, B, DVOL));  // record 1
  for (int e = nel; e >= 1; e -= 13) expect_element(cache, e, points, records);
  CacheRecord rec;
  ASSERT_TRUE(cache.read(rec));
  EXPECT_EQ(rec.iel, 1);
  EXPECT_EQ(rec.k, 2);

  // Four threads, each reading every element in an order of its own.
  std::vector<std::thread> readers;
  readers.reserve(4);
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&cache, t] {
      ElementRecords mine;
      for (int i = 0; i < nel; ++i) expect_element(cache, 1 + (i * (t + 2) * 97 + t) % nel, points, mine);
    });
  for (std::thread& r : readers) r.join();
}

TEST_P(ShapeCacheIn, AnElementPastTheEndOfTheFileHasOnlyTheRecordsWritten) {
  ShapeCache cache;
  Table1<double> P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  double DVOL = 0.0;
  for (int r = 1; r <= 8 + 3; ++r) {  // element 1 whole, 3 points of element 2
    fill(r, P, DEL, B, DVOL);
    cache.write(r <= 8 ? 1 : 2, r, 0, 0, P, DEL, B, DVOL);
  }
  // The last records are not yet in the file.
  ElementRecords records;
  EXPECT_THROW(cache.read_element(2, 8, records), std::logic_error);
  cache.rewind();
  cache.read_element(2, 8, records);
  CacheRecord rec;
  for (int g = 1; g <= 3; ++g) {
    ASSERT_TRUE(records.read(rec));
    EXPECT_EQ(rec.DVOL, 1.0 / (8 + g + 1));
  }
  EXPECT_FALSE(records.read(rec));
  cache.read_element(3, 8, records);
  EXPECT_FALSE(records.read(rec));
}

}  // namespace
}  // namespace uvwp::element

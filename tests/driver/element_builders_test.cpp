// The element systems of a step built on several threads: the solver gets the
// same calls, in its order, with the same bits as from one thread, and a
// build or a solver that stops the run stops it at the same element.
#include "driver/element_builders.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/fields.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::driver {
namespace {

using testing::InProcessRun;

// What the solver was given: each call's element, matrix and right-hand
// side, and what the builds wrote for the files.
struct Calls {
  std::vector<int> elements;
  std::vector<double> values;  // AA column by column, then RR, of every call
  std::string res;
  std::string stop;  // the message the build stopped with, if it did

  bool operator==(const Calls& o) const {
    return elements == o.elements && values.size() == o.values.size() &&
           std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0 && res == o.res &&
           stop == o.stop;
  }
};

// A power-law cavity of 36 elements after two steps: shear rates, unknowns
// and the shape-function cache are those of a run going on.
class ElementBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FlowCase c = testing::lid_driven_cavity(6);
    c.material.n = 0.5;
    run_ = std::make_unique<InProcessRun>(c, 3.0, 1.0, 0.8);
    run_->run(2);
    run_->model().istep = 3;
    // The solver's order is a permutation, not the numbering.
    const int nel = run_->model().nel;
    for (int t = 0; t < nel; ++t) order_.push_back(1 + (t * 7) % nel);
  }

  // Builds with `threads` threads; `stop_at` > 0: the solver stops at that
  // call; `again_at` > 0: at that call the solver asks for every element
  // again (once), and the calls kept are those of the second pass.
  Calls build(int threads, element::ShapeCache& cache, int stop_at = 0, int again_at = 0) {
    ElementBuilders builders(schemes::SCHEME3, threads);
    return build_with(builders, cache, stop_at, again_at);
  }
  Calls build_with(ElementBuilders& builders, element::ShapeCache& cache, int stop_at = 0, int again_at = 0) {
    Calls calls;
    std::ostringstream res;
    const int nvel = 4 * run_->model().ncn;
    int call = 0;
    try {
      builders.build(schemes::FlowInputs{run_->model(), run_->model(), run_->model()}, order_, cache,
                     schemes::SchemeOutputs{res},
                     [&](int e, const Table2<double>& AA, const Table1<double>& RR) {
                       ++call;
                       if (static_cast<int>(calls.elements.size()) + 1 == stop_at)
                         throw std::runtime_error("the solver stops");
                       if (call == again_at) {
                         calls.elements.clear();
                         calls.values.clear();
                         return false;
                       }
                       calls.elements.push_back(e);
                       for (int j = 1; j <= nvel; ++j)
                         for (int i = 1; i <= nvel; ++i) calls.values.push_back(AA(i, j));
                       for (int i = 1; i <= nvel; ++i) calls.values.push_back(RR(i));
                       return true;
                     });
    } catch (const std::exception& e) {
      calls.stop = e.what();
    }
    calls.res = res.str();
    return calls;
  }

  element::ShapeCache& cache() { return run_->cache(); }

  std::unique_ptr<InProcessRun> run_;
  std::vector<int> order_;
};

TEST_F(ElementBuildersTest, SeveralThreadsGiveTheSolverTheCallsOfOne) {
  const Calls one = build(1, cache());
  ASSERT_EQ(one.elements, order_);
  ASSERT_TRUE(one.stop.empty()) << one.stop;
  for (const int threads : {2, 3, 7, 40})
    EXPECT_TRUE(build(threads, cache()) == one) << threads << " threads";
}

TEST_F(ElementBuildersTest, TheSolverStoppingEndsTheBuildAndTheBuildersGoOn) {
  const Calls whole = build(1, cache());
  ElementBuilders builders(schemes::SCHEME3, 5);
  for (const int stop_at : {1, 9, 36}) {
    const Calls stopped = build_with(builders, cache(), stop_at);
    EXPECT_EQ(stopped.stop, "the solver stops");
    EXPECT_EQ(stopped.elements.size(), static_cast<std::size_t>(stop_at - 1));
    EXPECT_EQ(stopped.elements, std::vector<int>(order_.begin(), order_.begin() + (stop_at - 1)));
  }
  EXPECT_TRUE(build_with(builders, cache()) == whole);
}

// A solver asking again, early or late in the order, gets the same calls.
TEST_F(ElementBuildersTest, ASolverAskingForTheElementsAgainGetsThemAgainAndTheFilesTheirTextOnce) {
  const Calls one = build(1, cache());
  for (const int threads : {1, 3, 7})
    for (const int again_at : {1, 5, 30, 36}) {
      const Calls again = build(threads, cache(), 0, again_at);
      EXPECT_TRUE(again == one) << threads << " threads, again at call " << again_at;
    }
}

// Every record of a cache, in the file's order.
std::vector<element::CacheRecord> all_records(element::ShapeCache& cache) {
  cache.rewind();
  std::vector<element::CacheRecord> records;
  element::CacheRecord r;
  while (cache.read(r)) records.push_back(r);
  return records;
}

TEST_F(ElementBuildersTest, TheFirstStepOnSeveralThreadsGivesTheCallsAndTheCacheOfOne) {
  Model& m = run_->model();
  m.istep = m.first_step;
  element::ShapeCache one_cache;
  const Calls one = build(1, one_cache);
  ASSERT_TRUE(one.stop.empty()) << one.stop;
  const std::vector<element::CacheRecord> want = all_records(one_cache);
  ASSERT_EQ(want.size(), static_cast<std::size_t>(m.nel * m.ngaus * m.ngaus * m.ngaus));
  for (const int threads : {3, 7})
    for (const int again_at : {0, 17}) {
      element::ShapeCache cache;
      EXPECT_TRUE(build(threads, cache, 0, again_at) == one) << threads << " threads, again at " << again_at;
      const std::vector<element::CacheRecord> got = all_records(cache);
      EXPECT_TRUE(got.size() == want.size() &&
                  std::memcmp(got.data(), want.data(), got.size() * sizeof(element::CacheRecord)) == 0)
          << threads << " threads, again at " << again_at;
    }
}

TEST_F(ElementBuildersTest, AMissingCacheRecordStopsAtItsElementsTurn) {
  // A cache holding the records of elements 1..20 only, written by the first step's build.
  Model& m = run_->model();
  const int points = m.ngaus * m.ngaus * m.ngaus;
  element::ShapeCache partial;
  {
    m.istep = 1;
    schemes::FlowElement element(schemes::SCHEME3);
    std::ostringstream none;
    for (int e = 1; e <= 20; ++e) {
      partial.seek_element(e, points);
      element.build(schemes::FlowInputs{m, m, m}, e, partial, schemes::SchemeOutputs{none});
    }
    partial.rewind();
    m.istep = 3;
  }
  const Calls one = build(1, partial);
  // The order 1, 8, 15, 22: element 22 is the first without records.
  EXPECT_EQ(one.stop, "read error: the shape-function cache has no record for element 22, point 1");
  EXPECT_EQ(one.elements, (std::vector<int>{1, 8, 15}));
  for (const int threads : {3, 7}) EXPECT_TRUE(build(threads, partial) == one) << threads << " threads";
}

}  // namespace
}  // namespace uvwp::driver

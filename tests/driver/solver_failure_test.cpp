// The words the driver writes for a failed solve, once, whichever solver
// failed: every kind of failure, through a table, and the stop it makes.
#include "driver/solver_failure.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/stop.hpp"

namespace uvwp::driver {
namespace {

using Kind = solver::Failure::Kind;

// The step is 3 for whatever kind is asked, while the expected nerror numbers run 2, 3 and 4, so a
// text that printed the step in place of the kind's number would not match in two of the three
// cases.
solver::Failure failure(Kind kind) {
  solver::Failure f;
  f.kind = kind;
  f.step = 3;
  return f;
}

TEST(SolverFailure, EveryKindHasItsWordsInTheListingAndStopsTheRun) {
  // Width, capacity and element number all differ, so two values exchanged in the sentence show up
  // in the comparison.
  solver::Failure capacity = failure(Kind::FrontBeyondCapacity);
  capacity.element = 17;
  capacity.width = 5003;
  capacity.capacity = 5000;
  // The phase is set into the first line of the message, the two codes follow as INFOG(1) and
  // INFOG(2), and the meaning makes up the second line.
  solver::Failure mumps = failure(Kind::SparseError);
  mumps.phase = "factorisation";
  mumps.code = -9;
  mumps.code2 = 1234;
  mumps.meaning = "the workspace is too small";
  struct Case {
    const char* name;
    solver::Failure f;
    std::string words;
  };
  const Case cases[] = {
      {"front full", failure(Kind::FrontFull),
       "\n  nerror=    2\n\n"
       "  the difference nmax-ncrit is not sufficiently large\n"
       "  to permit the assembly of the next element---\n"
       "  either increase nmax or lower ncrit\n\n"},
      {"nothing fully summed", failure(Kind::NothingFullySummed),
       "\n  nerror=    3\n\n"
       "  there are no more rows fully summed,this may be due to---\n"
       "  (1)incorrect coding of nop or nk arrays\n"
       "  (2)incorrect value of ncrit. increase ncrit to permit\n"
       "     whole front to be assembled\n\n"},
      {"singular", failure(Kind::Singular),
       "\n  nerror=    4\n\n"
       "  no usable pivot is left among the fully summed equations:\n"
       "  the matrix is singular and this step cannot be solved\n\n"},
      {"front beyond the capacity", capacity,
       "  the front of the element order reaches 5003 equations at element 17, beyond the frontal "
       "solver's capacity of 5000 equations: use --solver=sparse\n"},
      {"sparse error", mumps,
       "  the sparse solver stopped in the factorisation: MUMPS error INFOG(1) = -9, INFOG(2) = 1234\n"
       "  the workspace is too small\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream res;
    try {
      // The call has to leave by throwing: a normal return reaches ADD_FAILURE, and an exception
      // of another type passes the catch below and fails the test.
      stop_on_failure(res, c.f);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.how(), RunStop::Reported::Listing);
    }
    // The stream is declared outside the try block, so the text written before the throw can still
    // be compared, blank lines and trailing newlines included.
    EXPECT_EQ(res.str(), c.words);
  }
}

}  // namespace
}  // namespace uvwp::driver

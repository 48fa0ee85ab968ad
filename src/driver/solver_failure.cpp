/*
 * Turns a solver's failure into words: a listing for the results stream and a short summary for
 * the exception that ends the run. Both are chosen by the failure's kind, and each kind reads only
 * some fields of the Failure, so whoever reports one must fill in those. A new kind needs a case
 * in both switches.
 */
#include "driver/solver_failure.hpp"

#include <cstdio>
#include <string>

#include "model/stop.hpp"
#include "records/fields.hpp"

namespace uvwp::driver {

namespace {

using Kind = solver::Failure::Kind;

// The frontal solver's numbered errors; a singular matrix ends a step in
// these words whichever solver ran.
const records::Layout front_full_lines(
    "/'  nerror=', I5//"
    "'  the difference nmax-ncrit is not sufficiently large'/"
    "'  to permit the assembly of the next element---'/"
    "'  either increase nmax or lower ncrit'/");
// Takes one integer for its I5 field, which write_failure supplies: 3 here, 2 for the layout above
// and 4 for the one below.
const records::Layout nothing_fully_summed_lines(
    "/'  nerror=', I5//"
    "'  there are no more rows fully summed,this may be due to---'/"
    "'  (1)incorrect coding of nop or nk arrays'/"
    "'  (2)incorrect value of ncrit. increase ncrit to permit'/"
    "'     whole front to be assembled'/");
const records::Layout singular_lines(
    "/'  nerror=', I5//"
    "'  no usable pivot is left among the fully summed equations:'/"
    "'  the matrix is singular and this step cannot be solved'/");

// Three decimals and an exponent: 0.0001234 gives "1.234e-04". Even with a sign and a three-digit
// exponent the text stays well within the 32 characters.
std::string sci(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", v);
  return text;
}

std::string summary(const solver::Failure& f) {
  switch (f.kind) {
    case Kind::FrontFull:
      // The 2 here and the 3 below repeat the nerror numbers that write_failure prints, so they
      // must change together.
      return "frontal solver error 2";
    case Kind::NothingFullySummed:
      return "frontal solver error 3";
    case Kind::Singular:
      return "singular matrix";
    case Kind::FrontBeyondCapacity:
      return "front beyond the capacity";
    // Both kinds come from MUMPS and share one summary; only the listing tells a disk failure
    // apart.
    case Kind::SparseError:
    case Kind::OutOfCoreFailed:
      return "MUMPS error in the " + f.phase;
    case Kind::ResidualCheck:
      return "the solution fails the residual check";
    case Kind::SingularSolution:
      return "the solution of a singular matrix";
    case Kind::NotConverged:
      return "the iterative solver did not converge";
    case Kind::IterativeError:
      return "PETSc error in the " + f.phase;
  }
  // Reached only by a value that matches no case. Without a default label, compilers can warn when
  // an enumerator is left out.
  return "solver failure";
}

}  // namespace

// A kind without a case writes nothing here, while the summary still gives general words.
void write_failure(std::ostream& res, const solver::Failure& f) {
  switch (f.kind) {
    case Kind::FrontFull:
      records::put(res, front_full_lines, 2);
      return;
    case Kind::NothingFullySummed:
      records::put(res, nothing_fully_summed_lines, 3);
      return;
    case Kind::Singular:
      records::put(res, singular_lines, 4);
      return;
    case Kind::FrontBeyondCapacity:
      res << "  the front of the element order reaches " << f.width << " equations at element " << f.element
          << ", beyond the frontal solver's capacity of " << f.capacity
          << " equations: use --solver=sparse\n";
      return;
    case Kind::SparseError:
      res << "  the sparse solver stopped in the " << f.phase << ": MUMPS error INFOG(1) = " << f.code
          << ", INFOG(2) = " << f.code2 << "\n  " << f.meaning << "\n";
      return;
    case Kind::OutOfCoreFailed:
      res << "  the sparse solver stopped in the " << f.phase
          << ": its factors could not be written to disk in the scratch directory " << f.directory << ": "
          << (f.disk_full ? "No space left on device" : "an input or output error (mumps.log says more)")
          << "\n  set TMPDIR to a directory with more room\n";
      return;
    // Both numbers grow alike when A and b are scaled together, so it is their ratio that counts:
    // 1e-3 against 1e5 is a relative residual of 1e-8.
    case Kind::ResidualCheck:
      res << "  the solution of this step fails the residual check: |b - A x| = " << sci(f.residual)
          << " against |A| |x| + |b| = " << sci(f.scale)
          << "\n  the matrix of this step is singular or too ill-conditioned to be solved\n";
      return;
    // With consistent norms |b| is at most |A| |x|, so |x| is at least |b| / |A|: 0.5 for |b| = 2
    // and |A| = 4. A solution many orders above that bound points to a nearly singular matrix.
    case Kind::SingularSolution:
      res << "  the solution of this step is |x| = " << sci(f.x_norm) << " for |b| = " << sci(f.b_norm)
          << " and |A| = " << sci(f.a_norm)
          << "\n  the matrix of this step is singular or too ill-conditioned to be solved\n";
      return;
    case Kind::NotConverged:
      res << "  the iterative solver did not converge on this step: " << f.meaning << " after "
          << f.iterations << " iterations, |b - A x| = " << sci(f.residual)
          << " against |b| = " << sci(f.b_norm)
          << "\n  use --solver=sparse or --solver=frontal, or other PETSc options (--petsc)\n";
      return;
    case Kind::IterativeError:
      res << "  the iterative solver stopped in the " << f.phase << ": " << f.meaning << "\n";
      return;
  }
}

// The listing is flushed before the throw, so its lines have left the stream's buffer however the
// run ends.
void stop_on_failure(std::ostream& res, const solver::Failure& f) {
  write_failure(res, f);
  res.flush();
  throw RunStop(RunStop::Reported::Listing, summary(f));
}

}  // namespace uvwp::driver

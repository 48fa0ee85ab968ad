// Frontal solver: element-by-element assembly into a dense front, elimination
// of fully summed equations with diagonal pivoting, prescribed values imposed
// inside the front, the equation buffer and the back-substitution.
#pragma once

#include <memory>
#include <ostream>

#include "frontal/kernel.hpp"
#include "model/model.hpp"

namespace uvwp::frontal {

class EquationBuffer;

class FrontalSolver {
 public:
  // nmax is the front capacity (NMAX in the program, smaller in tests).
  // Opens the private equation buffer; diagnostics go to `res`.
  FrontalSolver(int nmax, std::ostream& res);
  // The same with the given elimination kernel in place of the reference one.
  FrontalSolver(int nmax, std::ostream& res, std::unique_ptr<EliminationKernel> kernel);
  ~FrontalSolver();
  FrontalSolver(const FrontalSolver&) = delete;
  FrontalSolver& operator=(const FrontalSolver&) = delete;

  // Assembles element iel from model.AA and model.RR (iel = 1 starts a new
  // solve); the call for element model.nel completes the elimination and
  // back-substitutes into model.VEL and model.PRESS.
  void FRONT(Model& model, int iel);

  // Positions the equation buffer at its start (done by the driver each step).
  void rewind();

  int nmax() const { return nmax_; }

  // Solve state, carried from one call to the next.
  int nfront = 0;
  int nelasm = 0;
  int imark = 0;

  // The work tables (frontal/front_work.hpp), the equation buffer, and the
  // front position of equation eq (0 when it is not in the front), for
  // inspection.
  struct Work;
  const Work& work() const { return *work_; }
  EquationBuffer& buffer() { return *buffer_; }
  int front_position(int eq) const;

 private:
  [[noreturn]] void error(int nerror);
  void warning();

  int nmax_;
  std::ostream& res_;
  std::unique_ptr<Work> work_;
  std::unique_ptr<EquationBuffer> buffer_;
  std::unique_ptr<EliminationKernel> kernel_;
};

}  // namespace uvwp::frontal

// placeholder until the module is built
#include "frontal/front.hpp"
#include <stdexcept>
namespace uvwp::frontal {
class EquationBuffer {};
struct FrontalSolver::Work {};
FrontalSolver::FrontalSolver(int nmax, std::ostream& res) : nmax_(nmax), res_(res) {}
FrontalSolver::~FrontalSolver() = default;
void FrontalSolver::FRONT(Model&, int) { throw std::logic_error("FRONT"); }
void FrontalSolver::rewind() {}
}

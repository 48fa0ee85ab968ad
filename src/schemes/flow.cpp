// placeholder until the module is built
#include "schemes/flow.hpp"
#include <stdexcept>
namespace uvwp::schemes {
void FLOWSTOKES(Model&, frontal::FrontalSolver&, ShapeCache&, SchemeOutputs) { throw std::logic_error("FLOWSTOKES"); }
void FLOWSTOKES2(Model&, frontal::FrontalSolver&, ShapeCache&, SchemeOutputs) { throw std::logic_error("FLOWSTOKES2"); }
void FLOWSTOKES3(Model&, frontal::FrontalSolver&, ShapeCache&, SchemeOutputs) { throw std::logic_error("FLOWSTOKES3"); }
}

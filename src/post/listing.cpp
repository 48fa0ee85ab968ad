// placeholder until the module is built
#include "post/listing.hpp"
#include <stdexcept>
namespace uvwp::post {
void OUTPUT(const Model&, std::ostream&) {}
Extremes MINIMAX(const Model&) { return {}; }
void COSMOS(Model&, std::ostream&) {}
void TECPLOT(Model&, std::ostream&) {}
}

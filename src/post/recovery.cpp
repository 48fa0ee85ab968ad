// placeholder until the module is built
#include "post/recovery.hpp"
#include <stdexcept>
namespace uvwp::post {
void SECINV(Model&, schemes::ShapeCache&) {}
void LUMPM(Model&, schemes::ShapeCache&) {}
void STRESS(Model&, schemes::ShapeCache&) {}
}

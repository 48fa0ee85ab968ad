// placeholder until the module is built
#include "meshconv/mgnfem.hpp"
#include <stdexcept>
namespace uvwp::meshconv {
void MGNFEM(Console&) { throw std::logic_error("MGNFEM"); }
}

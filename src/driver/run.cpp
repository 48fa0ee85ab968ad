#include "driver/run.hpp"

namespace uvwp::driver {
int run(std::istream&, std::ostream&) { return 0; }
}

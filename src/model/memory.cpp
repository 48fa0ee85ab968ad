/*
 * Defines the one failed-allocation size that all threads share, initially 0.
 */
#include "model/memory.hpp"

namespace uvwp {

std::atomic<std::size_t> failed_allocation_bytes{0};

}  // namespace uvwp

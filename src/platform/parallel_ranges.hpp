// The threads of the passes over the elements or the equations of a step
// (the residual check's products, the shear rates, the stress recovery): the
// items split into consecutive ranges, one thread each. Each item's values
// are computed from its own inputs alone, in one order, so the results are
// the same bits for any number of threads.
#pragma once

#include <functional>

namespace uvwp::platform {

// The threads the passes take from now on (at least 1); the run sets them.
void set_pass_threads(int threads);
int pass_threads();

// work(first, last) for ranges first..last of the items 1..count, in
// order, on up to pass_threads() threads (this one among them). A work
// that throws stops the pass with the exception of its earliest range, as a
// pass in order on one thread would stop at the first item that throws.
void for_each_range(int count, const std::function<void(int first, int last)>& work);

}  // namespace uvwp::platform

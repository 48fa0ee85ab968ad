// The programs' operator new and delete: those of the C++ library, except
// that an allocation that cannot be had leaves its size in
// failed_allocation_bytes before the std::bad_alloc is thrown, so that the
// stop it causes can say how much memory was asked for. Not built under the
// sanitizers, which keep their own.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <cstddef>
#include <cstdlib>
#include <new>

#include "model/memory.hpp"

namespace {

// Tries, calls the installed new-handler and tries again, as operator new is required to; it gives
// up only when there is no handler. A handler therefore has to free memory, replace or remove
// itself, throw or end the program, or the loop goes on for ever.
void* allocate(std::size_t bytes, std::size_t alignment) {
  // malloc(0) may return null, which would look like a failure here, while operator new owes a
  // pointer even for 0 bytes.
  if (bytes == 0) bytes = 1;
  for (;;) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(bytes);
    } else if (::posix_memalign(&p, alignment, bytes) != 0) {
      // p is not to be relied on after an error, so it is cleared for the test below.
      p = nullptr;
    }
    if (p != nullptr) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      // Stored before the throw, so that the code that catches the exception can read it.
      uvwp::failed_allocation_bytes.store(bytes);
      throw std::bad_alloc();
    }
    handler();
  }
}

// Turns a std::bad_alloc, or whatever a handler throws, into null, since an exception leaving a
// noexcept function would end the program. The size is left behind here too.
void* allocate_or_null(std::size_t bytes, std::size_t alignment) noexcept {
  try {
    return allocate(bytes, alignment);
  } catch (...) {
    return nullptr;
  }
}

// An alignment that takes the malloc() branch of allocate().
constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t n) { return allocate(n, kPlain); }
void* operator new[](std::size_t n) { return allocate(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, static_cast<std::size_t>(a));
}

// One free() serves all the forms below, because it releases memory from malloc() and
// posix_memalign() alike. Another source of memory in allocate() would break them.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif

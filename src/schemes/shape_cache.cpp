// placeholder until the module is built
#include "schemes/shape_cache.hpp"
#include <stdexcept>
namespace uvwp::schemes {
// Impl is complete here, ahead of the defaulted constructor and destructor, so a smart pointer
// member that owns one could be destroyed in this file.
struct ShapeCache::Impl {};
ShapeCache::ShapeCache() = default;
ShapeCache::~ShapeCache() = default;
void ShapeCache::rewind() {}
void ShapeCache::write(int, int, int, int, const Table1<double>&, const Table2<double>&, const Table2<double>&, double) { throw std::logic_error("cache"); }
bool ShapeCache::at_end() { return true; }
bool ShapeCache::read(Table1<double>&, Table2<double>&, Table2<double>&, double&) { return false; }
}

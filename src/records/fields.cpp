// placeholder until the module is built
#include "records/fields.hpp"
#include <stdexcept>
namespace uvwp::records {
Layout::Layout(std::string_view n) : notation_(n) {}
std::string format(const Layout&, const std::vector<Value>&) { throw std::logic_error("format"); }
std::string fmt_i(long long, int) { throw std::logic_error("fmt"); }
std::string fmt_f(double, int, int) { throw std::logic_error("fmt"); }
std::string fmt_e(double, int, int, char) { throw std::logic_error("fmt"); }
std::string fmt_g(double, int, int) { throw std::logic_error("fmt"); }
long long parse_int(std::string_view) { throw std::logic_error("parse"); }
double parse_real(std::string_view, int) { throw std::logic_error("parse"); }
bool LineSource::at_end() { return true; }
bool LineSource::next(std::string&) { return false; }
void get(LineSource&, const Layout&, const std::vector<Target>&) { throw std::logic_error("get"); }
void FreeInput::read(const std::vector<Target>&) { throw std::logic_error("read"); }
std::string FreeInput::read_line() { throw std::logic_error("read_line"); }
std::string free_line(const std::vector<Item>&) { throw std::logic_error("free_line"); }
}

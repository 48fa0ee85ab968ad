// placeholder until the module is built
#include "element/element.hpp"
#include <stdexcept>
namespace uvwp::element {
void GAUSSP(int, Table1<double>&, Table1<double>&) { throw std::logic_error("GAUSSP"); }
void SHAPE(double, double, double, Table1<double>&, Table2<double>&, int) { throw std::logic_error("SHAPE"); }
void GAUSSPT(int, Table2<double>&, Table1<double>&) { throw std::logic_error("GAUSSPT"); }
void DERIV(int, int, int, int, const Table2<double>&, Table2<double>&, int, double&, const Table1<double>&,
           const Table2<int>&, const Table2<double>&, std::ostream&) { throw std::logic_error("DERIV"); }
void VISCA(double, double, double, double&) { throw std::logic_error("VISCA"); }
}

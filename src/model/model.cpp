/*
 * Allocates the model's tables for given counts and clears a model in place. size_tables replaces
 * each table with a fresh, zero-filled one but leaves counts such as nnp and nel to the caller,
 * while zero resets values and counts and keeps the tables' extents.
 */
#include "model/model.hpp"

#include "model/element_kind.hpp"

namespace uvwp {

// The kind of element must be known before the call, as it picks the width of NODE; zero sets ncn
// back to 0.
void Model::size_tables(int nodes, int elements, int constraints) {
  CORD = Table2<double>(nodes, 3);
  // A 27-node element's equation list is 4 x 27 long; the 8-node one's tables keep their size.
  NODE = Table2<int>(elements, taylor_hood(*this) ? MXED27 : MXED);
  MATERIAL = Table1<Material>(elements);
  IBC = Table1<int>(constraints);
  JBC = Table1<int>(constraints);
  VBC = Table1<double>(constraints);
  NCOD = Table1<int>(4 * nodes);
  BC = Table1<double>(4 * nodes);
  VEL = Table1<double>(4 * nodes);
  PRESS = Table1<double>(nodes);
  PPHYS = Table1<double>(nodes);
  SINV = Table2<double>(elements, MXGP);
  STRES = Table2<double>(nodes, 6);
  CLUMP = Table1<double>(nodes);
  ACTPRESS = Table1<double>(nodes);
}

void Model::zero() {
  CORD.zero();
  NODE.zero();
  MATERIAL.zero();
  IBC.zero();
  JBC.zero();
  VBC.zero();
  NCOD.zero();
  BC.zero();
  VEL.zero();
  PRESS.zero();
  PPHYS.zero();
  SINV.zero();
  STRES.zero();
  CLUMP.zero();
  ACTPRESS.zero();
  title.assign(640, ' ');
  ncn = ngaus = nnp = nel = nbc = nmat = nprint = icoord = 0;
  wide = false;
  grav1 = grav2 = grav3 = 0.0;
  tolv = tolp = tolc = 0.0;
  nsteps = 0;
  dt = alpha = scheme = 0.0;
  istep = neq = ndf = 0;
  first_step = 1;
}

}  // namespace uvwp

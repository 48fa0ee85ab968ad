#include "model/model.hpp"

namespace uvwp {

void Model::size_tables(int nodes, int elements, int constraints) {
  CORD = Table2<double>(nodes, 3);
  PRESS = Table1<double>(nodes);
  CLUMP = Table1<double>(nodes);
  STRES = Table2<double>(nodes, 6);
  ACTPRESS = Table1<double>(nodes);
  VEL = Table1<double>(4 * nodes);
  BC = Table1<double>(4 * nodes);
  NCOD = Table1<int>(4 * nodes);
  NODE = Table2<int>(elements, MXED);
  PMAT = Table2<double>(elements, 9);
  SINV = Table2<double>(elements, MXGP);
  IBC = Table1<int>(constraints);
  JBC = Table1<int>(constraints);
  VBC = Table1<double>(constraints);
}

void Model::zero() {
  CORD.zero();
  PRESS.zero();
  CLUMP.zero();
  STRES.zero();
  ACTPRESS.zero();
  VEL.zero();
  BC.zero();
  NCOD.zero();
  NODE.zero();
  PMAT.zero();
  SINV.zero();
  IBC.zero();
  JBC.zero();
  VBC.zero();
  AA.zero();
  RR.zero();
  P.zero();
  DEL.zero();
  B.zero();
  XG.zero();
  DVOL = 0.0;
  title.assign(640, ' ');
  ncn = ngaus = nnp = nel = nbc = nmat = nprint = icoord = 0;
  grav1 = grav2 = grav3 = 0.0;
  tolv = tolp = tolc = 0.0;
  nsteps = 0;
  dt = alpha = scheme = 0.0;
  istep = iel = neq = ndf = 0;
}

}  // namespace uvwp

#include "model/model.hpp"

namespace uvwp {

void Model::zero() {
  CORD.zero();
  PRESS.zero();
  PPHYS.zero();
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
  title.assign(640, ' ');
  ncn = ngaus = nnp = nel = nbc = nmat = nprint = icoord = 0;
  grav1 = grav2 = grav3 = 0.0;
  tolv = tolp = tolc = 0.0;
  nsteps = 0;
  dt = alpha = scheme = 0.0;
  istep = iel = neq = ndf = 0;
}

}  // namespace uvwp

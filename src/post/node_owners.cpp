/*
 * Orders group kinds for owners(): the lower number takes a shared node, and a tie leaves it with
 * the earlier group.
 */
#include "post/node_owners.hpp"

namespace uvwp::post {

int force_rank(FaceKind k) {
  switch (k) {
    case FaceKind::Wall:
      return 0;
    case FaceKind::MovingWall:
      return 1;
    case FaceKind::Inlet:
      return 2;
    case FaceKind::Pressure:
      return 3;
    case FaceKind::Other:
      return 4;
    case FaceKind::Symmetry:
      return 5;
  }
  return 5;
}

int flux_rank(FaceKind k) { return k == FaceKind::Pressure ? 0 : 1; }

}  // namespace uvwp::post

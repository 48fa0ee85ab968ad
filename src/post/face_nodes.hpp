// The nine nodes of a face of a 27-node mesh, known by its four corners (as
// the groups file and boundary_faces give it): found through an element that
// owns the face, its mid-edge and mid-face nodes those of that element.
#pragma once

#include <array>
#include <map>

#include "boundary/groups_file.hpp"
#include "boundary/quad9_face.hpp"
#include "model/model.hpp"

namespace uvwp::post {

class FaceNodes {
 public:
  explicit FaceNodes(const MeshData& mesh);

  // The nodes of face f in the order of boundary/quad9_face.hpp, the corners
  // in f's order. A face that is no face of an element (which the groups
  // file's reader refuses) throws std::invalid_argument.
  std::array<int, boundary::kFace9Nodes> of(const boundary::Face& f) const;

  // Their coordinates.
  boundary::Face9Points points(const std::array<int, boundary::kFace9Nodes>& nodes) const;

 private:
  const MeshData& mesh_;
  std::map<boundary::Face, int> element_of_;  // by face_key: the first element with the face
};

}  // namespace uvwp::post

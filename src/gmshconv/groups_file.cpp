/*
 * Counts how many hexahedra share each face and writes, for each surface group, the quadrangles
 * whose count is one, with their nodes renumbered.
 */
#include "gmshconv/groups_file.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace uvwp::gmshconv {

std::string groups_file_text(const GmshMesh& mesh) {
  // Gmsh's faces of a hexahedron, each in order around it.
  static constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                       {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  using Face = std::array<std::size_t, 4>;  // node tags
  std::map<std::size_t, int> number;
  for (const auto& h : mesh.hexahedra)
    for (std::size_t tag : h) number[tag] = 0;
  int next = 0;
  // The map runs in ascending tag order, so tags 10, 3 and 7 become 3, 1 and 2.
  for (auto& entry : number) entry.second = ++next;

  // Sorting gives a face one key whatever its starting corner or direction: 4 3 7 8 and 8 7 3 4
  // both become 3 4 7 8.
  auto key_of = [](Face f) {
    std::sort(f.begin(), f.end());
    return f;
  };
  std::map<Face, int> count;
  for (const auto& h : mesh.hexahedra)
    for (const auto& f : kFaces) ++count[key_of({h[f[0]], h[f[1]], h[f[2]], h[f[3]]})];
  std::string text = "uvwp boundary groups\n";
  for (const auto& [name, quads] : mesh.faces) {
    // Collected apart because the group line ahead of them needs their count.
    std::string lines;
    int in_group = 0;
    for (const Face& face : quads) {
      const auto it = count.find(key_of(face));
      // A face between two hexahedra has count 2. A face that passes has all its tags in number,
      // so at() below finds them.
      if (it == count.end() || it->second != 1) continue;
      ++in_group;
      for (std::size_t k = 0; k < 4; ++k)
        lines.append(k == 0 ? "" : " ").append(std::to_string(number.at(face[k])));
      lines += '\n';
    }
    if (in_group == 0) continue;
    std::string word = name;
    std::replace_if(
        word.begin(), word.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
    text += "group " + word + " " + std::to_string(in_group) + "\n" + lines;
  }
  return text;
}

}  // namespace uvwp::gmshconv

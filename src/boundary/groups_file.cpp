#include "boundary/groups_file.hpp"

#include <algorithm>
#include <map>
#include <sstream>

#include "boundary/quad_face.hpp"

namespace uvwp::boundary {

namespace {

constexpr const char* kFirstLine = "uvwp boundary groups";

}  // namespace

std::string groups_file_name(const std::string& meshgen_file) { return meshgen_file + ".groups"; }

std::string groups_file_text(const std::vector<BoundaryGroup>& groups) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const BoundaryGroup& g : groups) {
    if (g.faces.empty()) continue;
    std::string word = g.name;
    std::replace_if(
        word.begin(), word.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
    text += "group " + word + " " + std::to_string(g.faces.size()) + "\n";
    for (const Face& face : g.faces) {
      for (std::size_t k = 0; k < 4; ++k) text.append(k == 0 ? "" : " ").append(std::to_string(face[k]));
      text += '\n';
    }
  }
  return text;
}

std::vector<BoundaryGroup> read_groups_file(std::istream& in, const std::string& name,
                                            const std::vector<Face>& faces) {
  std::map<Face, const Face*> boundary;
  for (const Face& f : faces) boundary.emplace(face_key(f), &f);
  int line_number = 0;
  std::string line;
  auto fail = [&](const std::string& why) -> GroupsFileError {
    return GroupsFileError(name + ", line " + std::to_string(line_number) + ": " + why);
  };
  auto next = [&]() {
    ++line_number;
    return static_cast<bool>(std::getline(in, line));
  };
  if (!next() || line.rfind(kFirstLine, 0) != 0)
    throw fail("the first line is not \"" + std::string(kFirstLine) + "\"");
  std::vector<BoundaryGroup> groups;
  while (next()) {
    std::istringstream words(line);
    std::string key, group;
    long count = -1;
    if (!(words >> key)) continue;  // an empty line
    if (key != "group" || !(words >> group >> count) || count < 0)
      throw fail("not a line \"group NAME COUNT\"");
    BoundaryGroup g{group, {}};
    for (long i = 0; i < count; ++i) {
      if (!next()) throw fail("the file ends inside group " + group);
      std::istringstream nodes(line);
      Face f;
      if (!(nodes >> f[0] >> f[1] >> f[2] >> f[3])) throw fail("not a line of four node numbers");
      const auto it = boundary.find(face_key(f));
      if (it == boundary.end())
        throw fail("the face of nodes " + line + " is not a boundary face of the mesh");
      g.faces.push_back(*it->second);
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace uvwp::boundary

/*
 * Writes named groups of boundary faces as text and reads such text back against a mesh. The
 * writer makes each name a single word, because the reader splits lines at blanks. The reader
 * looks up each face by a key and returns the mesh's own copy of it. Both refuse bad input by
 * throwing GroupsFileError, so no partial result is returned.
 */
#include "boundary/groups_file.hpp"

#include <map>
#include <sstream>

#include "boundary/quad_face.hpp"

namespace uvwp::boundary {

namespace {

constexpr const char* kFirstLine = "uvwp boundary groups";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
// What the reader's words are separated by, and the writer puts '_' for.
constexpr const char* kBlanks = " \t\n\v\f\r";

}  // namespace

std::string groups_file_name(const std::string& meshgen_file) { return meshgen_file + ".groups"; }

std::string groups_file_text(const std::vector<BoundaryGroup>& groups) {
  std::string text = std::string(kFirstLine) + "\n";
  std::map<std::string, std::string> written;  // word -> the name it was written for
  for (const BoundaryGroup& g : groups) {
    // Tested before the name, so a nameless group without faces is passed over rather than
    // refused.
    if (g.faces.empty()) continue;
    if (g.name.empty()) throw GroupsFileError("a group of boundary faces has no name");
    std::string word = g.name;
    // Each blank gets its own '_', so a name with two spaces in a row keeps its length.
    for (std::size_t at = word.find_first_of(kBlanks); at != std::string::npos;
         at = word.find_first_of(kBlanks, at + 1))
      word[at] = '_';
    const auto [earlier, fresh] = written.emplace(word, g.name);
    if (!fresh)
      throw GroupsFileError("the groups \"" + earlier->second + "\" and \"" + g.name +
                            "\" would both be named " + word + " in the groups file: rename one");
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
  // Keyed by face_key, so a face is found whatever order the file lists its corners in; the
  // pointers refer into `faces`.
  std::map<Face, const Face*> boundary;
  for (const Face& f : faces) boundary.emplace(face_key(f), &f);
  long long line_number = 0;
  std::string line;
  auto fail = [&](const std::string& why) -> GroupsFileError {
    return GroupsFileError(name + ", line " + std::to_string(line_number) + ": " + why);
  };
  // Counts empty lines too, so refusals give the line an editor shows; at the end of the file the
  // number is one past the last line.
  auto next = [&]() {
    ++line_number;
    return static_cast<bool>(std::getline(in, line));
  };
  if (next() && line.rfind(kByteOrderMark, 0) == 0) line.erase(0, 3);
  // in.fail() catches an empty or unreadable stream, where no line was read.
  if (in.fail() || line.rfind(kFirstLine, 0) != 0)
    throw fail("the first line is not \"" + std::string(kFirstLine) + "\"");
  std::vector<BoundaryGroup> groups;
  std::map<std::string, long long> group_line;  // name -> the line of its "group" line
  while (next()) {
    std::istringstream words(line);
    std::string key, group;
    long count = -1;
    if (!(words >> key)) continue;  // an empty line
    if (key != "group" || !(words >> group >> count) || count < 0)
      throw fail("not a line \"group NAME COUNT\"");
    const auto [named, fresh] = group_line.emplace(group, line_number);
    if (!fresh)
      throw fail("group " + group + " is named twice (first on line " + std::to_string(named->second) + ")");
    BoundaryGroup g{group, {}};
    std::map<Face, long long> face_line;  // the group's faces by their keys -> their lines
    // Empty lines are not skipped here: one inside a group is refused as lacking four node
    // numbers.
    for (long i = 0; i < count; ++i) {
      if (!next()) throw fail("the file ends inside group " + group);
      std::istringstream nodes(line);
      Face f;
      if (!(nodes >> f[0] >> f[1] >> f[2] >> f[3])) throw fail("not a line of four node numbers");
      const std::string corners = std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
                                  std::to_string(f[2]) + " " + std::to_string(f[3]);
      const auto it = boundary.find(face_key(f));
      if (it == boundary.end())
        throw fail("the face of nodes " + corners + " is not a boundary face of the mesh");
      // The map is made anew for each group, so 1 2 3 4 and 4 3 2 1 clash within one group, while
      // two groups may share a face.
      const auto [held, first] = face_line.emplace(it->first, line_number);
      if (!first)
        throw fail("the face of nodes " + corners + " is in group " + group + " twice (first on line " +
                   std::to_string(held->second) + ")");
      g.faces.push_back(*it->second);
    }
    groups.push_back(std::move(g));
  }
  // The writer's text for groups that all lack faces is the first line alone, which is refused
  // here.
  if (groups.empty()) throw fail("the file ends before its first group");
  return groups;
}

}  // namespace uvwp::boundary

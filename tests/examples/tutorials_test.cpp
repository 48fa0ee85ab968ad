// The tutorials of the manual, run as a reader runs them. A page's ```sh
// blocks are its commands: each is run in turn by bash from a directory run/
// that has the build directory and the examples beside it (../build,
// ../examples), as after the quick start. A ```text FILE block quotes what
// the program wrote to FILE (a path from run/, or "console" for what the
// commands printed): each of its lines must stand in FILE as it was after the
// commands above the block, in the quoted order. A quoted line that ends in
// "..." gives the start of its line, and a line "..." stands for any lines in
// between. So every figure a page quotes is one the program printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

namespace fs = std::filesystem;

struct Block {
  bool commands = false;  // a ```sh block, else a quote
  std::string file;       // the quoted file
  int line = 0;           // the page's line of the opening fence
  std::vector<std::string> lines;
};

std::string trimmed_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

std::vector<Block> tutorial_blocks(const std::vector<std::string>& page) {
  std::vector<Block> blocks;
  bool open = false, in_other = false;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::string& l = page[i];
    if (l.rfind("```", 0) != 0) {
      if (open) blocks.back().lines.push_back(trimmed_right(l));
      continue;
    }
    if (open || in_other) {
      open = in_other = false;
      continue;
    }
    const std::string info = trimmed_right(l.substr(3));
    if (info == "sh" || info.rfind("text ", 0) == 0) {
      Block b;
      b.commands = info == "sh";
      if (!b.commands) b.file = info.substr(5);
      b.line = static_cast<int>(i) + 1;
      blocks.push_back(b);
      open = true;
    } else {
      in_other = true;
    }
  }
  return blocks;
}

// The first quoted line that the file does not have in the quoted order,
// empty when every line is there.
std::string missing_quote(const std::vector<std::string>& quote, const std::vector<std::string>& file) {
  std::size_t at = 0;
  for (const std::string& q : quote) {
    if (q == "...") continue;
    const bool prefix = q.size() > 3 && q.compare(q.size() - 3, 3, "...") == 0;
    const std::string want = prefix ? q.substr(0, q.size() - 3) : q;
    bool found = false;
    for (; at < file.size() && !found; ++at) {
      const std::string line = trimmed_right(file[at]);
      found = prefix ? line.rfind(want, 0) == 0 : line == want;
    }
    if (!found) return q;
  }
  return "";
}

TEST(TutorialQuotes, AFigureThatDiffersOrMovesIsFound) {
  const std::vector<std::string> file = {" pressure drop:   9.73900E+03  ", "20,inlet,1,-0.4411,9734.7",
                                         "20,outlet,1,0.4410,-4.27", "steady after step 9"};
  struct Case {
    const char* name;
    std::vector<std::string> quote;
    std::string missing;
  };
  const Case cases[] = {
      {"every line, in order", {" pressure drop:   9.73900E+03", "20,inlet,1,-0.4411,9734.7"}, ""},
      {"starts of lines and a gap", {"20,inlet,1,-0.4411,...", "...", "steady after step 9"}, ""},
      {"a changed figure", {"20,outlet,1,0.4411,-4.27"}, "20,outlet,1,0.4411,-4.27"},
      {"a figure cut short", {"20,inlet,1,-0.441"}, "20,inlet,1,-0.441"},
      {"lines out of order", {"steady after step 9", "20,outlet,..."}, "20,outlet,..."},
  };
  for (const Case& c : cases) EXPECT_EQ(missing_quote(c.quote, file), c.missing) << c.name;
}

bool have_gmsh() { return std::system("gmsh --version >/dev/null 2>&1") == 0; }

class Tutorial : public ::testing::TestWithParam<const char*> {};

TEST_P(Tutorial, CommandsRunAndPrintTheQuotedFigures) {
  const std::string name = GetParam();
  const std::vector<Block> blocks = tutorial_blocks(read_lines(source_path(name)));
  int commands = 0, quotes = 0;
  bool gmsh = false, converter = false;
  const std::regex gmsh_command(R"((^|[\s;&|(])gmsh\s)");
  for (const Block& b : blocks) {
    (b.commands ? commands : quotes) += 1;
    for (const std::string& l : b.lines) {
      if (!b.commands) continue;
      gmsh = gmsh || std::regex_search(l, gmsh_command);
      converter = converter || l.find("uvwp-gmsh") != std::string::npos;
    }
  }
  ASSERT_GT(commands, 0) << name << " has no ```sh block";
  ASSERT_GT(quotes, 0) << name << " quotes nothing the program printed";
  const fs::path build = fs::path(program_path()).parent_path();
  if (gmsh && !have_gmsh()) GTEST_SKIP() << "gmsh is not installed: " << name << " is not run";
  if (converter && !fs::exists(build / "uvwp-gmsh"))
    GTEST_SKIP() << "uvwp-gmsh is not built (no Gmsh library): " << name << " is not run";

  TempDir dir;
  fs::create_directory(dir / "run");
  fs::create_directory_symlink(build, dir / "build");
  fs::create_directory_symlink(source_path("examples"), dir / "examples");
  for (const Block& b : blocks) {
    const std::string where = name + ", line " + std::to_string(b.line);
    if (b.commands) {
      std::string script;
      for (const std::string& l : b.lines) script += l + "\n";
      write_file(dir / "block.sh", script);
      const int rc = std::system(("cd '" + (dir / "run").string() +
                                  "' && bash -e -o pipefail ../block.sh < /dev/null >> ../console 2>&1")
                                     .c_str());
      ASSERT_EQ(rc, 0) << where << ": the commands failed:\n" << script << read_file(dir / "console");
      continue;
    }
    const fs::path file = b.file == "console" ? dir / "console" : dir / "run" / b.file;
    ASSERT_TRUE(fs::exists(file)) << where << ": the run wrote no " << b.file;
    const std::string missing = missing_quote(b.lines, read_lines(file));
    EXPECT_EQ(missing, "") << where << ": " << b.file << " has not the quoted line\n  " << missing;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Tutorial,
                         ::testing::Values("README.md", "examples/channel.md", "examples/contraction.md",
                                           "examples/die.md"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return fs::path(info.param).stem().string();
                         });

}  // namespace
}  // namespace uvwp::testing

/*
 * Repeats a job on ever finer meshes, one directory and one child process per level. For each
 * level the mesh and its groups file are put in place first, then the program is started there and
 * waited for, and its console file is read afterwards for the reason of a failure or for the word
 * of a steady state. A level's mesh is the source of the next one when that has no file of its
 * own, so the levels must be made in order. A failure throws and leaves the directories made so
 * far in place.
 */
#include "driver/refined_runs.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "boundary/groups_file.hpp"
#include "driver/error_estimate.hpp"
#include "meshconv/meshgen_file.hpp"
#include "meshconv/uniform_refinement.hpp"
#include "records/fields.hpp"

namespace uvwp::driver {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw EstimateError("cannot read " + p.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing first writes out what is still buffered, so the test below also catches a disk that
  // fills at the very end.
  out.close();
  if (!out) throw EstimateError("cannot write " + p.string() + ": " + std::strerror(errno));
}

int bricks_of(const std::string& text) {
  int n = 0;
  std::istringstream in(text);
  // Counts the lines that begin with EL, so it relies on the file having one such line per brick.
  for (std::string line; std::getline(in, line);) n += line.compare(0, 2, "EL") == 0;
  return n;
}

// The straight-sided refinement of the MESHGEN file `from` (and of its groups
// file when it has one) written to `to`.
void refine_file(const fs::path& from, const fs::path& to) {
  std::istringstream text(read_text(from));
  try {
    const meshconv::MeshgenMesh coarse = meshconv::read_meshgen(text, from.string());
    std::vector<boundary::BoundaryGroup> groups;
    const std::string groups_name = boundary::groups_file_name(from.string());
    // A mesh without a groups file is refined with an empty list, and then none is written for the
    // result.
    if (is_file(groups_name)) {
      std::ifstream in(groups_name);
      groups = boundary::read_groups_file(in, groups_name, meshconv::meshgen_boundary_faces(coarse));
    }
    const meshconv::RefinedMesh fine = meshconv::refine_uniformly(coarse, groups);
    write_text(to, meshconv::meshgen_file_text(fine.mesh));
    if (!groups.empty())
      write_text(boundary::groups_file_name(to.string()), boundary::groups_file_text(fine.groups));
  } catch (const meshconv::Refusal& e) {
    throw EstimateError(std::string("the mesh cannot be refined: ") + e.what());
  } catch (const boundary::GroupsFileError& e) {
    throw EstimateError(std::string("the groups cannot be refined: ") + e.what());
  }
}

// The program in `directory` with `arguments`, its standard input empty and
// its output in console.txt there: its exit status, or -1 when it could not
// be started or was ended by a signal.
int run_in(const std::string& program, const fs::path& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // argv points into the strings of words, so words must keep its size from here on; both are
  // built before the fork because the child must not allocate.
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string dir = directory.string();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  // The child changes directory before anything else, so console.txt is made there and a relative
  // program path is looked up from there. A failed chdir, open or exec ends it with status 127.
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int out = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal to the parent can interrupt the wait; only then is it repeated.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The console's last line that is not blank, for the refusal.
std::string last_words(const fs::path& console) {
  std::string last;
  std::ifstream in(console);
  for (std::string line; std::getline(in, line);)
    if (const auto first = line.find_first_not_of(' '); first != std::string::npos) last = line.substr(first);
  return last;
}

}  // namespace

std::vector<RefinedRun> run_refinements(const RefinedJob& job, std::ostream& console) {
  std::vector<RefinedRun> runs;
  const std::string name = fs::path(job.meshgen_file).filename().string();
  fs::path previous = job.meshgen_file;
  for (int k = 1; k <= job.refinements; ++k) {
    RefinedRun run;
    run.directory = "refined-" + std::to_string(k);
    const fs::path dir = run.directory;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw EstimateError("cannot make the directory " + run.directory + ": " + ec.message());
    const fs::path mesh = dir / name;
    const std::string from_gmsh = meshconv::refinement_file_name(job.meshgen_file, k);
    // A groups file left by an earlier run would otherwise be taken with a mesh that has none.
    // That there is nothing to remove is no error, so ec is not looked at.
    fs::remove(boundary::groups_file_name(mesh.string()), ec);
    if (is_file(from_gmsh)) {
      write_text(mesh, read_text(from_gmsh));
      if (is_file(boundary::groups_file_name(from_gmsh)))
        write_text(boundary::groups_file_name(mesh.string()),
                   read_text(boundary::groups_file_name(from_gmsh)));
      run.mesh_from = "Gmsh's refinement " + from_gmsh;
    } else {
      refine_file(previous, mesh);
      run.mesh_from = "straight-sided";
    }
    // Counted from the written file, so both sources are treated alike: a mesh of 2 bricks gives
    // 16 at k = 1 and 128 at k = 2.
    run.bricks = bricks_of(read_text(mesh));
    // The bare file name is enough, as the child runs inside dir.
    std::vector<std::string> arguments{"--mesh", name};
    arguments.insert(arguments.end(), job.arguments.begin(), job.arguments.end());
    records::say(console, " error estimate: the run on refinement " + std::to_string(k) + " (" +
                              std::to_string(run.bricks) + " bricks, " + run.mesh_from + ") in " +
                              run.directory + "/");
    console.flush();
    const int status = run_in(job.program, dir, arguments);
    if (status != 0)
      throw EstimateError("the run on refinement " + std::to_string(k) + " in " + run.directory +
                          "/ failed (" +
                          (status < 0 ? std::string("it could not be started or was ended by a signal")
                                      : "exit status " + std::to_string(status)) +
                          "): " + last_words(dir / "console.txt"));
    // The child's console text is the only sign of a steady end used here, so this phrase must
    // stay the one the program prints.
    if (job.steady && read_text(dir / "console.txt").find("steady after step") == std::string::npos) {
      run.unsteady = true;
      records::say(console,
                   " warning: the run on refinement " + std::to_string(k) +
                       " did not become steady in its steps: its numbers are not those of the steady "
                       "state; give more steps");
    }
    runs.push_back(run);
    previous = mesh;
  }
  return runs;
}

}  // namespace uvwp::driver

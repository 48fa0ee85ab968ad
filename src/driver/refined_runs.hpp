// The runs of a job on the uniform refinements of its mesh, for the error
// estimate: refinement k (each brick of refinement k − 1 into 8) is written
// into the directory refined-k/ under the given MESHGEN file's own name, with
// its groups file, and the program runs the same job there as a process of
// its own, its console in refined-k/console.txt.
//
// Refinement k is the MESHGEN file NAME.rK.EXT beside the given NAME.EXT when
// there is one (uvwp-gmsh writes them from Gmsh's refinement, whose new nodes
// on a curved boundary lie on the geometry), else the straight-sided
// refinement of refinement k − 1 (meshconv/uniform_refinement.hpp).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace uvwp::driver {

struct RefinedJob {
  std::string program;                 // the program to start (this one)
  std::string meshgen_file;            // the given mesh, as the run opened it
  std::vector<std::string> arguments;  // the job's options and answers, but the mesh
  int refinements = 1;
  bool steady = false;  // the job stops at a steady state (--steady)
};

struct RefinedRun {
  std::string directory;  // "refined-1"
  std::string mesh_from;  // "Gmsh's refinement NAME.r1.mgn" or "straight-sided"
  int bricks = 0;
  bool unsteady = false;  // the job stops at a steady state, and this run took every step without one
};

// Writes each refinement and runs the job on it, in order; says each run on
// the console, and warns of a run that did not become steady when the job
// stops at a steady state. Throws EstimateError when a refinement cannot be written or a
// run does not end well.
std::vector<RefinedRun> run_refinements(const RefinedJob& job, std::ostream& console);

}  // namespace uvwp::driver

// The run's named files, opened in this order: the data file (unit 51),
// "res.txt" (60), "stress.txt" (17) and "stiffmat" (20). The two scratch
// files, the frontal solver's equation buffer (14) and the shape-function
// cache (15), belong to the objects that use them.
#pragma once

#include <fstream>
#include <string>

#include "records/output_file.hpp"

namespace uvwp::driver {

struct RunFiles {
  std::ifstream data;
  records::OutputFile res;
  records::OutputFile stress;
  records::OutputFile stiffmat;

  // Opens the four files in the working directory, the data file by the name
  // given (it must exist), and checks that the graphics files of the last
  // step can be put in place (no directory of their name); false when any of
  // this fails, with `failure` naming the file and the reason. The VTK
  // results and report.csv of an earlier run are removed unless
  // `keep_results` (a restart, which keeps those of its earlier steps).
  bool open(const std::string& data_name, bool keep_results = false);
  std::string failure;
};

// The graphics files that the last step writes.
inline constexpr const char* kGraphicsFiles[] = {"cosmGraph", "tecpGraph.dat"};

}  // namespace uvwp::driver

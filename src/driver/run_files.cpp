#include "driver/run_files.hpp"

#include <filesystem>

#include "frontal/front.hpp"
#include "frontal/thread_pool.hpp"

namespace uvwp::driver {

bool RunFiles::open(const std::string& data_name, int nmax, const Options& options) {
  namespace fs = std::filesystem;
  if (data_name.empty()) return false;
  std::error_code ec;
  if (!fs::exists(data_name, ec)) {
    // A data file that does not exist is created empty.
    std::ofstream create(data_name);
    if (!create) return false;
  }
  if (fs::is_directory(data_name, ec)) return false;
  data.open(data_name);
  if (!data) return false;
  res.open("res.txt", std::ios::out | std::ios::trunc);
  if (!res) return false;
  stress.open("stress.txt", std::ios::out | std::ios::trunc);
  if (!stress) return false;
  stiffmat.open("stiffmat", std::ios::out | std::ios::trunc);
  if (!stiffmat) return false;
  // Graphics files of an earlier run would look like results of this one
  // until the last step writes them again.
  for (const char* stale : {"cosmGraph", "tecpGraph.dat"})
    if (fs::is_regular_file(stale, ec)) fs::remove(stale, ec);
  try {
    frontal::FrontalSettings settings;
    settings.threads = frontal::threads_for(options.threads);
    settings.reorder = options.element_order == ElementOrder::Automatic;
    solver = std::make_unique<frontal::FrontalSolver>(nmax, res, settings);
    cache = std::make_unique<schemes::ShapeCache>();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace uvwp::driver

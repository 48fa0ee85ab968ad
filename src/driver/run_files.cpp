#include "driver/run_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "post/boundary_report.hpp"
#include "post/vtk.hpp"
#include "records/replaced_file.hpp"

namespace uvwp::driver {

namespace {

std::string reason(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

bool RunFiles::open(const std::string& data_name, bool keep_results) {
  namespace fs = std::filesystem;
  failure.clear();
  if (data_name.empty()) {
    failure = "no data file name was given";
    return false;
  }
  std::error_code ec;
  const auto status = fs::status(data_name, ec);
  if (!fs::exists(status) || fs::is_directory(status)) {
    failure = "cannot open the data file " + data_name + ": " + reason(fs::exists(status) ? EISDIR : ENOENT);
    return false;
  }
  errno = 0;
  data.open(data_name);
  if (!data) {
    failure = "cannot open the data file " + data_name + ": " + reason(errno);
    return false;
  }
  struct Output {
    records::OutputFile& stream;
    const char* name;
  };
  for (const Output& o :
       {Output{res, "res.txt"}, Output{stress, "stress.txt"}, Output{stiffmat, "stiffmat"}}) {
    o.stream.open(o.name);
    if (!o.stream) {
      failure = std::string("cannot open ") + o.name + ": " + o.stream.reason();
      return false;
    }
  }
  // A signal appends its interruption line to the listing.
  records::register_listing("res.txt");
  // Graphics files of an earlier run would look like results of this one
  // until the last step writes them again; a name that cannot take a file
  // would fail only after the last step.
  for (const char* graphics : kGraphicsFiles) {
    std::string why;
    if (records::cannot_replace(graphics, why)) {
      failure = std::string("cannot write ") + graphics + ": " + why;
      return false;
    }
    if (fs::is_regular_file(graphics, ec)) fs::remove(graphics, ec);
  }
  if (!keep_results) {
    post::VtkSeries::remove_earlier();
    post::BoundaryReport::remove_earlier();
  }
  return true;
}

}  // namespace uvwp::driver

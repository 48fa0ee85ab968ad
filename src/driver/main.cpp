// uvwp: slow isothermal flow of a power-law fluid in three dimensions.
#include <iostream>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/run.hpp"
#include "records/replaced_file.hpp"

int main(int argc, char** argv) {
  using namespace uvwp::driver;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  try {
    options = parse_options(args);
  } catch (const UsageError& e) {
    std::cerr << "uvwp: " << e.what() << "\n" << usage_line("uvwp") << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << help_text("uvwp");
    return 0;
  }
  if (options.version) {
    std::cout << version_text("uvwp");
    return 0;
  }
  // A signal removes the temporary files of the result files being written
  // and ends the listing with a line saying that the run was interrupted.
  uvwp::records::install_interrupt_handlers();
  return run(std::cin, std::cout, options);
}

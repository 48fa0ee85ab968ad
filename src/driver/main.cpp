// uvwp: slow isothermal flow of a power-law fluid in three dimensions.
#include <string>
#include <vector>

#include "driver/run.hpp"

int main(int argc, char** argv) {
  return uvwp::driver::run_command_line("uvwp", std::vector<std::string>(argv + 1, argv + argc));
}

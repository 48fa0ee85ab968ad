// uvwp: slow isothermal flow of a power-law fluid in three dimensions.
#include <iostream>

#include "driver/run.hpp"

int main() { return uvwp::driver::run(std::cin, std::cout); }

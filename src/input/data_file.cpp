#include "input/data_file.hpp"

// A stop of the run. Whoever detects a fatal condition writes its words (to the
// console or to res.txt) and throws RunStop; the main routine closes the files
// and ends the process with a non-zero status.
#pragma once

#include <stdexcept>
#include <string>

namespace uvwp {

class RunStop : public std::runtime_error {
 public:
  enum class Reported {
    Console,  // the words went to the console
    Listing,  // the words went only to res.txt: main adds a console line
    Silent,   // nothing was written
  };

  explicit RunStop(Reported how, const std::string& what = "run stopped")
      : std::runtime_error(what), how_(how) {}

  Reported how() const { return how_; }

 private:
  Reported how_;
};

}  // namespace uvwp

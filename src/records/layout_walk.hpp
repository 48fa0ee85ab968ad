// Walking a layout the way formatted transfer does: items left to right,
// repeat counts expanded, one value per data item; the walk stops at the first
// data item that finds no value left, and when values remain at the end of the
// layout the record is ended and the walk goes on from the last top-level
// group (from the start when there is none). Shared by writing and reading.
#pragma once

#include <cstddef>
#include <vector>

#include "records/fields.hpp"

namespace uvwp::records::detail {

bool is_data(Edit::Kind kind);

class LayoutVisitor {
 public:
  virtual ~LayoutVisitor() = default;
  // True while values (or targets) remain.
  virtual bool more() const = 0;
  // One data item (I, F, E, D, G, A) and the next value.
  virtual void data(const Edit& item) = 0;
  // One control item (X, literal, slash, $), its repeat count included.
  virtual void control(const Edit& item) = 0;
  // The layout is used again: the current record ends.
  virtual void next_record() = 0;
};

void walk_layout(const Layout& layout, LayoutVisitor& visitor);

// "I5", "F10.4", "A" ... for messages.
std::string item_name(const Edit& item);

}  // namespace uvwp::records::detail

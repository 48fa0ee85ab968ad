// Conversion of the text of one number (blanks already removed or not) to a
// value, shared by the fixed-column fields and the free-format reader.
#pragma once

#include <string>
#include <string_view>

namespace uvwp::records::detail {

// Result of a conversion: ok, or why the text is refused.
enum class NumberError { None, NotNumber, NotInteger, OutOfRange };

// An optional sign and digits; blanks are ignored and all blank reads as 0.
NumberError to_integer(std::string_view text, long long& value);

// An optional sign, digits with an optional point, an optional exponent (E or
// D and a signed integer, or a sign and an integer). Without a point the last
// d mantissa digits are decimals. Blanks are ignored; all blank reads as 0.
NumberError to_real(std::string_view text, int d, double& value);

// "'abc' is not a number" and the like, with the text trimmed.
std::string number_message(std::string_view text, NumberError error);

}  // namespace uvwp::records::detail

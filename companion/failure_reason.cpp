#include "companion/failure_reason.hpp"

namespace tinctor {

std::string failure_reason(const system_error& error) {
  char text[256];
  const std::size_t length = describe_error(error, text, sizeof text);
  return length == 0 ? std::string() : ": " + std::string(text, length);
}

}  // namespace tinctor

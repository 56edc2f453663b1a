// The system's own words for why a call of the store failed, for the companions' one-line
// failure messages.
#ifndef TINCTOR_COMPANION_FAILURE_REASON_HPP
#define TINCTOR_COMPANION_FAILURE_REASON_HPP

#include <string>

#include "store/system_error.hpp"

namespace tinctor {

// ": <reason>" for the reason the store kept, such as ": No such file or directory", or
// ": Is a directory" for a folder; empty where the system gave none.
std::string failure_reason(const system_error& error);

}  // namespace tinctor

#endif

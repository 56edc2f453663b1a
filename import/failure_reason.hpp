// The system's own words for why a call failed, for the companions' one-line failure messages.
#ifndef TINCTOR_IMPORT_FAILURE_REASON_HPP
#define TINCTOR_IMPORT_FAILURE_REASON_HPP

#include <string>

namespace tinctor {

// Forgets any earlier error, so that a reason read after the next call is that call's own.
void forget_failure();

// ": <reason>" for the error the failing call left, such as ": No such file or directory", or
// ": Is a directory" where `path` is a folder; empty when the system left no reason.
std::string failure_reason(const char* path);

}  // namespace tinctor

#endif

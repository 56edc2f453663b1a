#ifndef TINCTOR_IMPORT_IMPORT_PICTURE_HPP
#define TINCTOR_IMPORT_IMPORT_PICTURE_HPP

namespace tinctor {

constexpr int import_done = 0;
constexpr int import_failed = 1;
constexpr int import_usage = 2;

// tinctor-import [--dark=raise|--dark=key] PICTURE OUT: the PNG picture as TINCTOR's source,
// headerless 24-bit RGB, stored whole or not at all. Errors go to standard error, one line each;
// on success the only line is the count of dark pixels raised, when there were any. Returns the
// exit status.
int import_picture(int argument_count, char** arguments);

}  // namespace tinctor

#endif

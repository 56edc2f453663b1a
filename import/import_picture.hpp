#ifndef TINCTOR_IMPORT_IMPORT_PICTURE_HPP
#define TINCTOR_IMPORT_IMPORT_PICTURE_HPP

namespace tinctor {

constexpr int import_done = 0;
constexpr int import_failed = 1;
constexpr int import_usage = 2;

// tinctor-import [OPTION]... PICTURE OUT: the PNG picture as TINCTOR's source, headerless
// 24-bit RGB, or with --texels as TINCTOR's destination, stored whole or not at all. The last
// two arguments are always the picture and the output, so a picture's name may start with a
// dash; every argument before them is an option (`--` may end them). Errors go to standard
// error, one line each. Returns the exit status.
int import_picture(int argument_count, char** arguments);

}  // namespace tinctor

#endif

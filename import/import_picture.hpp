#ifndef TINCTOR_IMPORT_IMPORT_PICTURE_HPP
#define TINCTOR_IMPORT_IMPORT_PICTURE_HPP

namespace tinctor {

constexpr int import_done = 0;
constexpr int import_failed = 1;
constexpr int import_usage = 2;

// tinctor-import [OPTION]... PICTURE OUT [PICTURE OUT]...: the PNG picture as TINCTOR's
// source, headerless 24-bit RGB, or with --texels or --format as texels of a texture format
// (with a palette file for ci4 and ci8, which several pairs may share), each file stored whole
// or not at all. Errors go to standard error, one line each. Returns the exit status.
int import_picture(int argument_count, char** arguments);

}  // namespace tinctor

#endif

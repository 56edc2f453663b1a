#ifndef TINCTOR_PREVIEW_MAKE_PREVIEW_HPP
#define TINCTOR_PREVIEW_MAKE_PREVIEW_HPP

namespace tinctor {

constexpr int preview_made = 0;
constexpr int preview_failed = 1;
constexpr int preview_usage = 2;

// tinctor-preview TEXELS WIDTH OUT.png [SCALE]: the texel file as a PNG picture WIDTH texels
// wide, each texel SCALE pixels square. Errors go to standard error, one line each; nothing
// is printed on success. Returns the exit status.
int make_preview(int argument_count, char** arguments);

}  // namespace tinctor

#endif

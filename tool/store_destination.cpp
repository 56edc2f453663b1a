// How the destination is replaced. The rules, in order:
//
// - A destination that is not a plain file with one name (a device such as /dev/null, a
//   pipe, a symbolic link, a file with several hard links) is opened and written in place,
//   so that devices keep working and every name of a shared file sees the new content.
// - An existing file that may not be written is refused before anything happens to it.
// - Otherwise the texels go to a new temporary file beside the destination, which is
//   renamed over it only once every byte has been written and the file closed without
//   error. A failure at any point removes the temporary and leaves the old destination
//   exactly as it was; concurrent runs each rename a whole file of their own.
// - A new destination gets the permissions a plain create would give; a replaced one keeps
//   its own.
// - Where no temporary can be made (a directory the user may not write into), the
//   destination is written in place after all, which also reports a missing directory.
#include "tool/store_destination.hpp"

#include <cstdio>

#include "tool/file_system.hpp"

namespace tinctor {

namespace {

store_result write_in_place(const char* path, const unsigned char* data, std::size_t size) {
  std::FILE* stream = std::fopen(path, "wb");
  if (stream == nullptr) return store_result::cannot_open;
  const bool written = std::fwrite(data, size, 1, stream) == 1;
  // The close flushes what the stream still holds: a failure there is a failed write too.
  const bool closed = std::fclose(stream) == 0;
  return written && closed ? store_result::stored : store_result::write_failed;
}

}  // namespace

store_result store_destination(const char* path, const unsigned char* data, std::size_t size) {
  report_size_limits_as_write_errors();
  const destination_info info = inspect_destination(path);
  if (info.kind == destination_kind::in_place) return write_in_place(path, data, size);
  if (info.kind == destination_kind::replaceable && !may_write(path)) {
    return store_result::cannot_open;
  }
  temporary_file temporary;
  if (!temporary.create_beside(path, info)) return write_in_place(path, data, size);
  if (!temporary.write_all(data, size) || !temporary.commit(path)) {
    return store_result::write_failed;
  }
  return store_result::stored;
}

}  // namespace tinctor

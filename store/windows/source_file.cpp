// The source read from start to end, on Windows.
#include <cstdio>

#include "store/source_file.hpp"

namespace tinctor {

source_result source_file::open(const char* path, std::int64_t& length) {
  close();
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return source_result::not_found;
  file_ = reinterpret_cast<std::intptr_t>(stream);
  // Each piece is read straight into its buffer, with no stream buffer between.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // Positions are 64-bit, so that a huge file is seen as huge, never cut down to a small length.
  if (_fseeki64(stream, 0, SEEK_END) != 0) return source_result::not_positioned;
  length = _ftelli64(stream);
  if (length < 0) return source_result::no_length;
  if (_fseeki64(stream, 0, SEEK_SET) != 0) return source_result::not_positioned;
  return source_result::done;
}

bool source_file::read(unsigned char* data, std::size_t size) {
  return size == 0 || std::fread(data, size, 1, reinterpret_cast<std::FILE*>(file_)) == 1;
}

void source_file::close() {
  if (file_ != -1) std::fclose(reinterpret_cast<std::FILE*>(file_));
  file_ = -1;
}

}  // namespace tinctor

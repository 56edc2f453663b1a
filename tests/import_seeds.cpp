// Writes the importer's test pictures into a folder, as the seeds of its fuzz target.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_pictures.hpp"

// The folder must already exist, since opening a file for output does not create it. The first
// picture that fails ends the run with status 1, and seeds written before it stay.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<test_pictures::samples> pictures = {test_pictures::dark_rgba8(), test_pictures::dark_rgba16(),
                                                  test_pictures::dark_rgb8(), test_pictures::one_dark_grey()};
  for (const test_pictures::description& d : test_pictures::every_kind()) pictures.push_back(test_pictures::make_samples(d));
  for (const test_pictures::samples& s : pictures) {
    const std::string png = test_pictures::encode_png(s);
    const std::string path = std::string(argv[1]) + "/" + s.what.name + ".png";
    std::ofstream out(path, std::ios::binary);
    out << png;
    // Closing flushes what is still buffered, so a write that fails only then also shows in the
    // stream's state tested next.
    out.close();
    if (png.empty() || !out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}

// Arguments in, one call, exit status out. The work is done in import_picture, or with --embed
// first in embed_textures.
#include <cstring>

#include "embed/embed_textures.hpp"
#include "import/import_picture.hpp"
#include "store/store.hpp"

int main(int argc, char** argv) {
  tinctor::typed_arguments(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--embed") == 0) return tinctor::embed_textures(argc - 2, argv + 2);
  return tinctor::import_picture(argc, argv);
}

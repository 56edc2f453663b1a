// Arguments in, one call, exit status out. The work is done in import_picture.
#include "import/import_picture.hpp"
#include "store/store.hpp"

int main(int argc, char** argv) {
  tinctor::typed_arguments(argc, argv);
  return tinctor::import_picture(argc, argv);
}

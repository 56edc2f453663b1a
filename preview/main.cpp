// Arguments in, one call, exit status out. The picture is made in make_preview.
#include "preview/make_preview.hpp"
#include "store/store.hpp"

int main(int argc, char** argv) {
  tinctor::typed_arguments(argc, argv);
  return tinctor::make_preview(argc, argv);
}

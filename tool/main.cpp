// Arguments in, one run, exit status out. Everything else lives in run_conversion.
#include "store/store.hpp"
#include "tool/run_conversion.hpp"

int main(int argc, char** argv) {
  tinctor::typed_arguments(argc, argv);
  return tinctor::run_conversion(argc, argv);
}

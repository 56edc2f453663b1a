// Arguments in, one call, exit status out. The picture is made in make_preview.
#include "preview/make_preview.hpp"

int main(int argc, char** argv) { return tinctor::make_preview(argc, argv); }

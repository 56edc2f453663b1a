// Arguments in, one call, exit status out. The work is done in import_picture.
#include "import/import_picture.hpp"

int main(int argc, char** argv) { return tinctor::import_picture(argc, argv); }

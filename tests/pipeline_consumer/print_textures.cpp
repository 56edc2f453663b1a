// The same program as C++: the header declares the same things in both.
#include "print_textures.c"

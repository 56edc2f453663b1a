// The arguments on POSIX systems: main()'s bytes are the names as the user gave them.
#include "store/store.hpp"

namespace tinctor {

bool typed_arguments(int&, char**&) { return true; }

}  // namespace tinctor

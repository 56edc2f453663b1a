// A system without unnamed temporary files, made for a test: an open that asks for one is
// refused by the kernel itself, as a file system without them refuses it.
#ifndef TINCTOR_TESTS_NO_UNNAMED_FILES_HPP
#define TINCTOR_TESTS_NO_UNNAMED_FILES_HPP

namespace fixtures {

// Makes this process, and what it executes, such a system. False where that cannot be set up.
bool refuse_unnamed_files();
// Whether refuse_unnamed_files() works here, tried in a child of its own.
bool can_refuse_unnamed_files();

}  // namespace fixtures

#endif

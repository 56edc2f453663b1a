// Systems that lack something, made for a test by a seccomp filter: the kernel itself refuses
// the call, as a file system or an older kernel without it does.
#ifndef TINCTOR_TESTS_NO_UNNAMED_FILES_HPP
#define TINCTOR_TESTS_NO_UNNAMED_FILES_HPP

namespace fixtures {

// Makes this process, and what it executes, such a system. False where that cannot be set up.
bool refuse_unnamed_files();
// Makes this process, and what it executes, a system on which linkat's AT_EMPTY_PATH form is
// refused with ENOENT, as kernels before 6.10 refuse it to a user without
// CAP_DAC_READ_SEARCH. False where that cannot be set up.
bool refuse_empty_path_links();
// Whether refuse_unnamed_files() works here, tried in a child of its own.
bool can_refuse_unnamed_files();

}  // namespace fixtures

#endif

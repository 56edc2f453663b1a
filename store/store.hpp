// The store and file layer as the programs see it, the one header they include: the run's
// start, the source file read from start to end, the destination stored whole or not at all,
// the page-aligned byte buffer, and memory through the seam. The seam's calls and its fault
// plan are the store's and the tests' (store/system_calls.hpp). How it works inside:
// docs/store.md.
#ifndef TINCTOR_STORE_STORE_HPP
#define TINCTOR_STORE_STORE_HPP

#include <cstddef>

#include "store/byte_buffer.hpp"
#include "store/destination_store.hpp"
#include "store/memory.hpp"
#include "store/source_file.hpp"

namespace tinctor {

// At the start of a run: descriptors 0, 1 and 2 made open (on the null device where closed), so
// that no file the run opens takes one of them; a write past a file-size limit made to fail
// like any other write error, and a write to a pipe whose reader has gone made to report the
// failure instead of ending the process. A signal the caller chose to ignore stays ignored.
void begin_run();

// The program's arguments as the user typed them, each in UTF-8, put in place of main()'s: on
// Windows read from the wide command line, never through the ANSI code page, which turns a
// character it lacks into a look-alike (another file's name) or `?`; elsewhere main()'s own.
// They last until the process ends. False where they could not be had (no memory): there are
// then none, not even the program's name, so that nothing is done with a name half made.
bool typed_arguments(int& count, char**& values);

// All of `size` bytes to standard output, through the seam: an interrupted write is retried.
// False where they could not be written (a standard output that is gone or full). The bytes are
// UTF-8 where they are not ASCII; on Windows a console is given them as the characters they
// are (WriteConsoleW), anything else the bytes themselves.
bool write_standard_output(const void* data, std::size_t size);
// The same for standard error, the companions' messages: through the C library's stderr (on
// Windows its text mode), but on a Windows console as the characters they are.
bool write_standard_error(const void* data, std::size_t size);

}  // namespace tinctor

#endif

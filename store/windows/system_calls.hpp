// The Windows wrappers of the seam (store/system_calls.hpp), one per call of system_calls.def.
// Each asks the fault plan first; a planned failure sets the planned error as the thread's last
// error (GetLastError) and returns what the call returns on failure.
#ifndef TINCTOR_STORE_WINDOWS_SYSTEM_CALLS_HPP
#define TINCTOR_STORE_WINDOWS_SYSTEM_CALLS_HPP

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "store/system_calls.hpp"

namespace tinctor::sys {

// The error of a planned fault for the calls that move bytes (ReadFile, WriteFile): the call
// succeeds having moved only half of them, at least one, as a pipe, a console or a network
// file may. Every other call takes it as a plain failure.
constexpr int partial_transfer = -1;

// The command line as the user typed it (GetCommandLineW, which cannot fail), split by
// CommandLineToArgvW (nullptr on failure), and that split given back. That split is nearly the
// C runtime's, not quite: a "" inside quotes is one quote to both, but the C runtimes since 2008
// stay inside the quotes after it where CommandLineToArgvW ends them.
const wchar_t* command_line();
wchar_t** command_line_arguments(const wchar_t* line, int* count);
void free_arguments(wchar_t** arguments);  // LocalFree

HANDLE create_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags);  // CreateFileW; INVALID_HANDLE_VALUE on failure
bool close_handle(HANDLE h);
bool read_file(HANDLE h, void* data, DWORD size, DWORD* got, OVERLAPPED* at);
bool write_file(HANDLE h, const void* data, DWORD size, DWORD* written);
// FILE_TYPE_UNKNOWN with a last error other than NO_ERROR on failure.
DWORD file_type(HANDLE h);
bool file_information(HANDLE h, BY_HANDLE_FILE_INFORMATION* information);
bool set_file_information(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size);
bool file_size(HANDLE h, LARGE_INTEGER* size);
bool set_file_pointer(HANDLE h, LARGE_INTEGER to, LARGE_INTEGER* now, DWORD from);
bool set_end_of_file(HANDLE h);
bool lock_file(HANDLE h, OVERLAPPED* whole);  // exclusive, the whole file
bool unlock_file(HANDLE h, OVERLAPPED* whole);
bool replace_file(const wchar_t* replaced, const wchar_t* replacement);
bool move_file(const wchar_t* from, const wchar_t* to, DWORD flags);
bool delete_file(const wchar_t* path);
DWORD temp_path(DWORD room, wchar_t* path);  // GetTempPathW
UINT temp_file_name(const wchar_t* folder, const wchar_t* prefix, wchar_t* name);
HANDLE standard_handle(DWORD which);  // GetStdHandle
bool random_value(unsigned int* value);  // rand_s, the system's generator
// WriteFile of a message to standard output.
bool write_message(HANDLE h, const void* data, DWORD size, DWORD* written);
// Whether `h` is a console (GetConsoleMode succeeds); no fault planned, it only looks.
bool is_console(HANDLE h);
// WriteConsoleW of a message, counted with the messages' other writes (`output`).
bool write_console(HANDLE h, const wchar_t* units, DWORD count, DWORD* written);
// The C runtime's signal(), which Windows delivers for Ctrl-C, Ctrl-Break, abort and terminate.
bool signal(int signal_number, void (*handler)(int));

// Calls that cannot fail, here so that the file layer reaches the system through one door.
unsigned long process_id();
void pause(DWORD milliseconds);  // Sleep
// The system's words for a last error (FormatMessageA), 0 where it has none: an answer, not a
// failure of the run.
DWORD error_text(DWORD code, char* text, DWORD room);
// For a signal handler: no counts, no fault plan, nothing but the system call.
void delete_file_from_handler(const wchar_t* path);
void end_by_signal_from_handler(int signal_number);

}  // namespace tinctor::sys

#endif

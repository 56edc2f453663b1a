// The Ctrl-C handlers that remove a named temporary whose deletion mark could not be set.
#ifndef TINCTOR_STORE_WINDOWS_SIGNAL_CLEANUP_HPP
#define TINCTOR_STORE_WINDOWS_SIGNAL_CLEANUP_HPP

#include <windows.h>

namespace tinctor::windows {

// The latest temporary that needs the handlers, set before it exists and not changed while it
// does; where several lack the mark at once, only that one is removed on Ctrl-C.
extern wchar_t temporary_path[MAX_PATH * 4];
extern volatile LONG temporary_exists;

void handle_ending_signals();

}  // namespace tinctor::windows

#endif

// The Ctrl-C handlers that remove a named temporary whose deletion mark could not be set.
#ifndef TINCTOR_STORE_WINDOWS_SIGNAL_CLEANUP_HPP
#define TINCTOR_STORE_WINDOWS_SIGNAL_CLEANUP_HPP

#include <windows.h>

namespace tinctor::windows {

// Set before the temporary exists and not changed while it does.
extern wchar_t temporary_path[MAX_PATH * 4];
extern volatile LONG temporary_exists;

void handle_ending_signals();

}  // namespace tinctor::windows

#endif

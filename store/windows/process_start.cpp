// The start of a run on Windows.
#include "store/platform_contract.hpp"
#include "store/store.hpp"

namespace tinctor {

// Windows has no file-size limit signal and no broken-pipe signal: such writes simply fail.
void report_write_signals_as_errors() {}

void begin_run() { report_write_signals_as_errors(); }

}  // namespace tinctor

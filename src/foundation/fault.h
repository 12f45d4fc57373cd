#pragma once
// Fault injection for the crash-safety tests. Every file operation that can
// matter to a stopped run (a temporary file made, a file put in place, a
// backup copy, an uninstall-list line, a deletion, a record, the log and the
// journal) is counted. Two environment variables act on the N-th operation:
//
//   QUENK_FAULT_FAIL=N   it fails before it happens, as on a full disk
//                        (Sys_error "...: No space left on device")
//   QUENK_FAULT_AFTER=N  the process ends with _exit(fault_exit_status) right
//                        after it, as a kill would: no handler, no flush
//
// Without them the count costs an increment.

#include <string>

namespace Util {

inline constexpr int fault_exit_status = 86;

// Before an operation on path: fails it when it is the one QUENK_FAULT_FAIL
// names.
void fault_before(const std::string& path);
// After the operation: ends the process when it is the one QUENK_FAULT_AFTER
// names.
void fault_after();

}  // namespace Util

/*
 * Counts file operations and trips a chosen one. A caller puts fault_before ahead of an operation,
 * which advances the count and may throw, and fault_after behind it, which compares that same
 * count. Both share one plan, read from the environment on first use.
 */
#include "foundation/fault.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/failure.h"

namespace Util {

namespace {

struct fault_plan {
    long long fail_at = -1;
    long long exit_after = -1;
    long long count = 0;
};

long long number_of(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return -1;
    }
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    // Trailing text, as in "3x", or a number below 1 gives -1, which the rising count cannot
    // equal.
    return end != nullptr && *end == '\0' && n > 0 ? n : -1;
}

fault_plan& plan() {
    static fault_plan p = [] {
        fault_plan q;
        q.fail_at = number_of("QUENK_FAULT_FAIL");
        q.exit_after = number_of("QUENK_FAULT_AFTER");
        return q;
    }();
    return p;
}

}  // namespace

void fault_before(const std::string& path) {
    fault_plan& p = plan();
    ++p.count;
    if (p.count == p.fail_at) {
        errno = ENOSPC;
        raise_sys_error(path);
    }
}

void fault_after() {
    const fault_plan& p = plan();
    if (p.count == p.exit_after) {
        ::_exit(fault_exit_status);
    }
}

}  // namespace Util

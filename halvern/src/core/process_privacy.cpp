/*
 * Makes the process non-dumpable through prctl and reports whether that worked.
 */
#include "process_privacy.h"

#include <sys/prctl.h>

namespace halvern {

bool forbidCoreDumps() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace halvern

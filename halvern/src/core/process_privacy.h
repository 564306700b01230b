#pragma once

namespace halvern {

// Keeps this process's memory to itself: no core dump and no reading of
// its memory by other processes of the same user (ptrace, /proc/<pid>/mem),
// since it holds passwords while they are checked. Returns false when the
// system refused.
bool forbidCoreDumps();

}  // namespace halvern

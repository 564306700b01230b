// The library's log: one line per message it drops, request it fails for an
// unusable answer, and stream failure, with the codec's reason. Off unless
// the environment variable MIRVA_LOG names where to write: "stderr", or a
// file that lines are appended to. It is read whenever a line may be
// written, so a change takes effect at the next line. Nothing written holds a password: the
// library never receives one, and the codec's reasons quote at most a short
// printable part of a peer's value.
#pragma once

#include <string_view>

namespace mirva {

// Whether lines are written at all (so callers build none for nothing).
bool logEnabled();

// Writes "mirva: <line>" and a newline; any thread.
void logLine(std::string_view line);

}  // namespace mirva

// Attacks from many source addresses of 127.0.0.0/8 on a halvernd of the
// benchmark's own, with the legitimate logins opened as the consoles open
// them (libmirva's acsOpenStream). Figures only.
#pragma once

#include "launcher.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace halvern::load {

// Whether this host lets a client bind to 127.1.0.1; says why not otherwise.
bool multipleAddressesUsable(std::string& why);

// `holders` addresses each hold one link awaiting its login (idle, or
// sending wrong logins for made-up names), reconnecting whenever dropped;
// meanwhile `logins` stream opens from 127.0.0.1, one after another, each
// timed until its confirmation or failure.
void holdersAttack(std::uint16_t port, const std::string& password, int holders, bool sendLogins, int logins);

// Wrong passwords for user "load", each from a fresh address over
// `parallel` links at once, for `duration`: the guesses answered per
// second, and then how long one more guess from a fresh address waits.
void rotatingGuesses(std::uint16_t port, int parallel, std::chrono::seconds duration);

// Links from rotating addresses, `parallel` at once, each sending eight
// frames of `frameBytes` (header included) before any login: well-formed
// requests other than the login, padded with elements the decoder skips.
// Each link waits for its first answer or its close, then goes. Prints the
// switch's CPU seconds over the run (`launched`: the switch attacked).
void preLoginFrames(const LaunchedSwitch& launched, int parallel, std::size_t frameBytes,
                    std::chrono::seconds duration);

}  // namespace halvern::load

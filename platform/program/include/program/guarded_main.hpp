#pragma once

#include <exception>
#include <iostream>
#include <string_view>

namespace program {

// Runs a program's body so that anything escaping it (memory running out,
// a bad option table, a failed system call) ends with "NAME: what" on
// standard error and the given failure status, never with std::terminate.
template <typename Body>
int guardedMain(std::string_view name, int failureStatus, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << '\n';
    } catch (...) {
        std::cerr << name << ": unexpected failure\n";
    }
    return failureStatus;
}

}  // namespace program

#pragma once

// Shared by the child-process tests of every system.

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/child_process.h"

// The message run_program throws for argv; records a test failure when it does not throw.
inline std::string error_from(const std::vector<std::string>& argv) {
    try {
        run_program(argv);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "run_program did not throw for " << describe_command(argv);
    return {};
}

// The message that action throws, "" when it throws nothing.
inline std::string error_or_nothing(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

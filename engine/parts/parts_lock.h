#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/parts/lock_failure.h"
#include "engine/parts/lock_file.h"
#include "engine/parts/output_key.h"
#include "engine/process/child_process.h"

// Called once, on the converting thread, when a conversion begins to wait for
// another running copy of the program to finish writing the same parts.
using WaitingHandler = std::function<void()>;

// One writer of a set of parts across every running copy of the program: a lock
// on a file named after their output_key, which FFmpeg inherits, so that it lasts
// as long as the FFmpeg writing them, even past the end of the program that
// started it (a closed window, a killed program).
class PartsLock {
public:
    enum class State {
        held,         // the parts are this conversion's until the lock and FFmpeg's copy are gone
        unavailable,  // no lock can be had here: failure() says why; convert unguarded
        stopped,      // a stop was asked for while waiting
    };
    State state() const { return current; }
    const LockFailure& failure() const { return why; }
    // While held: the file FFmpeg must inherit; no_inherited_file otherwise.
    InheritedFile inheritable() const { return file ? file->inheritable() : no_inherited_file; }

private:
    friend PartsLock lock_parts(const OutputKey&, const std::stop_token&, const WaitingHandler&);
    State current = State::unavailable;
    LockFailure why;
    std::unique_ptr<LockFile> file;
};

// The lock file's name for key: one fixed name per key, the same in every copy
// of the program, so that the files do not pile up (pure).
std::string lock_file_name(const OutputKey& key);

// Takes the lock of key, waiting while another process holds it (looking again
// four times a second) until it is free or stop is requested.
PartsLock lock_parts(const OutputKey& key, const std::stop_token& stop, const WaitingHandler& on_waiting = {});

#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>

#include "engine/parts/output_key.h"

// Lets only one conversion at a time write a given set of part files, named by
// their output_key.
class OutputGuard {
public:
    // Held while a conversion writes its parts; released when it goes out of scope.
    class Claim {
    public:
        Claim(OutputGuard& owner, OutputKey claimed, const std::stop_token& stop);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // False when a stop ended the wait before the key was free.
        bool held() const { return holding; }

    private:
        OutputGuard& guard;
        OutputKey key;
        bool holding = false;
    };

    // Blocks until no other claim holds key, then holds it; or until stop is
    // requested, and then holds nothing.
    Claim claim(const OutputKey& key, const std::stop_token& stop = {}) { return Claim(*this, key, stop); }

private:
    std::mutex mutex;
    std::condition_variable_any released;
    std::set<OutputKey> busy;
};

#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

#include "engine/output_key.h"

// Lets only one conversion at a time write a given set of part files, named by
// their output_key.
class OutputGuard {
public:
    // Held while a conversion writes its parts; released when it goes out of scope.
    class Claim {
    public:
        Claim(OutputGuard& owner, OutputKey claimed);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        OutputGuard& guard;
        OutputKey key;
    };

    // Blocks until no other claim holds key, then holds it.
    Claim claim(const OutputKey& key) { return Claim(*this, key); }

private:
    std::mutex mutex;
    std::condition_variable released;
    std::set<OutputKey> busy;
};

#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "engine/name_case.h"

// Lets only one conversion at a time write a given set of part files. Keys are
// compared as the file system compares names (without letter case where it
// ignores case); callers make them canonical so two spellings collide.
class OutputGuard {
public:
    explicit OutputGuard(NameCase rules = native_name_case) : name_case(rules) {}

    // Held while a conversion writes its parts; released when it goes out of scope.
    class Claim {
    public:
        Claim(OutputGuard& owner, const std::string& claimed);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        OutputGuard& guard;
        std::string key;
    };

    // Blocks until no other claim holds key, then holds it.
    Claim claim(const std::string& key) { return Claim(*this, key); }

private:
    const NameCase name_case;
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> busy;
};

#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

// Lets only one conversion at a time write a given set of part files. Keys are
// compared as given: callers make them canonical so two spellings collide.
class OutputGuard {
public:
    // Held while a conversion writes its parts; released when it goes out of scope.
    class Claim {
    public:
        Claim(OutputGuard& owner, std::string claimed);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        OutputGuard& guard;
        std::string key;
    };

    // Blocks until no other claim holds key, then holds it.
    Claim claim(std::string key) { return Claim(*this, std::move(key)); }

private:
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> busy;
};

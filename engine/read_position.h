#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// How far a running child has read one file, seen from outside the child: the
// child is asked nothing and none of its streams is read. One file per system
// implements it.

// A process id, as run_program's on_started gives it.
using ChildId = long long;

// A file as the system tells files apart, and its size if it has one.
struct SourceFile {
    std::uint64_t device = 0;           // Windows: the volume's serial number
    std::uint64_t inode = 0;            // Windows: the file index
    std::optional<std::uint64_t> size;  // regular files only: a pipe or device has none
};

// The file at path (UTF-8), or nullopt when it cannot be looked at. Never throws.
std::optional<SourceFile> identify_file(const std::string& path);

// One child's position in one file, read again on every call.
class ReadPosition {
public:
    ReadPosition(ChildId process, const SourceFile& source) : child(process), file(source) {}

    // Bytes of the file the child has read so far (its descriptor's offset), or
    // nullopt while it holds no descriptor of the file or the system will not tell.
    std::optional<std::uint64_t> bytes_read();

private:
    // What a system's reader keeps open from one call to the next, if anything:
    // each defines its own, and how it is closed.
    struct Opened;
    struct CloseOpened {
        void operator()(Opened* opened) const;
    };

    ChildId child;
    SourceFile file;
    std::int64_t descriptor = -1;  // where the file was found last time, -1 before
    std::uint64_t searches = 0;    // how often it was looked for, where looking is dear
    std::unique_ptr<Opened, CloseOpened> opened;
};

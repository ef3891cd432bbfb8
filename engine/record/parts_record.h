#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one set of parts was made of and from: written while FFmpeg makes them,
// read when the same source is dropped again, so that parts already there as
// they were made are not made again.

// A file as it stands: its size and modification time (the file clock's ticks).
struct FileState {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileState&) const = default;
};
// The file at path (UTF-8) now, following links; nullopt when it cannot be read.
std::optional<FileState> file_state(const std::string& path);

// Enough of a source to tell that it is the very file a record was made from,
// unchanged: its size, modification time and file identity (see file_identity).
struct SourceIdentity {
    FileState state;
    std::string file;
    bool operator==(const SourceIdentity&) const = default;
};
std::optional<SourceIdentity> identify_source(const std::string& path);

// One part as FFmpeg closed it.
struct RecordedPart {
    unsigned number = 0;
    double start = 0;  // where it starts and ends in the source, in seconds, as FFmpeg's list of parts tells
    double end = 0;
    FileState file;    // the part file as it was when FFmpeg had closed it
    bool full = true;  // closed at a cut, not by the end of its run (which may have been a stop)
};

struct PartsRecord {
    int arguments_version = 0;  // of the argument vector the parts were made with
    SourceIdentity source;
    std::string first_part;           // part 000's path, to tell when every part is gone
    bool finished = false;            // FFmpeg converted the source to its end and every part was whole
    std::vector<RecordedPart> parts;  // from part 000 up, without gaps
};

// The record as text and back (pure). A text that is not one whole record, cut
// short anywhere or of another layout, reads as nullopt.
std::string record_text(const PartsRecord& record);
std::optional<PartsRecord> parse_record(std::string_view text);

/*
 * Walks the top-level boxes of an MP4 file from header to header, seeking past their contents, and
 * returns a phrase for the first defect found or an empty string. The boxes must end exactly where
 * the file does, and exactly one must be a movie box.
 */
#include "engine/parts/mp4_check.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/files/utf8_path.h"

namespace {

std::uint64_t big_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

std::string mp4_defect(const std::string& path) {
    const auto file = utf8_path(path);
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error) return "it cannot be read (" + error.message() + ")";
    if (size == 0) return "it is empty";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "it cannot be opened";

    int movie_boxes = 0;
    for (std::uint64_t at = 0; at < size;) {
        // A box starts with its 32-bit size and type; size 1 means a 64-bit size
        // follows, size 0 that the box runs to the end of the file.
        unsigned char header[16];
        // Cannot wrap, as the loop runs only while at is below size.
        const std::uint64_t left = size - at;
        if (left < 8) return "it ends inside a box header at byte " + std::to_string(at);
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(header), 8)) return "it cannot be read at byte " + std::to_string(at);
        std::uint64_t box_size = big_endian(header, 4);
        std::uint64_t header_size = 8;
        if (box_size == 1) {
            // The first read left the stream at byte 8 of the box, where the 64-bit size starts.
            if (left < 16 || !in.read(reinterpret_cast<char*>(header + 8), 8))
                return "it ends inside a box header at byte " + std::to_string(at);
            box_size = big_endian(header + 8, 8);
            header_size = 16;
        } else if (box_size == 0) {
            box_size = left;
        }
        // This also keeps the walk moving: a 64-bit size of 0 would otherwise leave at unchanged
        // and loop forever.
        if (box_size < header_size) return "a box at byte " + std::to_string(at) + " has an impossible size";
        // Compared with left, because at + box_size could overflow with a 64-bit size. In a
        // 1000-byte file, a box at byte 32 may take up to 968 bytes.
        if (box_size > left)
            return "it ends inside a box: the box at byte " + std::to_string(at) + " needs " +
                   std::to_string(box_size) + " bytes, " + std::to_string(left) + " are left";
        if (std::string(reinterpret_cast<const char*>(header + 4), 4) == "moov") ++movie_boxes;
        at += box_size;
    }
    if (movie_boxes == 0) return "it has no movie box (moov), which is written last";
    if (movie_boxes > 1) return "it has " + std::to_string(movie_boxes) + " movie boxes (moov)";
    return "";
}

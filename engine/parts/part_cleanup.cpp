/*
 * Keeps the parts in which mp4_defect finds nothing and deletes the others.
 */
#include "engine/parts/part_cleanup.h"

#include <filesystem>
#include <system_error>

#include "engine/files/utf8_path.h"
#include "engine/parts/mp4_check.h"

PartCleanup remove_unfinished_parts(const std::vector<std::string>& parts) {
    PartCleanup cleanup;
    for (const auto& part : parts) {
        if (mp4_defect(part).empty()) {
            cleanup.kept.push_back(part);
            continue;
        }
        std::error_code error;
        // False also when the file was already gone, so only a real deletion is listed.
        if (std::filesystem::remove(utf8_path(part), error)) cleanup.removed.push_back(part);
    }
    return cleanup;
}

#include "engine/record/state_folder.h"

#include "engine/files/program_folder_windows.h"
#include "engine/files/text_windows.h"

namespace {

RecordFailure folder_failure(const std::string& path, DWORD error) {
    return {RecordFailure::Step::no_folder, path, static_cast<int>(error), system_message(error)};
}

}  // namespace

StateFolder state_folder() {
    const auto folder = local_program_folder("State");
    if (folder.path.empty()) return {{}, folder_failure(folder.failed_path, folder.error)};
    return {folder.path, std::nullopt};
}

#include "engine/parts/output_key.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/files/lexical_path.h"
#include "engine/files/name_case.h"
#include "engine/files/system_facts.h"
#include "engine/files/utf8_path.h"

OutputKey output_key(const OutputNames& names) {
    const auto folder = names.directory.empty() ? std::string(".") : names.directory;
    auto identity = folder_identity(folder);
    if (!identity) {
        // An identity is never an absolute path, so the two kinds of key cannot meet.
        std::error_code error;
        const auto absolute = std::filesystem::absolute(utf8_path(folder), error);
        identity = normalize_path_lexically(error ? folder : utf8_text(absolute));
    }
    return {std::move(*identity), fold_name_as_file_system(names.name)};
}

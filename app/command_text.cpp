/*
 * Writes a command for a reader: arguments that lie directly in the given folder shrink to their
 * file names, and a line above the command names that folder so the short names can still be
 * placed.
 */
#include "app/command_text.h"

#include "engine/files/lexical_path.h"
#include "engine/files/shown_text.h"
#include "engine/process/child_process.h"
#include "engine/process/windows_command_line.h"

std::string command_text(const std::vector<std::string>& argv, const std::string& folder, CommandQuoting quoting,
                         std::size_t longest_name) {
    const PathRules rules = quoting == CommandQuoting::windows ? PathRules::windows : PathRules::posix;
    std::vector<std::string> shown;
    shown.reserve(argv.size());
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const auto split = split_path(argv[i], rules);
        // An argument with an empty file name keeps its full text, as it would otherwise be shown
        // as nothing.
        const bool in_folder = i > 0 && !folder.empty() && split.directory == folder && !split.file_name.empty();
        shown.push_back(shown_name(in_folder ? split.file_name : argv[i], longest_name));
    }
    auto line = quoting == CommandQuoting::windows ? join_windows_command_line(shown) : describe_command(shown);
    if (folder.empty()) return line;
    return "In the folder " + shown_name(folder, longest_name) + ":\n" + line;
}

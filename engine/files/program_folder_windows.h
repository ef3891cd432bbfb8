#pragma once

#include <string>

// A folder of the program's own in the user's local application data folder,
// %LOCALAPPDATA%\Quenfold\<name>, made where missing. That folder is the user's
// own and not roamed to other machines, whose files nothing here could name.
struct ProgramFolder {
    std::string path;         // "" when it could not be had
    std::string failed_path;  // what could not be read or made: "%LOCALAPPDATA%" or a folder
    unsigned long error = 0;  // GetLastError() for it
};
ProgramFolder local_program_folder(const char* name);

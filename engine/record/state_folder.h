#pragma once

#include <optional>
#include <string>

#include "engine/record/record_failure.h"

// The folder of this user's records of what each conversion made, made when
// missing, outside every folder of the user's own files: on POSIX
// $XDG_STATE_HOME/quenfold (~/.local/state/quenfold where that is unset or not
// absolute), on Windows Quenfold\State in the local application data folder.
// The records name the user's files, so a folder there that another user owns
// or may enter is refused. One file per system implements it.
struct StateFolder {
    std::string path;                      // "" when there is none
    std::optional<RecordFailure> failure;  // why there is none
};
StateFolder state_folder();

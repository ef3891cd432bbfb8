#include "engine/files/name_case.h"

// Linux compares names byte for byte and asks for no folding; for macOS's
// default volumes, which fold case, the table covers the common alphabets.
std::string fold_name_as_file_system(const std::string& name) {
    return fold_letter_case(name);
}

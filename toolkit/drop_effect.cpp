/*
 * Both answers come from one mask test, which a drop reaches only when its handler said "copy".
 */
#include "toolkit/drop_effect.h"

namespace drop_effect {

unsigned long while_dragged(bool carries_files, unsigned long allowed) {
    // Allowed 3 (copy and move) gives 1; allowed 2 gives 0.
    return carries_files && (allowed & copy) != 0 ? copy : none;
}

unsigned long when_dropped(bool carries_files, unsigned long allowed, std::string_view handler_answer) {
    return handler_answer == "copy" ? while_dragged(carries_files, allowed) : none;
}

}  // namespace drop_effect

#pragma once

#include <span>

// The program's icon as the bytes of a PNG file, 128 pixels square, rendered from
// the launcher's artwork when the program is built and carried inside it.
std::span<const unsigned char> window_icon_png();

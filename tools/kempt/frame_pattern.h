// Output file patterns with one frame-number conversion, as in frame-%04d.png.
#pragma once

#include <string>

namespace kempt::cli {

/// Whether `pattern` holds exactly one integer conversion (%d, %i or %u, with flags and a width
/// of at most two digits, as in %04d) and otherwise only %% escapes, so that it is safe to hand
/// to snprintf and gives names of a sane length.
bool isFramePattern(const std::string &pattern);

/// The file name of `frame` under a pattern that isFramePattern accepts.
std::string frameFileName(const std::string &pattern, int frame);

} // namespace kempt::cli

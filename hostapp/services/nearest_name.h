// The name a user most likely meant when the one typed names nothing: for "did you mean"
// advice in messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

/// The names of `names` nearest to `typed`: those equal to it but for case, or else those at
/// the smallest edit distance (insertions, deletions, substitutions and swaps of neighbours,
/// letters compared without case) when that distance is small for the name's length (at most
/// one edit for up to 5 characters, two up to 10, three beyond). Empty when none is near.
std::vector<std::string> nearestNames(std::string_view typed,
                                      const std::vector<std::string> &names);

/// `did you mean "A"?` or `did you mean "A" or "B"?` for the nearest names, with "(names are
/// case-sensitive)" when they differ from `typed` only in case; empty when none is near.
std::string didYouMean(std::string_view typed, const std::vector<std::string> &names);

} // namespace kempt::host

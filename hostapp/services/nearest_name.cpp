/*
 * Finds the names closest to a mistyped one and words them as a question. Matches that differ only
 * in case win outright; otherwise an edit distance is taken to every name and the smallest within
 * a length-based limit is kept, ties in list order. The message builder relies on that either-or
 * result.
 */
#include "hostapp/services/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace kempt::host {

namespace {

char folded(char c)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // signed char can hold.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool equalButForCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return folded(x) == folded(y);
           });
}

// Edit distance with swaps of neighbours (optimal string alignment), without case.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size(), m = b.size();
    // Three rows suffice, since a swap looks back two rows: "tset" to "test" costs before[1] + 1 =
    // 1, not two substitutions.
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = folded(a[i - 1]) == folded(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + !same});
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
                folded(a[i - 2]) == folded(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Rotates the rows, so the finished one ends up in previous, and the oldest is overwritten
        // next.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

std::size_t editsAllowed(std::size_t length)
{
    return length <= 5 ? 1 : length <= 10 ? 2 : 3;
}

} // namespace

std::vector<std::string> nearestNames(std::string_view typed, const std::vector<std::string> &names)
{
    std::vector<std::string> nearest;
    for (const std::string &name : names)
        if (equalButForCase(typed, name) &&
            std::find(nearest.begin(), nearest.end(), name) == nearest.end())
            nearest.push_back(name);
    if (!nearest.empty() || typed.empty())
        return nearest;
    const std::size_t allowed = editsAllowed(typed.size());
    // Starting at the limit lets a name exactly that far away qualify; a nearer one then discards
    // those collected.
    std::size_t best = allowed;
    for (const std::string &name : names) {
        const std::size_t distance = editDistance(typed, name);
        if (distance > allowed)
            continue;
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best && std::find(nearest.begin(), nearest.end(), name) == nearest.end())
            nearest.push_back(name);
    }
    return nearest;
}

std::string didYouMean(std::string_view typed, const std::vector<std::string> &names)
{
    const std::vector<std::string> nearest = nearestNames(typed, names);
    if (nearest.empty())
        return {};
    std::string text = "did you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i)
        text += std::string(i == 0                    ? ""
                            : i + 1 == nearest.size() ? " or "
                                                      : ", ") +
                "\"" + nearest[i] + "\"";
    text += "?";
    // Checking the first name is enough, as case-only matches are never mixed with others.
    if (equalButForCase(typed, nearest.front()))
        text += " (names are case-sensitive)";
    return text;
}

} // namespace kempt::host

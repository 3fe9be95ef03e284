/*
 * Parses frame ranges and shard numbers, and divides frames among tasks by arithmetic alone. Each
 * task can work out its own share from the range and its index, without knowing of the others.
 * shareRuns applies the same division to positions in a list of frames, then joins neighbouring
 * frames into runs.
 */
#include "tools/kempt/frame_shards.h"

#include <algorithm>
#include <cctype>

namespace kempt::cli {

namespace {

std::optional<int> smallWholeNumber(const std::string &text)
{
    // Six digits at most keep stoi from overflowing; with the digit check below, it cannot throw
    // either.
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return std::stoi(text);
}

} // namespace

std::optional<FrameSpan> parseFrameSpan(const std::string &text)
{
    // With no dash, substr takes the whole text and last repeats first. Text such as -5 fails
    // because the part before the dash is empty.
    const std::size_t dash = text.find('-');
    const std::optional<int> first = smallWholeNumber(text.substr(0, dash));
    const std::optional<int> last =
        dash == std::string::npos ? first : smallWholeNumber(text.substr(dash + 1));
    if (!first || !last || *last < *first)
        return std::nullopt;
    return FrameSpan{*first, *last};
}

std::optional<Shard> parseShard(const std::string &text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::optional<int> index = smallWholeNumber(text.substr(0, slash));
    const std::optional<int> count = smallWholeNumber(text.substr(slash + 1));
    if (!index || !count || *count < 1 || *index >= *count)
        return std::nullopt;
    return Shard{*index, *count};
}

std::optional<FrameSpan> shardFrames(FrameSpan range, Shard shard)
{
    const long total = long(range.last) - range.first + 1;
    const long base = total / shard.count;
    const long extra = total % shard.count;
    const long size = base + (shard.index < extra ? 1 : 0);
    if (size <= 0)
        return std::nullopt;
    // Frames 0-9 in 4 shards give base 2 and extra 2, so sizes 3, 3, 2, 2. Shard 2 starts after
    // two base shares and both extras, at 0 + 4 + 2 = 6, and ends at 7.
    const long first = range.first + shard.index * base + std::min<long>(shard.index, extra);
    return FrameSpan{int(first), int(first + size - 1)};
}

std::vector<std::vector<FrameSpan>> shareRuns(const std::vector<int> &frames, int count, int step)
{
    std::vector<std::vector<FrameSpan>> tasks;
    if (frames.empty() || count < 1)
        return tasks;
    const int total = int(frames.size());
    for (int i = 0; i < count; ++i) {
        // The span holds positions in the list, not frame numbers. The first empty share ends the
        // loop, because all later ones are empty too.
        const std::optional<FrameSpan> share = shardFrames({0, total - 1}, {i, count});
        if (!share)
            break;
        std::vector<FrameSpan> runs;
        // With step 2, a share of frames 0, 2, 4, 10 becomes the runs 0-4 and 10-10.
        for (int at = share->first; at <= share->last; ++at) {
            const int frame = frames[std::size_t(at)];
            if (!runs.empty() && frame == runs.back().last + step)
                runs.back().last = frame;
            else
                runs.push_back({frame, frame});
        }
        tasks.push_back(std::move(runs));
    }
    return tasks;
}

} // namespace kempt::cli

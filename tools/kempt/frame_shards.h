// Splitting a frame range into the shares of a render farm's tasks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

struct FrameSpan {
    int first = 0;
    int last = 0; // inclusive
};

struct Shard {
    int index = 0; // from 0
    int count = 1;
};

/// "A-B" or "A" with 0 <= A <= B; nothing for anything else.
std::optional<FrameSpan> parseFrameSpan(const std::string &text);

/// "I/N" with 0 <= I < N; nothing for anything else.
std::optional<Shard> parseShard(const std::string &text);

/// The frames of `shard` when `range` is cut into `shard.count` contiguous shares whose sizes
/// differ by at most one frame (the first shares take the extra frames); nothing when the share
/// is empty (more shards than frames). Contiguous shares keep the dynamics cheap: a task runs
/// the displacement from frame 0 up to its own last frame only.
std::optional<FrameSpan> shardFrames(FrameSpan range, Shard shard);

/// `frames` (ascending, all from one frame list with step `step`) cut into at most `count`
/// tasks by position, as contiguous shares whose sizes differ by at most one frame; each task's
/// frames as runs of frames `step` apart, in order. Re-rendering only the frames a failed task
/// left missing gives a few long runs, so each task renders one or two ranges.
std::vector<std::vector<FrameSpan>> shareRuns(const std::vector<int> &frames, int count, int step);

} // namespace kempt::cli

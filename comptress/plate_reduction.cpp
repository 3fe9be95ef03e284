#include "comptress/plate_reduction.h"

#include <cstdint>

namespace kempt::comptress {

namespace {

constexpr int UNIT = 10000;

int stepFor(int destination, int source)
{
    return static_cast<int>(static_cast<double>(destination + 1) / source * UNIT);
}

// The stepping both reductions share: `gather(index)` for every source pixel of the rows that
// are read, `emit(position, index, inRange)` for every output the stepper passes, with the
// source pixel it passes at; outputs beyond the row's dw are not written (inRange false).
template <typename Gather, typename Emit>
void stepThrough(int sw, int sh, int dw, int dh, Gather gather, Emit emit)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    const int xstep = stepFor(dw, sw);
    const int ystep = stepFor(dh, sh);
    std::int64_t ya = 0;
    int rowsWritten = 0;
    for (int r = 0; r < sh; ++r) {
        ya += ystep;
        if (ya <= UNIT)
            continue;
        const std::int64_t n = (ya - 1) / UNIT;
        ya -= UNIT;
        for (std::int64_t repeat = 0; repeat < n; ++repeat) {
            if (rowsWritten >= dh)
                return;
            const std::int64_t rowStart = static_cast<std::int64_t>(rowsWritten) * dw;
            std::int64_t column = 0;
            std::int64_t xa = 0;
            for (int x = 0; x < sw; ++x) {
                const std::int64_t index = static_cast<std::int64_t>(r) * sw + x;
                gather(index);
                xa += xstep;
                if (xa > UNIT) {
                    const std::int64_t k = (xa - 1) / UNIT;
                    for (std::int64_t j = 0; j < k; ++j) {
                        xa -= UNIT;
                        emit(rowStart + column, index, column < dw);
                        ++column;
                    }
                }
            }
            ++rowsWritten;
        }
    }
}

} // namespace

void downsampleBytes(int sw, int sh, const unsigned char *source, int dw, int dh,
                     unsigned char *target)
{
    // The sum and count run on across rows: pixels left at a row's end join the next output.
    std::int64_t sum = 0;
    std::int64_t count = 0;
    stepThrough(
        sw, sh, dw, dh,
        [&](std::int64_t index) {
            sum += source[index];
            ++count;
        },
        [&](std::int64_t position, std::int64_t, bool inRange) {
            if (inRange && count > 0)
                target[position] = static_cast<unsigned char>(sum / count);
            sum = 0;
            count = 0;
        });
}

void downsampleFloats(int sw, int sh, const float *source, int dw, int dh, float *target)
{
    stepThrough(
        sw, sh, dw, dh, [](std::int64_t) {},
        [&](std::int64_t position, std::int64_t index, bool inRange) {
            if (inRange)
                target[position] = source[index];
        });
}

} // namespace kempt::comptress

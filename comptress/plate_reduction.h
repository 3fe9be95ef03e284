// Reductions of a full-frame plane to the 300 x 225 plate copies the panel's preview starts
// from: a fixed-point stepper (unit 10000) that averages bytes and samples depths.
#pragma once

namespace kempt::comptress {

/// Reduces the sw x sh bytes of `source` into the dw x dh bytes of `target`, each output the
/// average of the source pixels gathered since the previous one. A row never writes more than
/// dw outputs and rows beyond dh are dropped, whatever the sizes.
void downsampleBytes(int sw, int sh, const unsigned char *source, int dw, int dh,
                     unsigned char *target);

/// The same stepping for depths: each output is the source value at which it is emitted.
void downsampleFloats(int sw, int sh, const float *source, int dw, int dh, float *target);

} // namespace kempt::comptress

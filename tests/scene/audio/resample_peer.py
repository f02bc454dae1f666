"""Resamples the test ramp with numpy, as the stream players' output is
checked against: argv is source rate, output rate, channel count, output
frames and the server's stream gain in 1/4096. Output frame k sits at
(k + 1) x step of the ring, the step being source x 8192 // output in
1/8192 frames; the stereo frame heard is printed, normalized to full scale,
one "left right" pair a line. Mono is heard on both sides; four channels as
the halves of front plus rear."""
import sys

import numpy as np

source, output, channels, frames, gain = (int(a) for a in sys.argv[1:6])
step = source * 8192 // output
positions = np.arange(1, frames + 1, dtype=np.float64) * step / 8192.0
needed = int(positions[-1]) + 2
index = np.arange(needed)
heard = []
for c in range(channels):
    ramp = (((index * 8) & 0x3FFF) - 0x2000 + c * 1000).astype(np.float64)
    heard.append(np.interp(positions, index, ramp) / 32768.0 * gain / 4096.0)
if channels == 1:
    left, right = heard[0], heard[0]
elif channels == 2:
    left, right = heard[0], heard[1]
else:
    left, right = (heard[0] + heard[2]) / 2, (heard[1] + heard[3]) / 2
for l, r in zip(left, right):
    print("%.9f %.9f" % (l, r))

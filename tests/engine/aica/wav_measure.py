"""Measures windows of a stereo 16-bit WAV file with Python's wave module.

Usage: wav_measure.py FILE FIRST:END ...
Prints per window one line: left frequency (Hz), left amplitude, right
frequency, right amplitude. The frequency comes from the rising zero
crossings (interpolated) of the window's mean-free signal, the amplitude is
the RMS times sqrt(2), the peak of a sine with that RMS.
"""
import math
import struct
import sys
import wave


def measure(xs, rate):
    mean = sum(xs) / len(xs)
    ys = [x - mean for x in xs]
    rms = math.sqrt(sum(y * y for y in ys) / len(ys))
    ups = [i + -ys[i] / (ys[i + 1] - ys[i])
           for i in range(len(ys) - 1) if ys[i] < 0 <= ys[i + 1]]
    freq = (len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) >= 2 else 0.0
    return freq, rms * math.sqrt(2)


def main():
    w = wave.open(sys.argv[1], 'rb')
    if w.getnchannels() != 2 or w.getsampwidth() != 2:
        sys.exit('not 16-bit stereo')
    n = w.getnframes()
    rate = w.getframerate()
    data = struct.unpack('<%dh' % (2 * n), w.readframes(n))
    for window in sys.argv[2:]:
        first, end = (int(v) for v in window.split(':'))
        left = measure(data[2 * first:2 * end:2], rate)
        right = measure(data[2 * first + 1:2 * end:2], rate)
        print('%.3f %.1f %.3f %.1f' % (left[0], left[1], right[0], right[1]))


main()

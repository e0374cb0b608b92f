#!/usr/bin/env python3
"""Draws a 16-bit PCM wave file as a PNG: one band per channel, the lowest and highest
sample of each pixel column, so clicks, gaps and level jumps show at a glance.

usage: python3 scripts/waveform.py FILE.wav OUT.png [START_SECONDS END_SECONDS] [--width W]
"""
import struct
import sys
import wave
import zlib


def png(path, width, height, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    width = 1200
    if "--width" in argv:
        width = int(argv[argv.index("--width") + 1])
        args.remove(str(width))
    src, out = args[0], args[1]
    w = wave.open(src, "rb")
    ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()
    if w.getsampwidth() != 2:
        sys.exit("only 16-bit files")
    t0 = float(args[2]) if len(args) > 2 else 0.0
    t1 = float(args[3]) if len(args) > 3 else n / rate
    a, b = max(0, int(t0 * rate)), min(n, int(t1 * rate))
    w.setpos(a)
    data = struct.unpack("<%dh" % ((b - a) * ch), w.readframes(b - a))
    band = 200
    height = band * ch
    rows = [[24, 24, 24] * width for _ in range(height)]
    colours = [(90, 220, 120), (230, 110, 90)]
    frames = b - a
    for x in range(width):
        s, e = x * frames // width, max(x * frames // width + 1, (x + 1) * frames // width)
        for c in range(ch):
            vals = data[s * ch + c:e * ch + c:ch] or (0,)
            lo, hi = min(vals), max(vals)
            top = c * band
            y_hi = top + int((1 - (hi + 32768) / 65536) * (band - 1))
            y_lo = top + int((1 - (lo + 32768) / 65536) * (band - 1))
            for y in range(y_hi, y_lo + 1):
                rows[y][3 * x:3 * x + 3] = colours[c % 2]
    for c in range(ch):   # the zero line of each band
        y = c * band + band // 2
        for x in range(width):
            if rows[y][3 * x:3 * x + 3] == [24, 24, 24]:
                rows[y][3 * x:3 * x + 3] = [80, 80, 80]
    png(out, width, height, rows)
    print("%s: %d channels, %d Hz, %.3f s; drew %.3f..%.3f s" % (src, ch, rate, n / rate, a / rate, b / rate))


if __name__ == "__main__":
    main(sys.argv)

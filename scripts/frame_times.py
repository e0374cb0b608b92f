#!/usr/bin/env python3
"""Draws the frame-time picture of a timedemo run as an SVG.

    tarnix-replay --render gl --script S --timedemo-csv times.csv
    python3 scripts/frame_times.py times.csv docs/frame-times.svg [--title TEXT]

Each frame's work time over the run, with its p50 and p99 and the 20 ms budget.
Only the standard library: the picture is plain SVG text.
"""
import argparse
import csv
import sys

BUDGET_MS = 20.0


def percentile(values, q):
    # The runner's rule: the sorted value at round(q * (n - 1)).
    v = sorted(values)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))] if v else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("csv")
    ap.add_argument("svg")
    ap.add_argument("--title", default="Work time per frame")
    a = ap.parse_args()
    times = []
    with open(a.csv, newline="") as f:
        for row in csv.DictReader(f):
            times.append(float(row["work_ms"]))
    if not times:
        sys.exit(f"{a.csv}: no frames")
    p50, p99, worst = percentile(times, 0.5), percentile(times, 0.99), max(times)

    W, H, left, right, top, bottom = 900, 380, 56, 16, 56, 40
    pw, ph = W - left - right, H - top - bottom
    # Room for the budget line and the slowest frames, in steps of 5 ms.
    ymax = max(BUDGET_MS * 1.25, min(worst, p99 * 2.5) * 1.05)
    ymax = 5.0 * int(ymax / 5.0 + 0.999)
    x = lambda i: left + pw * i / max(1, len(times) - 1)
    y = lambda ms: top + ph * (1 - min(ms, ymax) / ymax)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" '
           f'font-family="DejaVu Sans, sans-serif" font-size="12">',
           f'<rect width="{W}" height="{H}" fill="white"/>',
           f'<text x="{left}" y="22" font-size="14" font-weight="bold">{a.title}</text>']
    step = 5 if ymax <= 40 else 10
    for ms in range(0, int(ymax) + 1, step):
        out.append(f'<line x1="{left}" x2="{W - right}" y1="{y(ms):.1f}" y2="{y(ms):.1f}" stroke="#e4e4e4"/>')
        out.append(f'<text x="{left - 6}" y="{y(ms) + 4:.1f}" text-anchor="end" fill="#555">{ms}</text>')
    out.append(f'<text x="14" y="{top + ph / 2:.0f}" transform="rotate(-90 14 {top + ph / 2:.0f})" '
               f'text-anchor="middle" fill="#555">ms</text>')
    n = len(times)
    for f in range(0, n, max(1, (n // 8 // 100 + 1) * 100)):
        out.append(f'<text x="{x(f):.1f}" y="{H - bottom + 16}" text-anchor="middle" fill="#555">{f}</text>')
    out.append(f'<text x="{left + pw / 2:.0f}" y="{H - 6}" text-anchor="middle" fill="#555">frame</text>')
    points = " ".join(f"{x(i):.1f},{y(t):.1f}" for i, t in enumerate(times))
    out.append(f'<polyline points="{points}" fill="none" stroke="#3060b0" stroke-width="1"/>')
    # The lines are named in a legend under the title: p99 and the budget are often
    # too close for labels beside them.
    lx = left
    for ms, colour, label in ((BUDGET_MS, "#c02020", f"budget {BUDGET_MS:g} ms"),
                              (p99, "#e08000", f"p99 {p99:.1f} ms"),
                              (p50, "#208040", f"p50 {p50:.1f} ms")):
        out.append(f'<line x1="{left}" x2="{W - right}" y1="{y(ms):.1f}" y2="{y(ms):.1f}" '
                   f'stroke="{colour}" stroke-width="1.5" stroke-dasharray="6 4"/>')
        out.append(f'<line x1="{lx}" x2="{lx + 24}" y1="38" y2="38" stroke="{colour}" '
                   f'stroke-width="1.5" stroke-dasharray="6 4"/>')
        out.append(f'<text x="{lx + 30}" y="42" fill="{colour}">{label}</text>')
        lx += 130
    clipped = " (clipped)" if worst > ymax else ""
    out.append(f'<text x="{W - right}" y="{H - 6}" text-anchor="end" fill="#555">{n} frames, '
               f'max {worst:.1f} ms{clipped}</text>')
    out.append("</svg>")
    with open(a.svg, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"{a.svg}: {n} frames, p50 {p50:.2f} ms, p99 {p99:.2f} ms, max {worst:.2f} ms")


if __name__ == "__main__":
    main()

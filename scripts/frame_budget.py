#!/usr/bin/env python3
"""The frame-budget figures of timedemo runs: p50, p99, max and the share of frames over
20 ms, for the whole run and for the fight's frames (those with an enemy of the wave not
yet removed, read from a trace of the same script), one line per run and the medians.

    tarnix-replay --script S --trace trace.jsonl            # once: the game is deterministic
    tarnix-replay --render gl --script S --timedemo-csv run1.csv   # each run
    python3 scripts/frame_budget.py trace.jsonl run1.csv run2.csv run3.csv

The worst frame after the first and the worst frame against twice p99 are shown too
(a frame over twice the run's p99 is a hitch). Only the standard library.
"""
import csv
import json
import statistics
import sys

BUDGET_MS = 20.0


def percentile(values, q):
    # The runner's rule: the sorted value at round(q * (n - 1)).
    v = sorted(values)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))] if v else 0.0


def figures(times):
    if not times:
        return [0.0] * 4
    over = sum(1 for t in times if t > BUDGET_MS) / len(times)
    return [percentile(times, 0.5), percentile(times, 0.99), max(times), over * 100]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    fight = set()
    with open(sys.argv[1]) as f:
        for line in f:
            j = json.loads(line)
            if any(not e.get("removed", True) for e in j.get("enemies", [])):
                fight.add(j["frame"])
    rows = []
    for path in sys.argv[2:]:
        with open(path, newline="") as f:
            times = {int(r["frame"]): float(r["work_ms"]) for r in csv.DictReader(f)}
        frames = sorted(times)
        all_t = [times[k] for k in frames]
        after_first = [times[k] for k in frames[1:]]
        fight_t = [times[k] for k in frames if k in fight]
        r = figures(all_t) + figures(fight_t)
        worst = max(after_first) if after_first else 0.0
        r += [worst, worst / r[1] if r[1] else 0.0]
        rows.append(r)
        print(path, fmt(r))
    if len(rows) > 1:
        print("median", fmt([statistics.median(c) for c in zip(*rows)]))
    print("columns: p50 p99 max over20% | fight p50 p99 max over20% | worst after frame 0, its ratio to p99"
          f" ({len(fight)} fight frames)")


def fmt(r):
    return ("%.1f %.1f %.1f %.1f%% | %.1f %.1f %.1f %.1f%% | %.1f %.2fx" % tuple(r))


if __name__ == "__main__":
    main()

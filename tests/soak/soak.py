#!/usr/bin/env python3
"""The soak: 30,000 frames with the wave alive and fighting, resident memory sampled.

    python3 tests/soak/soak.py [--render none|gl] [--frames N] [--dist build/dist]

Fires both weapons empty at the start cave's wall (bullets, tracers, muzzle
flashes), walks the playthrough's way to the doorway (the wave spawns) and holds the
trigger there on empty guns while Uriel and Bones hunt and strike; every 30 frames
the developer keys D and A (tarnix-replay --debug-keys) give the player back his
health and the enemies their alert, so the fight never ends. Resident memory (VmRSS) is
read from /proc every 5 ms (half a second with GL); the report gives it after the warm-up (the
first tenth of the run) and at the end. With --render gl it needs a display
(xvfb-run). A measurement, not a test: its numbers go into the issue's note.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))


def script(frames, empty_at):
    """Both weapons fired empty at the start cave's wall first (bullets, tracers, hits
    on the level), then the playthrough's walk to the doorway, and there the fight
    that never ends: the trigger held on empty guns (the fire cycle and its click go
    on), Uriel and Bones hunting and striking. Shots with rounds left would kill them:
    a bullet within 100 units of an enemy hits, and they come that close to strike."""
    lines = ["1 button 0 down", f"{empty_at} down 4", f"{empty_at + 2} up 4",
             f"{2 * empty_at} button 0 up"]
    off = 2 * empty_at + 10
    with open(os.path.join(ROOT, "tests/playthrough/playthrough.txt")) as f:
        for line in f:
            if line.startswith("# Uriel, shot dead"):
                break
            w = line.split()
            if w and not w[0].startswith("#"):
                lines.append(" ".join([str(int(w[0]) + off)] + w[1:]))
    f0 = max(int(l.split()[0]) for l in lines) + 20
    lines.append(f"{f0} button 0 down")
    # Every 30 frames the developer keys D and A: health back to 100, the enemies alert.
    for f in range(f0 + 10, frames, 30):
        lines += [f"{f} down 32", f"{f + 1} up 32", f"{f + 2} down 30", f"{f + 3} up 30"]
    return "\n".join(lines) + "\n"


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            m = re.search(r"VmRSS:\s+(\d+) kB", f.read())
            return int(m.group(1)) if m else None
    except OSError:
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--render", default="none", choices=["none", "gl"])
    ap.add_argument("--frames", type=int, default=30000)
    ap.add_argument("--dist", default=os.path.join(ROOT, "build/dist"))
    ap.add_argument("--data", help="the program folder to load from (default: --dist's), e.g. build/dist for a sanitizer build's runner")
    ap.add_argument("--empty-at", type=int, default=3200, help="frames of fire that empty the shotgun")
    a = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="tarnix-soak-")
    s = os.path.join(tmp, "soak.txt")
    with open(s, "w") as f:
        f.write(script(a.frames, a.empty_at))
    trace = os.path.join(tmp, "soak.jsonl")
    cmd = [os.path.join(a.dist, "tarnix-replay"), "--debug-keys", "--script", s, "--frames", str(a.frames),
           "--render", a.render, "--trace", trace, "--timedemo"]
    if a.data:
        cmd += ["--data", a.data]
    start = time.time()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
    samples = []
    while p.poll() is None:
        kb = rss_kb(p.pid)
        if kb:
            samples.append((time.time() - start, kb))
        time.sleep(0.5 if a.render == "gl" else 0.005)
    out = p.stdout.read()
    if p.returncode != 0:
        sys.exit(f"soak: tarnix-replay exited with {p.returncode}")
    # The last frame: still fighting, nobody dead.
    with open(trace, "rb") as f:
        f.seek(max(0, os.path.getsize(trace) - 200000))
        last = json.loads(f.read().decode().strip().split("\n")[-1])
    spawn = None
    with open(trace) as f:
        for line in f:
            if '"enemies":[{' in line:
                spawn = json.loads(line)["frame"]
                break
    alive = [e["kind"] for e in last["enemies"] if not e["dying"] and not e["removed"]]
    n = len(samples)
    warm = samples[max(0, n // 10 - 1)][1] if n else 0
    after = [kb for _, kb in samples[n // 10:]] or [warm]
    print(out.strip())
    print(f"frames {last['frame'] + 1}, wave spawned at frame {spawn}, enemies alive at the end: {', '.join(alive) or 'none'}, "
          f"player health {last['playerHealth']}, shots left {last['primaryAmmo']}")
    print(f"RSS samples {n}: after warm-up {warm / 1024:.1f} MB, max after {max(after) / 1024:.1f} MB, "
          f"at the end {samples[-1][1] / 1024:.1f} MB, growth {(samples[-1][1] - warm) / 1024:+.1f} MB")
    step = max(1, n // 10)
    print("RSS over the run (s: MB): " + ", ".join(f"{t:.0f}: {kb / 1024:.1f}" for t, kb in samples[::step]))


if __name__ == "__main__":
    main()

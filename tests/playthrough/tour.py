#!/usr/bin/env python3
"""Takes the picture tour of the playthrough into docs/playthrough/: runs the script
headless for its trace, finds the frame of each step in it, and runs it again through
the OpenGL device (under xvfb-run) with a screenshot at each of those frames.

    python3 tests/playthrough/tour.py [build/dist]

Prints the steps and their frames; docs/playthrough.md names the pictures.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))
DIST = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/dist")
SCRIPT = os.path.join(HERE, "playthrough.txt")
OUT = os.path.join(ROOT, "docs/playthrough")


def enemy(f, kind):
    return next((e for e in f["enemies"] if e["kind"] == kind), None)


def first(frames, test, start=0):
    for f in frames[start:]:
        if test(f):
            return f["frame"]
    raise SystemExit("tour: a step is missing from the trace")


def main():
    tmp = tempfile.mkdtemp(prefix="tarnix-tour-")
    trace = os.path.join(tmp, "t.jsonl")
    replay = os.path.join(DIST, "tarnix-replay")
    subprocess.run([replay, "--script", SCRIPT, "--frames", "20000", "--trace", trace], check=True)
    frames = [json.loads(line) for line in open(trace)]

    steps = []
    out0 = first(frames, lambda f: f["torchOut"][0])
    steps.append(("torch0-out", out0 + 2))
    lit0 = first(frames, lambda f: not f["torchOut"][0], out0)
    steps.append(("gallery", lit0 + 60))
    out1 = first(frames, lambda f: f["torchOut"][1])
    steps.append(("torch1-out", out1 + 2))
    spawn = first(frames, lambda f: f["enemies"])
    steps.append(("wave", spawn + 25))
    uriel = first(frames, lambda f: enemy(f, "Uriel")["health"] < 150, spawn)
    steps.append(("uriel-hit", uriel + 2))
    steps.append(("bones-hit", first(frames, lambda f: enemy(f, "Bones")["health"] < 130, spawn) + 1))
    bones = first(frames, lambda f: enemy(f, "Bones")["dying"], spawn)
    steps.append(("bones-dead", bones + 20))
    if any(f.get("bulletTimeActive") for f in frames):
        dive = first(frames, lambda f: f.get("bulletTimeActive"), bones)
        steps.append(("dive", dive + 90))
    fall = first(frames, lambda f: f["falling"], bones)
    steps.append(("ledge", fall - 3))
    steps.append(("pit", fall + 45))
    dead = first(frames, lambda f: f["deathFrames"] == 120)
    steps.append(("death", dead))

    os.makedirs(OUT, exist_ok=True)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", replay, "--render", "gl", "--script", SCRIPT,
           "--frames", str(max(f for _, f in steps) + 1)]
    for name, f in steps:
        cmd += ["--screenshot", f"{f}:{os.path.join(OUT, name + '.png')}"]
    env = dict(os.environ, LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "2"))
    subprocess.run(cmd, check=True, env=env)
    for name, f in steps:
        print(f"{name:14} frame {f}")


if __name__ == "__main__":
    main()

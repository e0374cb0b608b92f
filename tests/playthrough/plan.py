#!/usr/bin/env python3
"""Writes the playthrough script (tests/playthrough/playthrough.txt) by playing the
demo level through the built tarnix-replay, closed loop: every step is planned from
the state the trace reports after the steps before it (where the player stands, where
the enemies are), so the script stays right when the game's numbers change.

    python3 tests/playthrough/plan.py [build/dist] > tests/playthrough/playthrough.txt

Needs nothing but the standard library and a built program folder. Headless, a minute.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

DIST = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build/dist")
FORWARD, BACK, USE, KEY_3 = 200, 208, 25, 4


class Plan:
    def __init__(self):
        self.lines = []
        self.frame = 0          # the next frame free for a command
        self.tmp = tempfile.mkdtemp(prefix="tarnix-plan-")

    def text(self):
        return "".join(line + "\n" for line in self.lines)

    def run(self, frames):
        script, trace = os.path.join(self.tmp, "s.txt"), os.path.join(self.tmp, "t.jsonl")
        with open(script, "w") as f:
            f.write(self.text())
        subprocess.run([os.path.join(DIST, "tarnix-replay"), "--script", script, "--frames", str(frames),
                        "--trace", trace], check=True, capture_output=True)
        with open(trace) as f:
            return [json.loads(line) for line in f]

    def state(self):
        return self.run(self.frame + 1)[-1]

    def note(self, text):
        self.lines.append("")
        self.lines.append("# " + text)

    def command(self, text, at=None):
        self.lines.append(f"{self.frame if at is None else at} {text}")

    def turn_to_yaw(self, yaw):
        d = yaw - self.state()["yaw"]
        d = (d + 180) % 360 - 180
        dx = -round(d * 3)      # the mouse turns a third of a degree per count
        if dx:
            self.command(f"mouse {dx} 0", self.frame + 1)
            self.frame += 2

    def face(self, x, z):
        s = self.state()
        self.turn_to_yaw(math.degrees(math.atan2(z - s["playerZ"], x - s["playerX"])))

    def walk_to(self, x, z, tol=25, key=FORWARD):
        self.face(x, z)
        start = self.frame + 1
        self.command(f"down {key}", start)
        stop = None
        for d in self.run(start + 600)[start:]:
            if math.hypot(d["playerX"] - x, d["playerZ"] - z) < tol:
                stop = d["frame"]
                break
        if stop is None:
            raise SystemExit(f"plan: never reached ({x}, {z})")
        self.command(f"up {key}", stop)
        self.frame = stop + 12  # the coast after the key ends

    def press(self, key, hold=2, wait=10):
        self.command(f"down {key}", self.frame + 1)
        self.command(f"up {key}", self.frame + 1 + hold)
        self.frame += hold + wait

    def wait_until(self, test, limit=3000):
        for d in self.run(self.frame + limit)[self.frame:]:
            if test(d):
                self.frame = d["frame"]
                return d
        raise SystemExit("plan: waited in vain")

    def shoot_dead(self, kind, shots=20):
        """Aims at the enemy where it stands now, fires once, waits for the cycle."""
        for _ in range(shots):
            e = enemy(self.state(), kind)
            if e["dying"] or e["removed"]:
                return
            self.face(e["position"][0], e["position"][2])
            f = self.frame + 1
            self.command("button 0 down", f)
            self.command("button 0 up", f + 3)
            self.frame = f + 4
            self.wait_until(lambda d: not d["fireCycleActive"], 300)
            self.frame += 1
        raise SystemExit(f"plan: {kind} would not die")


def enemy(state, kind):
    return next(e for e in state["enemies"] if e["kind"] == kind)


def main():
    p = Plan()
    p.lines.append("# The demo level played through, for tests/playthrough and the timedemo; written by")
    p.lines.append("# tests/playthrough/plan.py from the game's own trace (regenerate it when the game")
    p.lines.append("# changes). Key codes: 200 forward, 208 back, 25 P (torch), 4 the key 3 (Thompson).")

    p.note("Torch 0 on the start cave's north-east wall: up to it, out, and 55 frames later relit.")
    p.walk_to(260, 126)
    p.press(USE, wait=55)
    p.press(USE, wait=5)

    p.note("Down the gallery past the fires to torch 1 on its east wall: out and relit.")
    p.walk_to(470, -1000)
    p.turn_to_yaw(0)
    p.frame += 3
    p.press(USE, wait=55)
    p.press(USE, wait=5)

    p.note("West through the corridor and the doorway (trigger zone 0): the wave spawns.")
    p.walk_to(0, -1300)
    p.walk_to(-700, -1300)

    p.note("Uriel, shot dead with the shotgun in hand, aimed afresh before every shot.")
    p.shoot_dead("Uriel")

    p.note("The Thompson; Bones comes up and strikes until health is 40, a step back, shot dead.")
    p.press(KEY_3)
    b = enemy(p.wait_until(lambda d: d["playerHealth"] <= 40), "Bones")
    p.face(b["position"][0], b["position"][2])
    p.command(f"down {BACK}", p.frame + 1)
    p.command(f"up {BACK}", p.frame + 31)
    p.frame += 35
    p.shoot_dead("Bones")

    p.note("Bullet time (the wheel button) and a dive forward across the hall.")
    mark = (len(p.lines), p.frame)
    p.face(-1500, -1300)   # down the middle, between the rows of pillars
    p.command("button 2 down", p.frame + 1)
    p.command("button 2 up", p.frame + 3)
    p.frame += 4
    if p.state().get("bulletTimeActive"):
        # No movement key held: the dive goes forward; after it the eye stands up again.
        p.wait_until(lambda d: not d.get("bulletTimeActive"), 1000)
        p.frame += 40
    else:
        # A game without a way into bullet time: the step is left out.
        del p.lines[mark[0] - 2:]
        p.frame = mark[1]
        sys.stderr.write("plan: no bullet time in this build, no dive\n")

    p.note("Back through the doorway and the corridor, up the gallery, across the start cave and")
    p.lines.append("# west through the passage to the pit chamber's ledge.")
    for x, z in [(-800, -1300), (0, -1300), (0, -350), (-300, 70), (-700, 70), (-750, -100)]:
        p.walk_to(x, z)

    drops = 0
    while True:
        p.note("Off the ledge: 450 down into the pit, 10 health." if drops == 0 else "Off the ledge again.")
        p.walk_to(-1050, -100)
        landed = p.wait_until(lambda d: not d["falling"] and d["onGround"])
        drops += 1
        if landed["playerHealth"] < 1:
            break
        p.note("Across the pit, up the stair along its north wall, back to the ledge.")
        for x, z in [(-1940, -100), (-1940, 300), (-850, 300), (-750, -100)]:
            p.walk_to(x, z)
    p.note("That fall was the last: the death sequence, the end screen, and the launcher.")
    sys.stdout.write(p.text())


if __name__ == "__main__":
    main()

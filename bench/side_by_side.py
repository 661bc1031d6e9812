#!/usr/bin/env python3
"""Builds of the converter timed side by side in alternating runs.

hyperfine runs all runs of one command before the next, so a change in the
machine's load (other builds, other tests) falls on one command alone. Here
each round runs every build once, in an order that rotates from round to
round, for a new output (removed first, untimed) and for an existing one
(the previous run's, overwritten). Wall time, and the user and system time
of the run from the kernel's accounting.

  bench/side_by_side.py ROUNDS INPUT WORKDIR NAME=BINARY... [--json FILE]

The first build is the one the others are compared with.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run(binary, stl, output):
    start = time.perf_counter()
    child = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    child.stdin.write(f"{stl}\n{output}\n".encode())
    child.stdin.close()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{binary} ended with status {status}")
    return wall, usage.ru_utime, usage.ru_stime


def main():
    args = sys.argv[1:]
    json_file = None
    if "--json" in args:
        at = args.index("--json")
        json_file = args[at + 1]
        del args[at:at + 2]
    rounds, stl, work = int(args[0]), args[1], args[2]
    builds = [a.split("=", 1) for a in args[3:]]
    scenarios = ("new output", "existing output")

    def output(name, scenario):
        return os.path.join(work, f"side-{name}-{scenarios.index(scenario)}.wrl")

    def once(name, binary, scenario):
        if scenario == "new output" and os.path.exists(output(name, scenario)):
            os.remove(output(name, scenario))
        return run(binary, stl, output(name, scenario))

    for name, binary in builds:  # a warm-up each, which also leaves an output
        for scenario in scenarios:
            once(name, binary, scenario)
    times = {(name, s): [] for name, _ in builds for s in scenarios}
    for r in range(rounds):
        order = builds[r % len(builds):] + builds[:r % len(builds)]
        for scenario in scenarios if r % 2 == 0 else reversed(scenarios):
            for name, binary in order:
                times[name, scenario].append(once(name, binary, scenario))
    if json_file:
        with open(json_file, "w") as f:
            json.dump({f"{n} / {s}": t for (n, s), t in times.items()}, f)

    def median(name, scenario, field):
        return statistics.median(t[field] for t in times[name, scenario])

    reference = builds[0][0]
    for scenario in scenarios:
        print(f"== {scenario}: {rounds} alternating runs of each build (medians)")
        for name, _ in builds:
            wall, user, system = (median(name, scenario, i) for i in range(3))
            ratios = [median(name, scenario, i) / median(reference, scenario, i) for i in (0, 2)]
            print(f"  {name:12s} wall {wall:.3f} s  user {user:.3f} s  system {system:.3f} s"
                  f"   / {reference}: wall {ratios[0]:.2f}, system {ratios[1]:.2f}")


if __name__ == "__main__":
    main()

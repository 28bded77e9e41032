#!/usr/bin/python3
# The bench's tight chain of arcs (R 0.1-0.2 mm, seed 1701 and the two after it) on our
# planner through the model of the motion module and on LinuxCNC's simulated machine with
# the same limits (mill.ini: X/Y 50 mm/s and 400 mm/s², Z 25 mm/s and 250 mm/s², G64
# P0.05, its default 1 ms trajectory period), at 100 % and 150 % feed override.
#
#   bench/linuxcnc/compare-tight-chains.py [--build build/release] [--rounds 3]
#
# Each round runs our bench (PlannerJobTimeBench --tight-chains, which also writes the
# programs) and then LinuxCNC over the same programs: both times are motion time (our
# module model's 5 ms cycles until the position settles on the end; LinuxCNC's servo
# periods while the axes are not in position), so the host's load enters neither. Prints
# per program and override the median of each side, the ratio of the medians (ours over
# LinuxCNC's) and our largest axis acceleration over its limit. LinuxCNC runs each program
# twice: as written (G64 P0.05; its naive-CAM tolerance Q is then the same and lets it
# merge moves that lie within it) and with Q0, which turns that off. Also prints the arcs'
# time at their axes' limit, without the corners and ramps between them: "steady", each arc
# as written at one speed, the one at which its most axis-aligned point's turn takes X's or
# Y's 400 mm/s² (v² / r times the larger of the normal's X and Y parts); "points", each
# point at its own such speed, without the tangential acceleration that needs (a controller
# that speeds up and slows down along an arc can shift the load between the axes and pass
# below both). Needs LinuxCNC 2.9 (uspace) and runs one LinuxCNC at a time (its shared
# memory keys are fixed).
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def ours(bench, folder):
    lines = subprocess.run([bench, "--tight-chains", folder], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    times = {}
    for line in lines:
        words = line.split()
        if len(words) == 4 and words[0].endswith(".ngc"):
            times[(os.path.basename(words[0]), words[1])] = (float(words[2]), float(words[3]))
    return times


def arc_limits(program, accel=400.0, pieces=200):
    """Seconds of the program's G2/G3 arcs (XY plane) at their axes' limit: each arc at one
    steady speed (its most axis-aligned point's), and each point at its own."""
    x = y = 0.0
    feed = steady = pointwise = 0.0
    for line in open(program):
        words = dict((w[0], float(w[1:])) for w in line.split() if w[0] in "GXYIJF")
        feed = words.get("F", feed * 60.0) / 60.0
        if words.get("G") not in (2.0, 3.0):
            x, y = words.get("X", x), words.get("Y", y)
            continue
        cx, cy = x + words["I"], y + words["J"]
        r = math.hypot(words["I"], words["J"])
        a0 = math.atan2(y - cy, x - cx)
        sweep = math.atan2(words["Y"] - cy, words["X"] - cx) - a0
        sweep = -((-sweep) % (2 * math.pi)) if words["G"] == 2.0 else sweep % (2 * math.pi)
        shares = [max(abs(math.cos(a)), abs(math.sin(a)))
                  for a in (a0 + sweep * (k + 0.5) / pieces for k in range(pieces))]
        piece = r * abs(sweep) / pieces
        steady += piece * pieces / min(feed, math.sqrt(accel * r / max(shares)))
        pointwise += sum(piece / min(feed, math.sqrt(accel * r / share)) for share in shares)
        x, y = words["X"], words["Y"]
    return steady, pointwise


def linuxcnc(work, jobs):
    config = os.path.join(work, "config")
    shutil.rmtree(config, ignore_errors=True)
    os.mkdir(config)
    for name in ("mill.ini", "mill.hal", "run.py"):
        shutil.copy(os.path.join(here, name), config)
    open(os.path.join(config, "mill.tbl"), "w").write("T1 P1 D0 Z0 ;\n")
    open(os.path.join(config, "mill.var"), "w").close()
    listing = os.path.join(work, "jobs")
    results = os.path.join(work, "results")
    with open(listing, "w") as f:
        for program, override in jobs:
            f.write("%s %s\n" % (program, override))
    env = dict(os.environ, LCNC_JOBS=listing, LCNC_RESULTS=results)
    if os.geteuid() == 0:
        # LinuxCNC's real-time part refuses root without a user to fall back to, and binds
        # its socket where that user may.
        fifo = os.path.join(work, "rtapi")
        os.makedirs(fifo, exist_ok=True)
        os.chmod(work, 0o711)
        os.chmod(fifo, 0o777)
        env.update(RTAPI_UID="65534", RTAPI_FIFO_PATH=os.path.join(fifo, "fifo"))
    run = subprocess.run(["linuxcnc", "mill.ini"], cwd=config, env=env, capture_output=True, text=True)
    times = {}
    if os.path.exists(results):
        for line in open(results):
            program, override, seconds = line.split()
            times[(os.path.basename(program), override)] = float(seconds)
    if run.returncode != 0 or len(times) != len(jobs):
        sys.exit("LinuxCNC failed (exit %d):\n%s%s" % (run.returncode, run.stdout[-2000:], run.stderr[-2000:]))
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root, "build", "release"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "PlannerJobTimeBench")
    work = tempfile.mkdtemp(prefix="corvanto-linuxcnc-")
    try:
        programs = os.path.join(work, "programs")
        os.mkdir(programs)
        mine, theirs = {}, {}
        for k in range(args.rounds):
            for key, value in ours(bench, programs).items():
                mine.setdefault(key, []).append(value)
            jobs = []
            for (p, o) in sorted(mine):
                path = os.path.join(programs, p)
                arcs = path.replace(".ngc", "-q0.ngc")
                text = open(path).read()
                open(arcs, "w").write(re.sub(r"(G64 P[0-9.]+)", r"\1 Q0", text, count=1))
                jobs += [(path, o), (arcs, o)]
            for key, seconds in linuxcnc(work, jobs).items():
                theirs.setdefault(key, []).append(seconds)
            print("round %d of %d done" % (k + 1, args.rounds), file=sys.stderr)
        print("%-22s %5s %8s %7s %12s %7s %12s %7s %9s %9s" % ("program", "ovr%", "ours s", "a/amax", "LinuxCNC s",
                                                             "ratio", "LCNC Q0 s", "ratio", "steady s", "points s"))
        for key in sorted(mine):
            our = statistics.median(t for t, _ in mine[key])
            accel = max(a for _, a in mine[key])
            their = statistics.median(theirs[key])
            arcs = statistics.median(theirs[(key[0].replace(".ngc", "-q0.ngc"), key[1])])
            steady, pointwise = arc_limits(os.path.join(programs, key[0]))
            print("%-22s %5s %8.3f %7.3f %12.3f %7.3f %12.3f %7.3f %9.3f %9.3f" %
                  (key[0], key[1], our, accel, their, our / their, arcs, our / arcs, steady, pointwise))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()

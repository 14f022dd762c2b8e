#!/usr/bin/env python3
"""Run every benchmark program of a build and report velkor against its peers.

    python3 bench/report.py [--build build/release] [--out DIR] [--min-time S]

Each program under <build>/bench is run with JSON output.  Every benchmark is
named "<case>/<contender>"; each case's "velkor" figure is paired with every
other contender of the same case (FFTW, liquid-dsp, plain loops, the C
library), and the pairs make one table: operation, size, velkor ns, peer,
peer ns, ratio = velkor / peer (below 1: velkor is faster).  Where a program
repeats its runs, the fastest repetition is used.

The table is printed and written as <out>/bench_report.csv, and as
<out>/bench_report.svg: one bar per row on a logarithmic ratio axis, with
the line at 1.  Standard library only.
"""
import argparse
import csv
import glob
import json
import math
import os
import subprocess
import sys
import tempfile

# How a program's case names split into an operation and a size.
UNITS = {
    "fft": lambda parts: (parts[0], "order %d" % int(parts[1])),
    "iir": lambda parts: (
        parts[0],
        ("%s sections" % parts[1]) if parts[0].startswith("cascade") else
        ("order %s" % parts[1]) if parts[0] == "arbitrary" else parts[1]),
    "iir_complex": lambda parts: (parts[0].replace("complex_", ""), "%s samples" % parts[1]),
    "fir": lambda parts: (parts[0], parts[1]),
    "arith": lambda parts: ("%s %s" % (parts[0], parts[2]), parts[1]),
    "vector": lambda parts: (parts[0], parts[1]),
}


def program_key(path):
    name = os.path.basename(path)
    return name[len("velkor_"):-len("_bench")]


WIDTHS = ("sse2", "avx", "avx2", "avx512")


def split_case(key, case):
    parts = case.split("/")
    # Cases run once per kernel width end in the width's name.
    width = ""
    if len(parts) > 1 and parts[-1] in WIDTHS:
        width = " [%s]" % parts.pop()
    op, size = split_parts(key, parts)
    return op + width, size


def split_parts(key, parts):
    try:
        op, size = UNITS[key](parts)
    except (KeyError, IndexError, ValueError):
        op, size = parts[0], "/".join(parts[1:])
    return "%s %s" % (key.replace("_", " "), op), size


def to_ns(value, unit):
    return value * {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]


def run_program(path, min_time):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.json")
        cmd = [path, "--benchmark_out=" + out, "--benchmark_out_format=json",
               "--benchmark_min_time=" + min_time]
        print("running %s" % os.path.basename(path), file=sys.stderr, flush=True)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        with open(out) as f:
            return json.load(f)


def pair_rows(key, data):
    # Fastest repetition of each benchmark: the "min" aggregate where the
    # program computes one, else the least of its iteration runs.
    best, order = {}, []
    mins = {}
    for b in data["benchmarks"]:
        # Without the run's own suffixes ("/repeats:5", "/threads:2" ...).
        parts = b.get("run_name", b["name"]).split("/")
        while parts and ":" in parts[-1]:
            parts.pop()
        name = "/".join(parts)
        ns = to_ns(b["real_time"], b["time_unit"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "min":
                mins[name] = ns
            continue
        if name not in best:
            order.append(name)
            best[name] = ns
        else:
            best[name] = min(best[name], ns)
    best.update(mins)
    cases, seen = {}, []
    for name in order:
        case, _, who = name.rpartition("/")
        if not case:
            continue
        if case not in cases:
            cases[case] = []
            seen.append(case)
        cases[case].append((who, best[name]))
    rows = []
    for case in seen:
        contenders = dict(cases[case])
        if "velkor" not in contenders:
            continue
        op, size = split_case(key, case)
        for who, ns in cases[case]:
            if who == "velkor":
                continue
            v = contenders["velkor"]
            rows.append({"operation": op, "size": size, "velkor_ns": v, "peer": who,
                         "peer_ns": ns, "ratio": v / ns})
    return rows


def print_table(rows, out):
    head = ("operation", "size", "velkor ns", "peer", "peer ns", "ratio")
    widths = [max(len(head[0]), *(len(r["operation"]) for r in rows)),
              max(len(head[1]), *(len(r["size"]) for r in rows)), 12,
              max(len(head[3]), *(len(r["peer"]) for r in rows)), 12, 7]
    line = "%-*s  %-*s  %*s  %-*s  %*s  %*s"
    print(line % (widths[0], head[0], widths[1], head[1], widths[2], head[2], widths[3], head[3],
                  widths[4], head[4], widths[5], head[5]), file=out)
    for r in rows:
        print(line % (widths[0], r["operation"], widths[1], r["size"], widths[2], "%.1f" % r["velkor_ns"],
                      widths[3], r["peer"], widths[4], "%.1f" % r["peer_ns"], widths[5], "%.3f" % r["ratio"]),
              file=out)


def write_csv(rows, path):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["operation", "size", "velkor_ns", "peer", "peer_ns", "ratio"])
        for r in rows:
            w.writerow([r["operation"], r["size"], "%.3f" % r["velkor_ns"], r["peer"], "%.3f" % r["peer_ns"],
                        "%.4f" % r["ratio"]])


def xml(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def write_svg(rows, path, title):
    bar, gap, left, right, top = 14, 4, 330, 40, 70
    width = 1000
    plot = width - left - right
    height = top + len(rows) * (bar + gap) + 50
    lo = math.floor(math.log2(min(min(r["ratio"] for r in rows), 0.5)))
    hi = math.ceil(math.log2(max(max(r["ratio"] for r in rows), 2.0)))

    def x(ratio):
        return left + plot * (math.log2(ratio) - lo) / (hi - lo)

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
           'font-family="sans-serif" font-size="11">' % (width, height, width, height),
           '<title>%s</title>' % xml(title),
           '<rect width="%d" height="%d" fill="white"/>' % (width, height),
           '<text x="%d" y="22" text-anchor="middle" font-size="15">%s</text>' % (width // 2, xml(title)),
           '<text x="%d" y="40" text-anchor="middle" fill="#555">time of velkor / time of the peer '
           '(logarithmic; left of 1: velkor is faster)</text>' % (width // 2)]
    for e in range(lo, hi + 1):
        gx = x(2.0 ** e)
        label = ("%g" % (2.0 ** e))
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#e4e4e4"/>' % (gx, top - 6, gx, height - 40))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>' % (gx, top - 10, label))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>' % (gx, height - 26, label))
    for i, r in enumerate(rows):
        y = top + i * (bar + gap)
        x0, x1 = sorted((x(1.0), x(r["ratio"])))
        colour = "#3a8a3a" if r["ratio"] < 1.0 else "#c0392b"
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>' % (
            left - 8, y + bar - 3, xml("%s, %s vs %s" % (r["operation"], r["size"], r["peer"]))))
        out.append('<rect class="bar" x="%.1f" y="%d" width="%.1f" height="%d" fill="%s"/>' % (
            x0, y, max(x1 - x0, 0.5), bar, colour))
        if r["ratio"] >= 1.0:
            label = '<text x="%.1f" y="%d" fill="#333">%.2f</text>' % (x1 + 4, y + bar - 3, r["ratio"])
        else:
            label = '<text x="%.1f" y="%d" fill="#333">%.2f</text>' % (x(1.0) + 4, y + bar - 3, r["ratio"])
        out.append(label)
    out.append('<line class="parity" x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="black" stroke-width="1.5"/>' % (
        x(1.0), top - 6, x(1.0), height - 40))
    out.append('<text x="%d" y="%d" text-anchor="middle">ratio (velkor / peer)</text>' % (
        left + plot // 2, height - 8))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(here, "..", "build", "release"),
                    help="build folder holding bench/velkor_*_bench (default build/release)")
    ap.add_argument("--out", help="folder for bench_report.csv and .svg (default <build>/bench-report)")
    ap.add_argument("--min-time", default="0.05", help="--benchmark_min_time per benchmark, seconds")
    ap.add_argument("--only", action="append", default=[],
                    help="run only the programs whose name contains this (repeatable)")
    args = ap.parse_args()
    programs = sorted(glob.glob(os.path.join(args.build, "bench", "velkor_*_bench")))
    if args.only:
        programs = [p for p in programs if any(o in os.path.basename(p) for o in args.only)]
    if not programs:
        sys.exit("report.py: no benchmark programs in %s/bench (build the release preset first)" % args.build)
    out_dir = args.out or os.path.join(args.build, "bench-report")
    os.makedirs(out_dir, exist_ok=True)
    rows = []
    for p in programs:
        rows.extend(pair_rows(program_key(p), run_program(p, args.min_time)))
    if not rows:
        sys.exit("report.py: no velkor / peer pairs found")
    print_table(rows, sys.stdout)
    write_csv(rows, os.path.join(out_dir, "bench_report.csv"))
    write_svg(rows, os.path.join(out_dir, "bench_report.svg"), "velkor against its peers")
    print("\nwrote %s and %s" % (os.path.join(out_dir, "bench_report.csv"), os.path.join(out_dir, "bench_report.svg")))


if __name__ == "__main__":
    main()

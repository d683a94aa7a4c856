#!/usr/bin/env python3
"""Prints each benchmark beside its reference from Google Benchmark JSON reports.

usage: benchpairs.py PAIRS REPORT.json...
Every report is one program's run with repetitions; the median of each benchmark is
compared with the median of the reference that PAIRS names for it. Benchmarks that
no pair names are listed at the end, so a new one is never silently dropped.
"""
import json
import os
import re
import sys

DECORATION = re.compile(r"/(iterations:\d+|real_time|repeats:\d+|manual_time)")


def medians(path):
    with open(path) as f:
        report = json.load(f)
    out = {}
    for b in report.get("benchmarks", []):
        if b.get("aggregate_name") != "median" and b.get("run_type") == "aggregate":
            continue
        if b.get("error_occurred"):
            out[DECORATION.sub("", b["run_name"])] = None
            continue
        name = DECORATION.sub("", b.get("run_name", b["name"]))
        # A benchmark timed on the wall clock, or timing itself (manual time), is compared
        # on that time, which Google Benchmark reports as real_time; others on CPU time.
        field = "real_time" if re.search(r"/(real|manual)_time", b.get("run_name", "")) else "cpu_time"
        if b.get("run_type") == "aggregate" or name not in out:
            out[name] = (b[field], b["time_unit"])
    return out


def to_ns(value):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    return value[0] * scale[value[1]]


def show(value):
    if value is None:
        return "error"
    ns = to_ns(value)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    pairs_path, reports = sys.argv[1], sys.argv[2:]
    results = {}
    for path in reports:
        program = os.path.basename(path).split(".")[0]
        results[program] = medians(path)
    used = set()
    print(f"{'program':<17} {'ours':<34} {'median':>10}   {'reference':<32} {'median':>10}  ours/ref")
    with open(pairs_path) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) != 3:
                continue
            program, ours, ref = line
            if program not in results:
                continue
            got = results[program]
            a, b = got.get(ours), got.get(ref)
            used.update({(program, ours), (program, ref)})
            ratio = f"{to_ns(a) / to_ns(b):.2f}" if a and b else "-"
            print(f"{program:<17} {ours:<34} {show(a):>10}   {ref:<32} {show(b):>10}  {ratio:>8}")
    alone = [(p, n) for p, got in results.items() for n in got if (p, n) not in used]
    if alone:
        print("\nwithout a pair in bench/pairs.txt:")
        for program, name in alone:
            print(f"{program:<17} {name:<34} {show(results[program][name]):>10}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Turns the benchmark program's JSON results into the tables of bench/README.md.

Paired benchmarks carry their ratio to the bare counterpart, the target and
the allocations per call as counters; thread-scaling runs (names ending in
/threads:N) are set against the same benchmark on one thread.
"""
import json
import re
import sys


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def median_rows(results):
    rows = [b for b in results["benchmarks"] if b.get("aggregate_name") == "median"]
    if rows:
        return rows
    # A run without repetitions: the single iteration rows.
    return [b for b in results["benchmarks"] if b.get("run_type", "iteration") == "iteration"]


def name_of(row):
    name = row.get("run_name", row["name"])
    return re.sub(r"/(manual_time|real_time)", "", name)


def fmt(value, digits=3):
    return f"{value:.{digits}f}"


def alloc_status(row):
    """(within the allowance, the allowance); the allowance is None where no
    bare count exists to hold it against (thread-scaling rows)."""
    allocs, limit = row.get("allocs", 0.0), row.get("max_allocs", 0.0)
    if limit < 0:
        if "bare_allocs" not in row:
            return True, None
        limit = row["bare_allocs"]
    return allocs <= limit + 1e-9, limit


def fmt_limit(limit):
    return "-" if limit is None else fmt(limit, 0)


def main(path):
    with open(path) as source:
        results = json.load(source)
    context = results["context"]
    # Repetitions may run in random order: the tables go by name.
    rows = sorted(median_rows(results), key=name_of)
    print(f"Machine: {cpu_model()}, {context.get('num_cpus')} CPUs (nproc), "
          f"{context.get('mhz_per_cpu')} MHz, "
          f"load average {', '.join(fmt(x, 2) for x in context.get('load_avg', []))}; "
          f"{context.get('date')}")
    repetitions = max((r.get("repetitions", 1) for r in rows), default=1)
    print(f"Figures: medians of {repetitions} repetitions.\n")

    missed = 0
    paired = [r for r in rows if "ratio" in r]
    if paired:
        print("| benchmark | library ns | bare ns | ratio | target | allocs/call | allowed | verdict |")
        print("|---|---:|---:|---:|---:|---:|---:|---|")
    for row in paired:
        ratio_ok = row["ratio"] <= row["target"]
        allocs_ok, limit = alloc_status(row)
        verdict = "met" if ratio_ok and allocs_ok else "MISSED"
        missed += verdict != "met"
        print(f"| {name_of(row)} | {row['real_time']:.0f} | {row['bare_ns']:.0f} | "
              f"{fmt(row['ratio'])} | {fmt(row['target'], 2)} | {fmt(row['allocs'], 2)} | "
              f"{fmt_limit(limit)} | {verdict} |")

    alone = [r for r in rows if "ratio" not in r and "/threads:" not in name_of(r)]
    if alone:
        print("\n| benchmark (no bare counterpart) | ns/call | allocs/call | allowed | verdict |")
        print("|---|---:|---:|---:|---|")
        for row in alone:
            allocs_ok, limit = alloc_status(row)
            missed += not allocs_ok
            print(f"| {name_of(row)} | {row['real_time']:.0f} | {fmt(row.get('allocs', 0), 2)} | "
                  f"{fmt_limit(limit)} | {'met' if allocs_ok else 'MISSED'} |")

    scaling = {}
    for row in sorted(rows, key=lambda r: r.get("threads", 1)):
        match = re.match(r"(.*)/threads:(\d+)$", name_of(row))
        if match:
            scaling.setdefault(match.group(1), {})[int(match.group(2))] = row
    if scaling:
        print(f"\nThread scaling ({context.get('num_cpus')} CPUs): throughput relative to one thread.\n")
        print("| benchmark | threads | calls/s | relative | allocs/call |")
        print("|---|---:|---:|---:|---:|")
        for base, by_threads in scaling.items():
            one = by_threads.get(1, {}).get("items_per_second")
            for threads in sorted(by_threads):
                row = by_threads[threads]
                rate = row.get("items_per_second", 0.0)
                relative = fmt(rate / one, 2) if one else "-"
                print(f"| {base} | {threads} | {rate:.0f} | {relative} | "
                      f"{fmt(row.get('allocs', 0), 2)} |")
    if missed:
        print(f"\n{missed} row(s) missed a target.")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/results.json")

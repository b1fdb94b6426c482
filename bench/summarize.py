#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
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


def blocklist_tables(rows, scaling):
    """The blocklist's three tables against their targets; returns the misses."""
    missed = 0
    peer = [r for r in rows if re.match(r"blocklist/(warm_)?pwd_blocklist_contains_vs_", name_of(r))]
    if peer:
        print("\nBlocklist lookup against pwquality_check with its default dictionary, "
              "same candidates (target: at least 2000 times faster).\n")
        print("| lookup | candidates | lookup ns | pwquality_check ns | times faster | verdict |")
        print("|---|---|---:|---:|---:|---|")
        kinds = {"0": "words of the list and strong passwords in turn", "1": "strong passwords",
                 "2": "words of the list"}
        for row in peer:
            match = re.search(r"candidates:(\d+)", name_of(row))
            kind = match.group(1) if match else "?"
            mode = "warm" if "/warm_" in name_of(row) else "call for call"
            faster = row["bare_ns"] / row["real_time"] if row["real_time"] else 0
            ok = faster >= 2000 and row.get("allocs", 0) == 0
            missed += not ok
            print(f"| {mode} | {kinds.get(kind, kind)} | {row['real_time']:.0f} | {row['bare_ns']:.0f} | "
                  f"{faster:.0f} | {'met' if ok else 'MISSED'} |")
    scale = {}
    for row in rows:
        match = re.match(r"blocklist/lookup_at_scale/keys:(\d+)/candidates:(\d+)$", name_of(row))
        if match:
            scale.setdefault(int(match.group(2)), {})[int(match.group(1))] = row
    if scale:
        print("\nBlocklist lookup at scale, warm (target: within 2 times the 10^6 list, "
              "no allocation).\n")
        print("| keys | candidates | ns/lookup | relative | allocs/lookup | verdict |")
        print("|---:|---:|---:|---:|---:|---|")
        for candidates in sorted(scale):
            by_keys = scale[candidates]
            base = by_keys[min(by_keys)]["real_time"]
            for keys in sorted(by_keys):
                row = by_keys[keys]
                relative = row["real_time"] / base if base else 0
                ok = relative <= 2.0 and row.get("allocs", 0) == 0
                missed += not ok
                print(f"| {keys} | {candidates} | {row['real_time']:.0f} | {fmt(relative, 2)} | "
                      f"{fmt(row.get('allocs', 0), 2)} | {'met' if ok else 'MISSED'} |")
        for base_name, by_threads in scaling.items():
            if base_name.startswith("blocklist/") and 1 in by_threads and 2 in by_threads:
                one = by_threads[1].get("items_per_second", 0)
                two = by_threads[2].get("items_per_second", 0) / one if one else 0
                ok = two >= 1.9
                missed += not ok
                print(f"\n{base_name}: 2 threads give {fmt(two, 2)} times one thread's "
                      f"lookups (target 1.9): {'met' if ok else 'MISSED'}.")
    build = [r for r in rows if "lines_per_s" in r]
    if build:
        print("\nBlocklist build rate, sha1 input (targets: 3 million lines/s; peak RSS "
              "within the budget plus 64 MB).\n")
        print("| benchmark | lines/s | peak RSS MB | allowed MB | verdict |")
        print("|---|---:|---:|---:|---|")
        for row in build:
            ok = row["lines_per_s"] >= row["target_lines_per_s"] and \
                row["peak_rss_mb"] <= row["rss_budget_mb"]
            missed += not ok
            print(f"| {name_of(row)} | {row['lines_per_s']:.0f} | {row['peak_rss_mb']:.1f} | "
                  f"{row['rss_budget_mb']:.0f} | {'met' if ok else 'MISSED'} |")
    return missed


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
    missed += blocklist_tables(rows, scaling)
    if missed:
        print(f"\n{missed} row(s) missed a target.")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/results.json")

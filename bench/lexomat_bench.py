#!/usr/bin/env python3
"""Runs the real program non-interactively on each text, side by side with dd
writing as many bytes and with a sort|uniq pipeline over the same text, and prints
one table of medians."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "3"))

def run_measured(argv, cwd, stdin_bytes=None, shell=False):
    os.sync()  # each command starts without the dirty pages of the one before
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, shell=shell, start_new_session=True)
    if stdin_bytes is not None:
        proc.stdin.write(stdin_bytes)
    proc.stdin.close()
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
    elapsed = time.monotonic() - start
    with open(f"/proc/{proc.pid}/io") as io:
        counters = dict(line.split(": ") for line in io.read().splitlines())
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed with {status}")
    return elapsed, usage.ru_maxrss * 1024, int(counters["wchar"]), usage.ru_utime

def bench(binary, text_path, label, scratch):
    rows = {"time": [], "rss": [], "bytes": [], "dd": [], "sort": [], "user": []}
    for _ in range(RUNS):
        folder = tempfile.mkdtemp(dir=scratch)
        shutil.copy(text_path, os.path.join(folder, "text.txt"))
        seconds, rss, written, user = run_measured([binary], folder, b"\n\n")
        rows["time"].append(seconds)
        rows["user"].append(user)
        rows["rss"].append(rss)
        rows["bytes"].append(written)
        shutil.rmtree(folder)
        folder = tempfile.mkdtemp(dir=scratch)
        megabytes = max(1, written // (1 << 20))
        seconds, _, _, _ = run_measured(["dd", "if=/dev/zero", "of=dd.out", "bs=1M", f"count={megabytes}"], folder)
        rows["dd"].append(seconds)
        shutil.rmtree(folder)
        pipeline = (f"tr ' ' '\\n' < '{text_path}' | LC_ALL=C sort | LC_ALL=C uniq -c | "
                    "LC_ALL=C sort -s -k1,1nr > /dev/null")
        seconds, _, _, _ = run_measured(pipeline, scratch, shell=True)
        rows["sort"].append(seconds)
    m = {k: statistics.median(v) for k, v in rows.items()}
    size = os.path.getsize(text_path)
    print(f"| {label:<10} | {size / 1e6:8.1f} | {m['time']:8.2f} | {m['rss'] / (1 << 20):9.1f} | "
          f"{m['bytes'] / 1e9:8.2f} | {m['dd']:7.2f} | {m['time'] / m['dd']:8.2f} | {m['sort']:7.2f} | "
          f"{m['time'] / m['sort']:8.2f} |", flush=True)
    m["size"] = size
    return m

def main():
    binary, scratch, texts = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    print(f"medians of {RUNS} runs")
    print("| text       | MB       | run s    | peak MiB  | GB wrote | dd s    | run/dd   | sort s  | run/sort |")
    print("|------------|----------|----------|-----------|----------|---------|----------|---------|----------|")
    medians = []
    for spec in texts:
        label, path = spec.split("=", 1)
        medians.append((label, bench(binary, path, label, scratch)))
    # How each figure grows from the second text to the third: the run beside the
    # cost of writing its bytes (dd) on this machine, and the run's own CPU time.
    if len(medians) >= 3:
        (small_label, small), (large_label, large) = medians[1], medians[2]
        grow = lambda key: large[key] / small[key]
        print(f"\n{small_label} to {large_label}, {grow('size'):.1f} times the text: run {grow('time'):.1f} times, "
              f"its user CPU {grow('user'):.1f} times, dd {grow('dd'):.1f} times, sort {grow('sort'):.1f} times")

if __name__ == "__main__":
    main()

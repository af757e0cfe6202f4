#!/usr/bin/env python3
"""Prints ours/oracle throughput ratios from OvidexBench's JSON output.

    OvidexBench --benchmark_repetitions=5 --benchmark_out=bench.json --benchmark_out_format=json
    python3 bench/ratios.py bench.json

Each figure is the best of the repetitions: on a shared machine the fastest
run is the one least disturbed by other work, for our code and the oracle alike.
"""
import json
import re
import sys
from collections import defaultdict

runs = defaultdict(list)
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    runs[b["run_name"]].append(b)


def best(name, key):
    return max(b[key] for b in runs[name])


for name in sorted(runs):
    m = re.fullmatch(r"Digest/([^/]+)/ours/(\d+)", name)
    if not m:
        continue
    algorithm, size = m.groups()
    oracle = next(n for n in runs if re.fullmatch(rf"Digest/{re.escape(algorithm)}/(openssl|rhash)/{size}", n))
    ours, theirs = best(name, "bytes_per_second"), best(oracle, "bytes_per_second")
    print(f"{algorithm:9} {int(size):>8} B  ours {ours / 1e6:8.1f} MB/s  "
          f"{oracle.split('/')[2]:7} {theirs / 1e6:8.1f} MB/s  ratio {ours / theirs:.2f}")
for name in sorted(runs):
    m = re.fullmatch(r"Verify/([^/]+)/ours(/.*)?", name)
    if not m:
        continue
    peer = name.replace("/ours", "/openssl")
    ours, theirs = best(name, "items_per_second"), best(peer, "items_per_second")
    print(f"verify {m.group(1):5}  ours {ours:8.0f}/s  CMS_verify {theirs:8.0f}/s  ratio {ours / theirs:.2f}")
for name in sorted(runs):
    if "portable" in name:
        print(f"{name}: {best(name, 'bytes_per_second') / 1e6:.1f} MB/s")
    if name.startswith("MLDSA/"):
        print(f"{name}: {best(name, 'verify/s'):.0f} verifications/s")

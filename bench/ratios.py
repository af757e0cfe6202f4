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
    m = re.fullmatch(r"RSA/verify/ours/(\d+)", name)
    if not m:
        continue
    bits = m.group(1)
    ours, theirs = best(name, "verify/s"), best(f"RSA/verify/openssl/{bits}", "verify/s")
    print(f"RSA-{bits} verify  ours {ours:8.0f}/s  openssl {theirs:8.0f}/s  ratio {ours / theirs:.2f}")
for name in sorted(runs):
    if "portable" in name:
        print(f"{name}: {best(name, 'bytes_per_second') / 1e6:.1f} MB/s")
    if name.startswith("MLDSA/"):
        print(f"{name}: {best(name, 'verify/s'):.0f} verifications/s")
for name in sorted(runs):
    m = re.fullmatch(r"ECDSA/([^/]+)/verify/ours", name)
    if m and f"ECDSA/{m.group(1)}/verify/openssl" in runs:
        ours, theirs = best(name, "verify/s"), best(f"ECDSA/{m.group(1)}/verify/openssl", "verify/s")
        print(f"ECDSA {m.group(1)} verify  ours {ours:8.0f}/s  EVP_PKEY_verify {theirs:8.0f}/s  "
              f"ratio {ours / theirs:.2f}")


# SignedData parsing as the certificate set grows: the time for 20,000
# certificates over the time for 2,000, from the medians of the repetitions
# (linear parsing gives about 10).
def median_and_spread(name):
    times = sorted(b["real_time"] for b in runs[name])
    middle = len(times) // 2
    median = times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2
    return median, times[0], times[-1]


small, large = "SignedData/parse/certs:2000/real_time", "SignedData/parse/certs:20000/real_time"
if small in runs and large in runs:
    (m_small, lo_small, hi_small), (m_large, lo_large, hi_large) = map(median_and_spread, (small, large))
    print(f"SignedData parse  2000 certs {m_small:7.1f} ms ({lo_small:.1f}-{hi_small:.1f})  "
          f"20000 certs {m_large:7.1f} ms ({lo_large:.1f}-{hi_large:.1f})  growth for 10x ratio "
          f"{m_large / m_small:.2f}")


# The viewer's waits, whole processes (bench/ViewerBench.cpp). Times are the
# best run; a ratio is the peer's time over ours (above 1: ours is faster).
def viewer(name_prefix, **args):
    wanted = "/".join(f"{k}:{v}" for k, v in args.items())
    for name in runs:
        if name.startswith(f"{name_prefix}/{wanted}/"):
            return min(b["real_time"] for b in runs[name]), max(
                b.get("peak_rss_mb", 0) for b in runs[name])
    return None, None


for pages in (500, 10000):
    ours, _ = viewer("BM_StartToFirstPage", tool=0, pages=pages)
    for tool, peer_name in ((1, "pdftoppm"), (2, "mutool"), (3, "qt floor")):
        peer, _ = viewer("BM_StartToFirstPage", tool=tool, pages=pages)
        if ours and peer:
            print(f"first page {pages:>6} pages  ours {ours:7.1f} ms  {peer_name:8} {peer:7.1f} ms  "
                  f"ratio {peer / ours:.2f}")
unsigned, _ = viewer("BM_StartToFirstPageSigned", signed=0)
signed, _ = viewer("BM_StartToFirstPageSigned", signed=1)
if unsigned and signed:
    print(f"first page 50000 pages  signed {signed:7.1f} ms  unsigned {unsigned:7.1f} ms  "
          f"ratio {unsigned / signed:.2f}")
for count in (1, 100, 1000):
    time, peak = viewer("BM_AllSignatures", signatures=count)
    if time:
        print(f"all results shown  {count:>5} signatures  {time:9.1f} ms  peak {peak:6.1f} MB")
_, one_peak = viewer("BM_AllSignatures", signatures=0)
_, hundred_peak = viewer("BM_AllSignatures", signatures=100)
if one_peak and hundred_peak:
    print(f"peak memory  100 signatures {hundred_peak:.1f} MB  one in a file as large "
          f"{one_peak:.1f} MB  ratio {one_peak / hundred_peak:.2f}")

# Document tools: time per run of the whole job, so throughput is its inverse.
def tool_runs(tool, who):
    return [b for n, bs in runs.items() if re.fullmatch(rf"DocTool/{tool}/{who}(/iterations:\d+)?/manual_time", n)
            for b in bs]


for tool, peer in (("Merge", "qpdf"), ("Text", "pdftotext"), ("PNG", "pdftoppm")):
    ours, theirs = tool_runs(tool, "ours"), tool_runs(tool, peer)
    if ours and theirs:
        t_ours = min(b["real_time"] for b in ours)
        t_peer = min(b["real_time"] for b in theirs)
        print(f"{tool:6} 500 pages  ours {t_ours:8.1f} ms  {peer:9} {t_peer:8.1f} ms  ratio {t_peer / t_ours:.2f}")

# The document time-stamp of a 400 MB file beside the floor of any stamp:
# reading and hashing the file once (openssl dgst) plus writing a copy (cp).
# Medians of the runs with their spread; the ratio is the floor over ours.
def doc_timestamp(tool):
    found = [b for n, bs in runs.items()
             if re.fullmatch(rf"BM_DocTimestampLargeFile/tool:{tool}/mb:400(/iterations:\d+)?(/repeats:\d+)?/manual_time", n)
             for b in bs]
    times = sorted(b["real_time"] for b in found)
    return times, found


def median(values):
    return values[len(values) // 2] if len(values) % 2 else (values[len(values) // 2 - 1] + values[len(values) // 2]) / 2


ours, ours_runs = doc_timestamp(0)
dgst, _ = doc_timestamp(1)
cp, _ = doc_timestamp(2)
if ours and dgst and cp:
    floor = median(dgst) + median(cp)
    print(f"doc time-stamp 400 MB  ours {median(ours) / 1000:.2f} s ({ours[0] / 1000:.2f}-{ours[-1] / 1000:.2f})  "
          f"peak {max(b.get('peak_rss_mb', 0) for b in ours_runs):.0f} MB resident, "
          f"{max(b.get('peak_anon_mb', 0) for b in ours_runs):.0f} MB own  "
          f"dgst+cp {floor / 1000:.2f} s (dgst {dgst[0] / 1000:.2f}-{dgst[-1] / 1000:.2f}, "
          f"cp {cp[0] / 1000:.2f}-{cp[-1] / 1000:.2f})  ratio {floor / median(ours):.2f}")

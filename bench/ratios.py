#!/usr/bin/env python3
"""Prints each comparison of OvidexBench's JSON output as one line ending `ratio X`.

    OvidexBench --benchmark_repetitions=5 --benchmark_out=bench.json --benchmark_out_format=json
    python3 bench/ratios.py bench.json

Every figure is the median of the repetitions, with its spread (the median
absolute deviation, "+-") beside it: a ratio of medians says what a typical
run does, where the best run says what the luckiest one did. For ratios above
1 ours is faster (or, for the load time and output size, the peer's figure is
the larger one where said).
"""
import json
import re
import statistics
import sys
from collections import defaultdict

runs = defaultdict(list)
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    runs[b["run_name"]].append(b)


def values(name, key):
    return [b[key] for b in runs.get(name, []) if key in b]


def median(name, key):
    v = values(name, key)
    return statistics.median(v) if v else None


def spread(name, key):
    v = values(name, key)
    if not v:
        return 0.0
    m = statistics.median(v)
    return statistics.median(abs(x - m) for x in v)


def show(value, deviation, scale=1.0, digits=1):
    return f"{value / scale:.{digits}f} +-{deviation / scale:.{digits}f}"


def line(label, ours_text, peer_name, peer_text, ratio):
    print(f"{label}  ours {ours_text}  {peer_name} {peer_text}  ratio {ratio:.2f}")


# Throughput pairs: higher is better on both sides.
def rate_pair(label, ours, peer, peer_name, key, scale=1.0, digits=0):
    o, p = median(ours, key), median(peer, key)
    if o and p:
        line(label, show(o, spread(ours, key), scale, digits), peer_name,
             show(p, spread(peer, key), scale, digits), o / p)


for name in sorted(runs):
    m = re.fullmatch(r"Digest/([^/]+)/ours/(\d+)", name)
    if not m:
        continue
    algorithm, size = m.groups()
    for peer in ("openssl", "rhash", "openssl-fetched-once"):
        rate_pair(f"{algorithm:9} {int(size):>8} B MB/s", name, f"Digest/{algorithm}/{peer}/{size}",
                  peer, "bytes_per_second", 1e6, 1)
for name in sorted(runs):
    m = re.fullmatch(r"Verify/([^/]+)/ours(/.*)?", name)
    if m:
        rate_pair(f"verify {m.group(1):5} /s", name, name.replace("/ours", "/openssl"), "CMS_verify",
                  "items_per_second")
# Network paths on loopback, each beside OpenSSL alone doing the same work:
# a verification whose CRL comes over https, a time-stamp issued over https.
for label, row in (("https CRL verify /s", "HttpsCrl"), ("https time-stamp /s", "ChronetHttps")):
    rate_pair(label, f"{row}/ours/real_time", f"{row}/openssl/real_time", "openssl",
              "items_per_second", digits=1)
for name in sorted(runs):
    m = re.fullmatch(r"RSA/verify/ours/(\d+)", name)
    if m:
        rate_pair(f"RSA-{m.group(1)} verify /s", name, f"RSA/verify/openssl/{m.group(1)}", "openssl",
                  "verify/s")
for name in sorted(runs):
    m = re.fullmatch(r"ECDSA/([^/]+)/verify/ours", name)
    if m:
        rate_pair(f"ECDSA {m.group(1)} verify /s", name, f"ECDSA/{m.group(1)}/verify/openssl",
                  "EVP_PKEY_verify", "verify/s")
for name in sorted(runs):
    if "portable" in name:
        print(f"{name}: {show(median(name, 'bytes_per_second'), spread(name, 'bytes_per_second'), 1e6)} MB/s")
    if name.startswith("MLDSA/"):
        print(f"{name}: {show(median(name, 'verify/s'), spread(name, 'verify/s'), 1, 0)} verifications/s")


# Whole processes timed inside the benchmark in alternated pairs
# (bench/ProcessBench.cpp): each repetition carries the medians of its pairs.
for prefix, trust in (("VerifyPerProcess/", "both trusting the test root"),
                      ("VerifyPerProcessDefaultTrust/", "each side's default trust"),
                      ("VerifyPerProcessSystemVariables/",
                       "default trust, SSL_CERT_FILE/DIR set to the system's")):
    per_file = sorted(n for n in runs if n.startswith(prefix) and median(n, "ours_ms"))
    if per_file:
        ours = sum(median(n, "ours_ms") for n in per_file)
        peer = sum(median(n, "pdfsig_ms") for n in per_file)
        ours_spread = sum(median(n, "ours_spread_ms") for n in per_file)
        peer_spread = sum(median(n, "pdfsig_spread_ms") for n in per_file)
        line(f"verify one PDF per process, {trust}, {len(per_file)} files, sum of medians ms",
             show(ours, ours_spread), "pdfsig", show(peer, peer_spread), peer / ours)
dlopen = next((n for n in runs if n.startswith("Dlopen/") and median(n, "common_ms")), None)
if dlopen:
    common, crypto = median(dlopen, "common_ms"), median(dlopen, "libcrypto_ms")
    line("dlopen ms (ratio: libOvidexCommon.so's time over libcrypto's, goal <= 2)",
         show(common, median(dlopen, "common_spread_ms"), 1, 2), "libcrypto",
         show(crypto, median(dlopen, "libcrypto_spread_ms"), 1, 2), common / crypto)


# SignedData parsing as the certificate set grows: the time for 20,000
# certificates over the time for 2,000 (linear parsing gives about 10).
small, large = "SignedData/parse/certs:2000/real_time", "SignedData/parse/certs:20000/real_time"
if median(small, "real_time") and median(large, "real_time"):
    print(f"SignedData parse ms  2000 certs {show(median(small, 'real_time'), spread(small, 'real_time'))}  "
          f"20000 certs {show(median(large, 'real_time'), spread(large, 'real_time'))}  growth for 10x ratio "
          f"{median(large, 'real_time') / median(small, 'real_time'):.2f}")


# A signature carrying N forged CRLs and N look-alikes of its CA: the time for
# N = 1000 over the time for N = 100 (linear checking gives about 10).
small, large = "VerifyCarriedCrls/n:100", "VerifyCarriedCrls/n:1000"
if median(small, "cpu_time") and median(large, "cpu_time"):
    print(f"carried CRLs and look-alikes CPU ms  n=100 {show(median(small, 'cpu_time'), spread(small, 'cpu_time'))}  "
          f"n=1000 {show(median(large, 'cpu_time'), spread(large, 'cpu_time'))}  growth for 10x ratio "
          f"{median(large, 'cpu_time') / median(small, 'cpu_time'):.2f}")


# The viewer's waits, whole processes (bench/ViewerBench.cpp); a ratio is the
# peer's time over ours.
def viewer(name_prefix, **args):
    wanted = "/".join(f"{k}:{v}" for k, v in args.items())
    for name in runs:
        if name.startswith(f"{name_prefix}/{wanted}/"):
            return name
    return None


def time_text(name):
    return show(median(name, "real_time"), spread(name, "real_time"))


for pages in (500, 10000):
    ours = viewer("BM_StartToFirstPage", tool=0, pages=pages)
    for tool, peer_name in ((1, "pdftoppm"), (2, "mutool"), (3, "qt floor")):
        peer = viewer("BM_StartToFirstPage", tool=tool, pages=pages)
        if ours and peer:
            line(f"first page {pages:>6} pages ms", time_text(ours), peer_name, time_text(peer),
                 median(peer, "real_time") / median(ours, "real_time"))
# Paired runs: the ratio is the median over repetitions of each one's median
# pair ratio (unsigned time over signed; 1.0 when a signature costs nothing).
paired = next((n for n in runs if n.startswith("BM_StartToFirstPageSigned/")), None)
if paired and median(paired, "pair_ratio"):
    print(f"first page 50000 pages ms  signed {show(median(paired, 'signed_ms'), spread(paired, 'signed_ms'))}  "
          f"unsigned {show(median(paired, 'unsigned_ms'), spread(paired, 'unsigned_ms'))}  "
          f"pair ratio spread +-{spread(paired, 'pair_ratio'):.2f}  "
          f"ratio {median(paired, 'pair_ratio'):.2f}")
for shape, shape_name in ((1, "top-level"), (2, "one parent")):
    for fields in (20000, 100000):
        name = viewer("BM_StartToFirstPageLargeForm", shape=shape, fields=fields)
        if name and median(name, "pair_ratio"):
            print(f"first page of {fields} signature fields ({shape_name}) ms  "
                  f"form {show(median(name, 'form_ms'), spread(name, 'form_ms'))}  "
                  f"no form {show(median(name, 'plain_ms'), spread(name, 'plain_ms'))}  "
                  f"pair ratio spread +-{spread(name, 'pair_ratio'):.2f}  "
                  f"ratio {median(name, 'pair_ratio'):.2f}")
memory = next((n for n in runs if n.startswith("BM_MemoryAfterSignatureSearch")), None)
if memory and median(memory, "signed_rss_mb"):
    print(f"memory after the widget search, 50000 pages MB  "
          f"signed {show(median(memory, 'signed_rss_mb'), spread(memory, 'signed_rss_mb'))} "
          f"(anonymous {median(memory, 'signed_anon_mb'):.1f}, "
          f"cpu {median(memory, 'signed_cpu_ms'):.0f} ms)  "
          f"unsigned {show(median(memory, 'unsigned_rss_mb'), spread(memory, 'unsigned_rss_mb'))} "
          f"(anonymous {median(memory, 'unsigned_anon_mb'):.1f}, "
          f"cpu {median(memory, 'unsigned_cpu_ms'):.0f} ms)  "
          f"ratio {median(memory, 'unsigned_rss_mb') / median(memory, 'signed_rss_mb'):.2f}")
for count in (1, 100, 1000):
    name = viewer("BM_AllSignatures", signatures=count)
    if name:
        print(f"all results shown  {count:>5} signatures  {time_text(name)} ms  "
              f"peak {median(name, 'peak_rss_mb'):6.1f} MB")
one, hundred = viewer("BM_AllSignatures", signatures=0), viewer("BM_AllSignatures", signatures=100)
if one and hundred:
    print(f"peak memory  100 signatures {median(hundred, 'peak_rss_mb'):.1f} MB  one in a file as large "
          f"{median(one, 'peak_rss_mb'):.1f} MB  ratio "
          f"{median(one, 'peak_rss_mb') / median(hundred, 'peak_rss_mb'):.2f}")


# Document tools: time per run of the whole job; a ratio is the peer's time
# over ours.
def tool_run(tool, who):
    return next((n for n in runs if re.fullmatch(
        rf"DocTool/{tool}/{re.escape(who)}(/iterations:\d+)?/manual_time", n)), None)


for tool, ours_name, peer_name, what in (
        ("Merge", "ours", "qpdf", "ours in process, qpdf a whole process"),
        ("Merge", "ours-process", "qpdf", "whole process against whole process"),
        ("Text", "ours", "pdftotext", "whole job"),
        ("PNG", "ours", "pdftoppm", "ours level 6 on all cores, pdftoppm level 9 on one"),
        ("PNG", "ours-one-thread-level9", "pdftoppm", "level 9, one thread each"),
        ("PNG", "ours", "mutool", "ours level 6 on all cores, mutool level 6 on one"),
        ("PNG", "ours-one-thread-level6", "mutool", "level 6, one thread each")):
    ours, peer = tool_run(tool, ours_name), tool_run(tool, peer_name)
    if ours and peer:
        line(f"{tool} 500 pages ms ({what})", time_text(ours), peer_name, time_text(peer),
             median(peer, "real_time") / median(ours, "real_time"))
# The split into single pages, each source into each folder.
for source, what in ((0, "100-page form"), (1, "2,000-page text file")):
    for folder, where in ((0, "disk"), (1, "tmpfs")):
        ours, peer = (next((n for n in runs if re.fullmatch(
            rf"DocTool/SplitPages/{who}/source:{source}/folder:{folder}(/iterations:\d+)?"
            r"/manual_time", n)), None) for who in ("ours", "qpdf"))
        if ours and peer:
            line(f"Split into pages ms ({what}, {where})", time_text(ours), "qpdf",
                 time_text(peer), median(peer, "real_time") / median(ours, "real_time"))
for who in ("ours", "ours-process", "qpdf"):
    name = tool_run("Merge", who)
    if name and median(name, "output_mb"):
        print(f"Merge output  {who:12} {median(name, 'output_mb'):7.2f} MB")
ours_size, qpdf_size = (median(tool_run("Merge", w), "output_mb") if tool_run("Merge", w) else None
                        for w in ("ours", "qpdf"))
if ours_size and qpdf_size:
    print(f"Merge output size  ours {ours_size:.2f} MB  qpdf {qpdf_size:.2f} MB  "
          f"ratio {ours_size / qpdf_size:.2f}")

# The document time-stamp of a 400 MB file beside the floor of any stamp:
# reading and hashing the file once (openssl dgst) plus writing a copy (cp),
# the three run in rounds under the same condition; the ratio is the median
# over the rounds of the floor over ours (and over another build's probe,
# "before", when one ran beside).
for condition, what in ((0, "calm"), (1, "cores busy"), (2, "copy on a tmpfs"),
                        (3, "document not in the file cache")):
    name = next((n for n in runs if re.fullmatch(
        rf"BM_DocTimestampLargeFile/condition:{condition}(/iterations:\d+)?/manual_time", n)), None)
    if not name or median(name, "ours_ms") is None:
        continue
    before = ""
    if median(name, "before_ms") is not None:
        before = (f"  before {show(median(name, 'before_ms'), median(name, 'before_spread_ms'))}"
                  f" (ratio {median(name, 'before_ratio'):.2f})")
    print(f"doc time-stamp 400 MB ms, {what}  ours "
          f"{show(median(name, 'ours_ms'), median(name, 'ours_spread_ms'))}  own memory "
          f"{median(name, 'peak_anon_mb') or 0:.0f} MB  dgst+cp "
          f"{show(median(name, 'floor_ms'), median(name, 'floor_spread_ms'))}{before}  ratio "
          f"{median(name, 'ratio'):.2f} +-{median(name, 'ratio_spread'):.2f}"
          + (f"  dgst+cp+sync {median(name, 'flushed_floor_ms'):.0f} ratio "
             f"{median(name, 'flushed_ratio'):.2f} +-{median(name, 'flushed_ratio_spread'):.2f}"
             if median(name, 'flushed_ratio') is not None else ""))

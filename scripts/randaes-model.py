#!/usr/bin/env python3
"""A model of the AES-256 counter-mode generator with two SHA-256 pools.

Runs a table of event scripts through the model and writes, per event, the
result and the state a correct generator is left in. The C++ test replays the
same events on RandAES and compares. Pools are kept as the bytes absorbed and
hashed when finished; AES comes from the `cryptography` package.

Usage: randaes-model.py OUTPUT
"""
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def aes(key, block):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def inc(counter):
    return ((int.from_bytes(counter, "big") + 1) % (1 << 128)).to_bytes(16, "big")


class Model:
    def __init__(self):
        self.seeded = 0
        self.next = [0, 0, 0]
        self.fast = b""
        self.fast_est = [0, 0, 0]
        self.slow = b""
        self.slow_est = [0, 0, 0]
        self.key = bytes(32)
        self.counter = bytes(16)
        self.blocks = 0

    def rekey(self):
        self.counter = aes(self.key, bytes(16))

    def fast_reseed(self):
        self.key = hashlib.sha256(self.fast + self.key).digest()
        self.rekey()
        self.fast = b""
        self.fast_est = [0, 0, 0]
        self.seeded = 1

    def slow_reseed(self):
        fast_digest = hashlib.sha256(self.fast).digest()
        self.key = hashlib.sha256(self.slow + self.key + fast_digest).digest()
        self.rekey()
        self.fast = b""
        self.slow = b""
        self.fast_est = [0, 0, 0]
        self.slow_est = [0, 0, 0]
        self.seeded = 1

    def seed(self, data):
        if len(data) < 32:
            return 2, b""
        self.fast += data
        self.fast_reseed()
        return 0, b""

    def entropy(self, source, data, estimate):
        if source > 2:
            return 2, b""
        if self.next[source] == 0:
            self.fast += data
            self.fast_est[source] += estimate
            if self.fast_est[source] >= 100:
                self.fast_reseed()
            self.next[source] = 1
        else:
            self.slow += data
            self.slow_est[source] = min(160, self.slow_est[source] + estimate)
            if sum(1 for e in self.slow_est if e >= 160) >= 2:
                self.slow_reseed()
            self.next[source] = 0
        return 0, b""

    def generate(self, length):
        if not self.seeded:
            return 537, b""
        out = b""
        while len(out) < length:
            block = aes(self.key, self.counter)
            self.counter = inc(self.counter)
            out += block[: length - len(out)]
            self.blocks += 1
        if self.blocks >= 10:
            self.key = aes(self.key, self.counter) + self.key[16:]
            self.counter = inc(self.counter)
            self.blocks = 0
        return 0, out

    def reseed(self, system_bytes):
        if system_bytes is None:  # the operating system gave nothing
            return 0, b""
        self.fast += system_bytes
        self.fast_reseed()
        return 0, b""

    def state(self):
        nums = [self.seeded, self.blocks] + self.fast_est + self.slow_est + self.next
        return " ".join(str(n) for n in nums) + " " + self.key.hex() + " " + self.counter.hex()


def pattern(n, start):
    return bytes((start + 7 * i) & 0xFF for i in range(n))


# Each script starts from a freshly initialised state. Events:
#   seed N START | entropy SOURCE N START ESTIMATE | generate N |
#   reseed START (32 system bytes) | reseed-fail
SCRIPTS = {
    "unseeded": [
        "generate 16", "seed 31 1", "generate 1", "entropy 3 8 2 50", "reseed-fail",
        "generate 1", "reseed 9", "generate 17", "generate 1",
    ],
    "fast-estimates": [
        "entropy 0 8 1 99", "entropy 1 8 2 99", "generate 1", "entropy 0 8 3 50",
        "entropy 2 8 4 100", "generate 32", "entropy 1 8 5 150", "entropy 0 8 6 1",
        "entropy 0 8 7 30", "entropy 0 8 8 99", "generate 5",
    ],
    "slow-reseed": [
        "seed 32 10", "entropy 0 4 1 0", "entropy 0 4 2 500", "entropy 1 4 3 0",
        "entropy 1 4 4 159", "entropy 2 4 5 0", "entropy 2 4 6 159", "entropy 1 4 7 0",
        "entropy 1 4 8 1", "generate 16", "entropy 0 4 9 0", "entropy 0 4 10 160",
        "entropy 2 4 11 0", "entropy 2 4 12 170", "generate 3",
    ],
    "requests": [
        "seed 64 20", "generate 160", "generate 144", "generate 1", "generate 17",
        "generate 16", "generate 200", "generate 0", "reseed 30", "generate 33",
    ],
}


def run(model, event):
    words = event.split()
    op, args = words[0], [int(w) for w in words[1:]]
    if op == "seed":
        return model.seed(pattern(args[0], args[1]))
    if op == "entropy":
        return model.entropy(args[0], pattern(args[1], args[2]), args[3])
    if op == "generate":
        return model.generate(args[0])
    if op == "reseed":
        return model.reseed(pattern(32, args[0]))
    if op == "reseed-fail":
        return model.reseed(None)
    raise ValueError(event)


def main():
    lines = [
        "# Written by scripts/randaes-model.py. Per event: script | event |",
        "# result output-hex(- for none) seeded blocks fast0-2 slow0-2 next0-2 key counter",
    ]
    for name, events in SCRIPTS.items():
        model = Model()
        for event in events:
            rc, out = run(model, event)
            lines.append(f"{name} | {event} | {rc} {out.hex() or '-'} {model.state()}")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes obfuscated tables into the folder given, each as NAME (obfuscated by
the fixture writer) beside NAME.plain (the text it hides)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import obfuscate  # noqa: E402

CASES = {
    "table.2da": b"2DA V1.0\r\n****\r\n        A        B\r\nROW_0   1        2\r\n",
    # Every byte value, twice over and then some: the key wraps many times.
    "bytes.ids": bytes(255 - i % 256 for i in range(256 * 2 + 5)),
    "one.ids": b"x",
    # One byte past the key's length.
    "sixty-five.2da": b"a" * 64 + b"b",
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, plain in CASES.items():
        with open(os.path.join(out, name + ".plain"), "wb") as f:
            f.write(plain)
        obfuscate.write(os.path.join(out, name), plain)
    return 0


if __name__ == "__main__":
    sys.exit(main())

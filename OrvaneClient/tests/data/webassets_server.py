#!/usr/bin/env python3
"""Writes a file server's lists for the extra-file downloader's tests.

    webassets_server.py ROOT < spec.json

spec: {"version": "v1",
       "order": ["a.txt", "p.pack", ...],          # zip/zipList.txt, in this order
       "packs": {"p.pack": ["x/1.bin", "x/2.bin"]}, # bodies: the entries' files concatenated
       "sizes": {"p.pack": [10, 20]},               # optional: listed sizes that differ
       "nodigest": ["b.txt"],                       # optional: names left out of assetList.txt
       "extra": ["line", ...]}                       # optional: raw lines appended to assetList.txt
The entries' files must exist under ROOT; every other listed name too. Digests come from md5sum.
"""
import json
import os
import subprocess
import sys


def md5sum(path):
    out = subprocess.run(["md5sum", path], check=True, capture_output=True, text=True).stdout
    return out.split()[0]


def main():
    root = sys.argv[1]
    spec = json.load(sys.stdin)
    packs = spec.get("packs", {})
    sizes = spec.get("sizes", {})
    for pack, entries in packs.items():
        with open(os.path.join(root, pack), "wb") as out:
            for entry in entries:
                with open(os.path.join(root, entry), "rb") as f:
                    out.write(f.read())
    lines = []
    for name in spec["order"]:
        if name in packs:
            listed = sizes.get(name) or [os.path.getsize(os.path.join(root, e)) for e in packs[name]]
            lines.append(name + "<" + "|".join(f"{e}*{s}" for e, s in zip(packs[name], listed)))
        else:
            lines.append(name)
    os.makedirs(os.path.join(root, "zip"), exist_ok=True)
    with open(os.path.join(root, "zip", "zipList.txt"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    skip = set(spec.get("nodigest", []))
    digests = [spec["version"]]
    names = ["zip/zipList.txt"] + spec["order"] + [e for entries in packs.values() for e in entries]
    for name in dict.fromkeys(names):
        if name not in skip:
            digests.append(name + "*" + md5sum(os.path.join(root, name)))
    digests += spec.get("extra", [])
    with open(os.path.join(root, "assetList.txt"), "w", newline="\n") as f:
        f.write("\n".join(digests) + "\n")


if __name__ == "__main__":
    main()

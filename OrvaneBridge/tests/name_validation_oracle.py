#!/usr/bin/env python3
"""Prints the expected Name validation of single UTF-16 units, from Python's unicodedata.

A letter is any category L*; upper case is Lu; case mapping is the one-to-one mapping (units
whose full mapping is longer are left out). Row: unit, result where the unit at the insertion
index is a space, result where it is a letter. Output: the C++ rows of NameValidationOracle.inc.
"""
import unicodedata

SAMPLES = "aAzZ\u00e9\u00c9\u00df\u01c5\u01c4\u01c6\u4e2d\u03a9\u03c9\u0416\u0436\u02b0\u017f\u00aa1 -_\u00b5\u0130\u1e9e"


def one(c, f):
    m = f(c)
    return m if len(m) == 1 else None


rows = []
for c in SAMPLES:
    cat = unicodedata.category(c)
    if cat[0] != "L":
        if c in " '":
            continue
        rows.append((c, 0, 0))
        continue
    up, low = one(c, str.upper), one(c, str.lower)
    if up is None or low is None:
        continue  # the full mapping has no one-unit form here
    after_space = ord(up)
    after_letter = ord(low) if cat == "Lu" else ord(c)
    rows.append((c, after_space, after_letter))
# A surrogate is no letter.
rows.append(("\ud83d", 0, 0))
for c, a, b in rows:
    print("{0x%04X, 0x%04X, 0x%04X}," % (ord(c), a, b))

#!/usr/bin/env python3
"""Prints the expected matches of the rich text's tag scanners, computed with Python's re.

The one-unit classes are written out as the scanners document them (\\d as 0-9, \\s as the listed
white space). Spans are given in UTF-16 units. Output: the C++ rows of RichTextOracle.inc.
"""
import re

SPACE = "\t\n\x0b\x0c\r\x85 \xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000"
PATTERNS = [
    ("Quad", re.compile(r"<quad name=(.+?) size=([0-9]*\.?[0-9]+%?) />", re.S)),
    ("Link", re.compile("<a href=([^>\n" + SPACE + "]+)>(.*?)(</a>)", re.S)),
    ("AnyLink", re.compile(r"<a[^>]*>|</a>", re.I)),
    ("ColorOpen", re.compile(r"<color=.+?>")),
    ("ColorClose", re.compile(r"</color>", re.I)),
]
TEXTS = [
    "a<quad name=x size=20 />b",
    "<quad name=big smile size=1.5 /><quad name=y size=50% />",
    "<quad name=<quad name=z size=3 />",
    "<quad name= size=4 /> size=5 />",
    "<quad name=a\nb size=.5 />",
    "<quad name=x size=. /><quad name=x size=7 />",
    "<quad name=\U0001F600 size=12 />\U0001F600",
    "<quad name=\ud800 size=1 /><quad name=x size=99999999999 />",
    "<quad name=x size=1 / >",
    "<a href=item_42>Sword</a> ok",
    "<a href=\"q\">Q</a><a href='r'>R</a>",
    "<A href=x>X</A><a name=y>Y</a>",
    "<a href=x>one<a href=y>two</a>three</a>",
    "<a href=x\ny>z</a><a href=p>line\nbreak</a>",
    "<a href=x\u3000y>z</a><a href=\u00e9\U0001F600>\u4e2d</a>",
    "<a href=x>unclosed <a href=>e</a> <a href= x>f</a>",
    "<a<a href=x>y</a></A>",
    "<color=#ff0000>red</color> <COLOR=blue>b</Color>",
    "<color=>>x</color><color=\n>y</color><color=a\n>",
    "<color=<color=red>>x</CoLoR>",
    "<color=x</color>",
    "",
]


def units(s, i):
    return len(s[:i].encode("utf-16-le", "surrogatepass")) // 2


def cxx(s):
    out = []
    for u in s.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass") if False else s:
        c = ord(u)
        if c > 0xFFFF:
            c -= 0x10000
            out.append("\\x%04x\\x%04x" % (0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)))
        elif c < 0x20 or c > 0x7E or u in "\\\"":
            out.append("\\x%04x" % c)
        else:
            out.append(u)
    # A hex escape swallows following hex digits: split the literal after each one.
    text = ""
    for piece in out:
        if text.endswith(tuple("0123456789abcdef")) and "\\x" in text[-6:] and piece[:1] in "0123456789abcdefABCDEF":
            text += "\" u\""
        text += piece
    return "u\"" + text + "\""


for name, pattern in PATTERNS:
    for t in TEXTS:
        spans = []
        for m in pattern.finditer(t):
            row = [units(t, m.start()), units(t, m.end()) - units(t, m.start())]
            for g in (1, 2):
                if pattern.groups >= g:
                    row += [units(t, m.start(g)), units(t, m.end(g)) - units(t, m.start(g))]
                else:
                    row += [0, 0]
            spans.append("{" + ", ".join(map(str, row)) + "}")
        print("    {Scan::%s, %s, {%s}}," % (name, cxx(t), ", ".join(spans)))

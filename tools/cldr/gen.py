#!/usr/bin/env python3
"""Writes kivo/i18n/cldr_data.cpp from the pinned locale data packages.

The packages (package.json, package-lock.json) are installed with `npm ci`
into tools/cldr/node_modules (scripts/setup does it). Run without arguments
to rewrite the source; `--check` fails when the committed source differs
from what the packages give, so that the two never drift apart.

What is written:
  - the number data of every locale of modern coverage, DEFLATE-compressed
    (raw, zlib level 9): locale tags, the index of each locale's nearest
    ancestor, the distinct values, and each locale's own entries (slot and
    value number) where they differ from its ancestor's;
  - plain tables: parent-locale exceptions, preferred hour letters, week
    data, cardinal and ordinal plural rules with their samples.
"""
import json
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MODULES = os.path.join(HERE, "node_modules")
OUT = os.path.join(ROOT, "kivo", "i18n", "cldr_data.cpp")
VERSION = "48.2.0"

# Slot numbers, as in kivo/i18n/cldr_data.h: eleven values of the default
# numbering system, the same eleven of the Latin one when the default is not
# Latin, then the minimum grouping digits.
SYMBOLS = ["decimal", "group", "minusSign", "plusSign", "percentSign", "exponential",
           "infinity", "nan"]
SYSTEM_SLOTS = 11  # digits, 8 symbols, decimal pattern, percent pattern
SLOT_MIN_GROUPING = 2 * SYSTEM_SLOTS
DAYS = {"sun": 0, "mon": 1, "tue": 2, "wed": 3, "thu": 4, "fri": 5, "sat": 6}
CATEGORIES = ["zero", "one", "two", "few", "many", "other"]


def load(*path):
    with open(os.path.join(MODULES, *path), encoding="utf-8") as f:
        return json.load(f)


def check_versions():
    for pkg in ("cldr-core", "cldr-numbers-full"):
        got = load(pkg, "package.json")["version"]
        if got != VERSION:
            sys.exit(f"gen.py: {pkg} is {got}, want {VERSION} (run npm ci in tools/cldr)")


def tag_of(cldr):
    return "" if cldr in ("und", "root") else cldr


def likely_script(likely, lang):
    full = likely.get(lang)
    if not full:
        return ""
    parts = full.split("-")
    return parts[1] if len(parts) > 1 and len(parts[1]) == 4 else ""


def parent_of(tag, exceptions, likely):
    """The parent function of kivo::i18n::Parent, over this release's data."""
    if tag == "":
        return None
    if tag in exceptions:
        return exceptions[tag]
    parts = tag.split("-")
    if len(parts) == 2 and len(parts[1]) == 4 and parts[1][0].isalpha():
        if parts[1] != likely_script(likely, parts[0]):
            return ""
    if len(parts) == 1:
        return ""
    return "-".join(parts[:-1])


def system_values(nums, system, digits):
    sym = nums.get(f"symbols-numberSystem-{system}", {})
    dec = nums.get(f"decimalFormats-numberSystem-{system}", {}).get("standard")
    pct = nums.get(f"percentFormats-numberSystem-{system}", {}).get("standard")
    vals = [digits.get(system)] + [sym.get(s) for s in SYMBOLS] + [dec, pct]
    return vals


def number_data():
    cover = load("cldr-core", "coverageLevels.json")["effectiveCoverageLevels"]
    locales = sorted(tag_of(k) for k, v in cover.items() if v == "modern")
    exceptions = {k: tag_of(v) for k, v in
                  load("cldr-core", "supplemental", "parentLocales.json")
                  ["supplemental"]["parentLocales"]["parentLocale"].items()}
    likely = load("cldr-core", "supplemental", "likelySubtags.json")["supplemental"]["likelySubtags"]
    systems = load("cldr-core", "supplemental", "numberingSystems.json")["supplemental"]["numberingSystems"]
    digits = {k: v["_digits"] for k, v in systems.items() if "_digits" in v}

    index = {t: i for i, t in enumerate(locales)}
    assert locales[0] == "", "the root locale sorts first"
    parents = []
    for t in locales:
        p = parent_of(t, exceptions, likely)
        while p is not None and p not in index:
            p = parent_of(p, exceptions, likely)
        parents.append(0 if p is None else index[p])

    full = []
    for t in locales:
        name = t or "und"
        nums = load("cldr-numbers-full", "main", name, "numbers.json")["main"][name]["numbers"]
        system = nums["defaultNumberingSystem"]
        slots = [None] * (SLOT_MIN_GROUPING + 1)
        slots[0:SYSTEM_SLOTS] = system_values(nums, system, digits)
        if system != "latn":
            slots[SYSTEM_SLOTS:2 * SYSTEM_SLOTS] = system_values(nums, "latn", digits)
        slots[SLOT_MIN_GROUPING] = nums.get("minimumGroupingDigits")
        full.append(slots)

    # A value a locale lacks is its ancestor's; each locale then keeps only
    # what differs from the ancestor it inherits from.
    resolved = [None] * len(locales)

    def resolve(i):
        if resolved[i] is None:
            base = resolve(parents[i]) if i else [None] * len(full[i])
            resolved[i] = [o if o is not None else b for o, b in zip(full[i], base)]
        return resolved[i]

    for i in range(len(locales)):
        resolve(i)

    values, value_index, entries = [], {}, []
    for i in range(len(locales)):
        base = resolved[parents[i]] if i else [None] * len(resolved[i])
        mine = []
        for slot, (v, b) in enumerate(zip(resolved[i], base)):
            if v is not None and (i == 0 or v != b):
                if v not in value_index:
                    value_index[v] = len(values)
                    values.append(v)
                mine.append((slot, value_index[v]))
        entries.append(mine)

    out = bytearray()
    out += struct.pack("<H", len(locales))
    for t in locales:
        out += t.encode() + b"\0"
    for p in parents:
        out += struct.pack("<H", p)
    out += struct.pack("<H", len(values))
    for v in values:
        out += v.encode() + b"\0"
    for mine in entries:
        out += struct.pack("<H", len(mine))
        for slot, v in mine:
            out += struct.pack("<HH", slot, v)
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    blob = comp.compress(bytes(out)) + comp.flush()
    return locales, exceptions, bytes(out), blob


def c_string(s):
    out = []
    for b in s.encode():
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def plural_table(name, data):
    """Rule sets in first-seen order; each locale names its set."""
    sets, set_index, locs = [], {}, []
    for cldr in sorted(data, key=tag_of):
        rules = data[cldr]
        conds, samples = [], []
        for cat in CATEGORIES:
            text = rules.get(f"pluralRule-count-{cat}")
            if text is None:
                conds.append(None)
                samples.append(None)
                continue
            cond, _, sample = text.partition("@")
            conds.append(cond.strip())
            samples.append(("@" + sample).strip() if sample else "")
        key = tuple(conds)
        if key not in set_index:
            set_index[key] = len(sets)
            sets.append((conds, samples))
        locs.append((tag_of(cldr), set_index[key]))
    lines = [f"const RuleSet k{name}Sets[] = {{"]
    for conds, samples in sets:
        c = ", ".join("nullptr" if x is None else c_string(x) for x in conds)
        s = ", ".join("nullptr" if x is None else c_string(x) for x in samples)
        lines.append(f"    {{{{{c}}},\n     {{{s}}}}},")
    lines.append("};")
    lines.append(f"const size_t k{name}SetCount = {len(sets)};")
    lines.append(f"const RuleLocale k{name}Locales[] = {{")
    for t, i in locs:
        lines.append(f"    {{{c_string(t)}, {i}}},")
    lines.append("};")
    lines.append(f"const size_t k{name}LocaleCount = {len(locs)};")
    return "\n".join(lines)


def generate():
    check_versions()
    locales, exceptions, raw, blob = number_data()
    hours = load("cldr-core", "supplemental", "timeData.json")["supplemental"]["timeData"]
    week = load("cldr-core", "supplemental", "weekData.json")["supplemental"]["weekData"]
    cardinal = load("cldr-core", "supplemental", "plurals.json")["supplemental"]["plurals-type-cardinal"]
    ordinal = load("cldr-core", "supplemental", "ordinals.json")["supplemental"]["plurals-type-ordinal"]

    regions = sorted({k for k in list(week["firstDay"]) + list(week["minDays"]) if "-alt-" not in k})
    regions.remove("001")
    regions.insert(0, "001")

    def week_byte(r):
        first = DAYS[week["firstDay"].get(r, week["firstDay"]["001"])]
        mind = int(week["minDays"].get(r, week["minDays"]["001"]))
        return first | (mind << 4)

    out = ["// Generated by tools/cldr/gen.py from the locale data packages at " + VERSION + ".",
           "// Do not edit: run tools/cldr/gen.py to rewrite it.",
           "// clang-format off",
           '#include "kivo/i18n/cldr_data.h"',
           "",
           "namespace kivo::i18n::cldr {",
           "",
           f"const char kVersion[] = {c_string(VERSION)};",
           f"const size_t kLocaleCount = {len(locales)};",
           f"const size_t kNumberDataSize = {len(raw)};",
           f"const size_t kNumberDataDeflatedSize = {len(blob)};",
           "const unsigned char kNumberDataDeflated[] = {"]
    for i in range(0, len(blob), 20):
        out.append("    " + ",".join(str(b) for b in blob[i:i + 20]) + ",")
    out.append("};")
    out.append("")
    out.append("const StringPair kParents[] = {")
    for k in sorted(exceptions):
        out.append(f"    {{{c_string(k)}, {c_string(exceptions[k])}}},")
    out.append("};")
    out.append(f"const size_t kParentCount = {len(exceptions)};")
    out.append("")
    out.append("const HourEntry kHours[] = {")
    for k in sorted(hours):
        out.append(f"    {{{c_string(k.replace('_', '-'))}, '{hours[k]['_preferred']}'}},")
    out.append("};")
    out.append(f"const size_t kHourCount = {len(hours)};")
    out.append("")
    out.append("const WeekEntry kWeeks[] = {")
    for r in regions:
        out.append(f"    {{{c_string(r)}, {week_byte(r)}}},")
    out.append("};")
    out.append(f"const size_t kWeekCount = {len(regions)};")
    out.append("")
    out.append(plural_table("Cardinal", cardinal))
    out.append("")
    out.append(plural_table("Ordinal", ordinal))
    out.append("")
    out.append("}  // namespace kivo::i18n::cldr")
    return "\n".join(out) + "\n"


def main():
    text = generate()
    if "--check" in sys.argv[1:]:
        try:
            with open(OUT, encoding="utf-8") as f:
                old = f.read()
        except OSError as e:
            sys.exit(f"gen.py: {e}")
        if old != text:
            sys.exit("gen.py: kivo/i18n/cldr_data.cpp is out of date: run tools/cldr/gen.py")
        print("gen.py: kivo/i18n/cldr_data.cpp matches the locale data " + VERSION)
        return
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()

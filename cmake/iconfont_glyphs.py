#!/usr/bin/env python3
"""Writes the icon-name table of the icon font from Font Awesome's metadata.

Usage: iconfont_glyphs.py <icon-families.json> <package.json> <output header>

Every free icon becomes one row (name, code point, styles it exists in); the
icon's alias names get rows of their own so older names keep working. Rows are
sorted by name (byte order) for a binary search at run time.
"""
import json
import sys

STYLE_BITS = {"solid": 1, "regular": 2, "brands": 4}


def main():
    families_path, package_path, out_path = sys.argv[1:4]
    with open(families_path, encoding="utf-8") as f:
        families = json.load(f)
    with open(package_path, encoding="utf-8") as f:
        version = json.load(f).get("version", "")

    rows = {}
    aliases = {}
    for name, entry in families.items():
        styles = 0
        for fs in entry.get("familyStylesByLicense", {}).get("free", []):
            if fs.get("family") == "classic":
                styles |= STYLE_BITS.get(fs.get("style"), 0)
        if not styles:
            continue
        code = int(entry["unicode"], 16)
        rows[name] = (code, styles)
        for alias in entry.get("aliases", {}).get("names", []):
            aliases.setdefault(alias, (code, styles))
    for alias, value in aliases.items():
        rows.setdefault(alias, value)  # a real name wins over an alias

    for name in rows:
        if not all(c.isascii() and (c.isalnum() or c == "-") for c in name):
            sys.exit("unexpected icon name: %r" % name)

    lines = [
        "// Generated from Font Awesome Free %s metadata; do not edit." % version,
        "#pragma once",
        "",
        "#define TILLORA_ICON_FONT_VERSION \"%s\"" % version,
        "",
        "static const IconFontGlyph kIconFontGlyphs[] = {",
    ]
    for name in sorted(rows, key=lambda n: n.encode("ascii")):
        code, styles = rows[name]
        lines.append('    {"%s", 0x%x, %d},' % (name, code, styles))
    lines.append("};")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

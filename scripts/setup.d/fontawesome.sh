#!/usr/bin/env bash
# Fetches the Font Awesome Free 7 package (fonts, metadata, licence) into
# .cache/fontawesome for the build to embed (installs Debian's npm when none is
# there). Quietly does nothing when npm or the registry cannot be had: the
# program then runs without icons.
set -uo pipefail
cd "$(dirname "$0")/../.."

DEST=.cache/fontawesome
MARKER="$DEST/package/metadata/icon-families.json"
if [ -f "$MARKER" ] && [ -f "$DEST/package/webfonts/fa-solid-900.woff2" ]; then
    exit 0
fi
if ! command -v npm >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
    # A fresh Debian machine has no npm: take Debian's own.
    . scripts/lib/apt.sh
    apt_get update -qq || true
    apt_get install -y -qq --no-install-recommends npm || true
fi
if ! command -v npm >/dev/null 2>&1; then
    echo "setup: npm not found, building without the icon font"
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# npm checks the tarball against the registry's integrity hash.
if ! (cd "$tmp" && timeout 180 npm pack --silent @fortawesome/fontawesome-free@7 >pack.out 2>pack.err); then
    echo "setup: could not fetch @fortawesome/fontawesome-free, building without the icon font"
    exit 0
fi
tarball=$(ls "$tmp"/fortawesome-fontawesome-free-7.*.tgz 2>/dev/null | head -n 1)
if [ -z "$tarball" ]; then
    echo "setup: npm gave no Font Awesome package, building without the icon font"
    exit 0
fi
mkdir -p "$tmp/x"
# Only what the build uses: the fonts, the metadata and the licence.
if ! tar -xzf "$tarball" -C "$tmp/x" package/LICENSE.txt package/package.json \
        package/metadata/icon-families.json package/webfonts; then
    echo "setup: Font Awesome package unreadable, building without the icon font"
    exit 0
fi
rm -rf "$DEST"
mkdir -p "$DEST"
mv "$tmp/x/package" "$DEST/package"
echo "setup: Font Awesome $(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$DEST/package/package.json" | head -n 1) ready in $DEST"

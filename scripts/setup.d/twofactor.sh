#!/usr/bin/env bash
# An independent QR decoder for the tests of the stand-in's two-factor images.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v zbarimg >/dev/null 2>&1; then
    . scripts/lib/apt.sh
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends zbar-tools
fi

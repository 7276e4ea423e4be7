#!/usr/bin/env bash
# An independent QR decoder for the tests of the stand-in's two-factor images.
set -euo pipefail
if ! command -v zbarimg >/dev/null 2>&1; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends zbar-tools
fi

#!/usr/bin/env bash
# tovrel-get --download beside curl -o of the same address (1 MiB and 1 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 bench/download_bench.py "${TOVREL_BIN_DIR:-build/bin}/tovrel-get" "${1:-3}"

#!/usr/bin/env bash
# The window's memory and first paint beside a minimal window, on a display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/shell/with-xvfb python3 bench/window_memory.py "${TOVREL_BIN_DIR:-build/bin}" "${1:-5}"

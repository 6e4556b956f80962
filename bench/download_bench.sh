#!/usr/bin/env bash
# tovrel-get --download beside curl -o of the same address (1 MiB and 1 GiB),
# then over several connections beside aria2c against a paced server. aria2c
# is for this benchmark only: installed here when missing, never a dependency
# of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v aria2c >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y aria2 >/dev/null
fi
exec python3 bench/download_bench.py "${TOVREL_BIN_DIR:-build/bin}/tovrel-get" "${1:-3}"

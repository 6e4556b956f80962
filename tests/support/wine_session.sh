#!/usr/bin/env bash
# The Wine session of a Windows test run: start makes the run's own prefix
# (DIR/prefix), starts its wineserver and Wine's background processes before
# any test (so that no test waits on them), and starts the scripted server's
# session service on the Linux side (scripted_server.py --sessions DIR); stop
# ends both, in this prefix only.
# Usage: wine_session.sh start|stop DIR
set -euo pipefail
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$dir/prefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

stop() {
  if [ -f "$dir/scripted-server.pid" ]; then
    kill "$(cat "$dir/scripted-server.pid")" 2>/dev/null || true
    rm -f "$dir/scripted-server.pid" "$dir/scripted-server.port"
  fi
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
}

case $action in
  start)
    stop
    mkdir -p "$WINEPREFIX"
    # The outputs go to files: a background process holding ctest's pipes
    # would keep ctest waiting.
    wineserver -p </dev/null >"$dir/wineserver.log" 2>&1
    wine wineboot </dev/null >"$dir/wineboot.log" 2>&1
    setsid python3 "$here/scripted_server.py" --sessions "$dir" \
      </dev/null >"$dir/scripted-server.log" 2>&1 &
    echo $! >"$dir/scripted-server.pid"
    for _ in $(seq 100); do
      [ -s "$dir/scripted-server.port" ] && exit 0
      sleep 0.1
    done
    echo "wine_session: the scripted server did not start" >&2
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: wine_session.sh start|stop DIR" >&2
    exit 2
    ;;
esac

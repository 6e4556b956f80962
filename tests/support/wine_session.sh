#!/usr/bin/env bash
# The Wine session of a Windows test run: start makes the run's own prefix
# (DIR/prefix), starts its wineserver and Wine's background processes before
# any test (so that no test waits on them), and starts the scripted server's
# session service on the Linux side (scripted_server.py --sessions DIR); stop
# ends both, in this prefix only. nothing-on-disk fails when the programs left
# anything in WinINet's cookie or cache folders of the prefix.
# Usage: wine_session.sh start|stop|nothing-on-disk DIR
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
    # What an earlier run's programs left is not this run's.
    find "$WINEPREFIX/drive_c/users" -type d \( -iname INetCache -o -iname INetCookies \) \
      -exec find {} -mindepth 1 -delete \; 2>/dev/null || true
    # The outputs go to files: a background process holding ctest's pipes
    # would keep ctest waiting. The wineserver stays until stop, or for 10
    # minutes after the last program when stop never comes.
    wineserver -p600 </dev/null >"$dir/wineserver.log" 2>&1
    wine wineboot </dev/null >"$dir/wineboot.log" 2>&1
    python3 "$here/scripted_server.py" --sessions "$dir" \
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
  nothing-on-disk)
    left=$(find "$WINEPREFIX/drive_c/users" -type d \
      \( -iname INetCache -o -iname INetCookies -o -iname Cookies \
      -o -iname 'Temporary Internet Files' \) -exec find {} -type f \; 2>/dev/null)
    if [ -n "$left" ]; then
      echo "wine_session: files left in WinINet's folders:" >&2
      echo "$left" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: wine_session.sh start|stop|nothing-on-disk DIR" >&2
    exit 2
    ;;
esac

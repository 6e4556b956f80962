#!/usr/bin/env bash
# The window program starts without libcurl, which is loaded on the first
# request: loading it and its libraries at start delays the window's first
# paint by about a third (bench/window_startup.sh). Nor does it link a
# browser engine, or the Qt Quick and OpenGL libraries one brings: the pane
# shows an image with Qt Widgets. Usage: start_libraries_test.sh PROGRAM
set -euo pipefail
program=$1
needed=$(readelf --dynamic --wide "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then echo "no NEEDED entries read from $program" >&2; exit 1; fi
status=0
for library in $needed; do
  case $library in
    libcurl*|libQt6WebEngine*|libQt6Quick*|libQt6Qml*|libQt6OpenGL*)
      echo "$program needs $library at start" >&2; status=1 ;;
  esac
done
exit $status

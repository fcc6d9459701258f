#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and runs
# the tests under Wine, in a Wine prefix of its own that is removed at the
# end.
set -euo pipefail
cd "$(dirname "$0")/.."

wine_home=$(mktemp -d)
export WINEPREFIX="$wine_home/prefix"
mkdir "$WINEPREFIX"
export WINEDEBUG=-all
# Wine turns the host's file names into Windows ones through the locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A crashing program ends at once instead of waiting in the debugger.
export WINEDLLOVERRIDES=winedbg.exe=d

stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$wine_home"
}
trap stop_wine EXIT

# One persistent server and a prefix set up before the first test; else
# every test would wait seconds for Wine to start, or hang.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

cmake --workflow --preset windows

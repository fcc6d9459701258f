#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and runs
# the tests under Wine, in Wine prefixes of their own that are removed at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."

wine_home=$(mktemp -d)
# The unprivileged user below keeps its prefix in here too.
chmod 755 "$wine_home"
export WINEDEBUG=-all
# Wine turns the host's file names into Windows ones through the locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A crashing program ends at once instead of waiting in the debugger.
export WINEDLLOVERRIDES=winedbg.exe=d

as_unprivileged() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$wine_home/unprivileged" "$@"
}

stop_wine() {
  WINEPREFIX="$wine_home/prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
  if [[ -d "$wine_home/unprivileged" ]]; then
    as_unprivileged env WINEPREFIX="$wine_home/unprivileged/prefix" \
      wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  rm -rf "$wine_home"
}
trap stop_wine EXIT

# One persistent server and a prefix set up before the first program runs;
# else every test would wait seconds for Wine to start, or hang.
start_wine_script='mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1'

export WINEPREFIX="$wine_home/prefix"
bash -c "$start_wine_script"
cmake --workflow --preset windows

# Wine run by root may write to read-only files, so the tests that need
# them to stay unwritten run again as an unprivileged user, with a prefix
# of that user's own; there they must not be skipped.
# That user may not reach the build folder, so the test and the tool run
# from copies in the temporary folder.
if [[ $(id -u) == 0 ]]; then
  unprivileged="$wine_home/unprivileged"
  mkdir -p "$unprivileged/bin"
  cp build/windows/tests/end_to_end_tests.exe build/windows/weapon-file-tool.exe "$unprivileged/bin/"
  chown -R nobody:nogroup "$unprivileged"
  echo "Running the read-only cases as user nobody"
  status=0
  output=$(cd "$unprivileged" && as_unprivileged env WINEPREFIX="$unprivileged/prefix" \
    WEAPON_TOOL="Z:$unprivileged/bin/weapon-file-tool.exe" bash -c "$start_wine_script"'
    wine bin/end_to_end_tests.exe --gtest_filter="*ReadOnly*" </dev/null') \
    || status=$?
  echo "$output"
  if ((status != 0)) || grep -q "SKIPPED" <<<"$output"; then
    echo "The read-only cases failed, or were skipped, for an unprivileged user" >&2
    exit 1
  fi
fi

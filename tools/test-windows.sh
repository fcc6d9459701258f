#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and runs
# the tests under Wine, in Wine prefixes of their own that are removed at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/wine.sh

as_unprivileged() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$wine_home/unprivileged" "$@"
}

stop_all_wine() {
  if [[ -d "$wine_home/unprivileged" ]]; then
    as_unprivileged env WINEPREFIX="$wine_home/unprivileged/prefix" \
      wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  stop_wine
}
trap stop_all_wine EXIT

start_wine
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

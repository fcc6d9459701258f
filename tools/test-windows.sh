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

# Nothing on disk tells a file on the storage device from one still in a
# cache, so Wine's trace of the calls into its libraries shows instead that
# each target is written to a new file made hidden (CreateFileW, CREATE_NEW,
# FILE_ATTRIBUTE_HIDDEN: Wine shows every name that begins with a dot as
# hidden anyway), committed to disk (_commit), renamed into its place
# (SetFileInformationByHandle, FileRenameInfo) and the rename made durable
# (FlushFileBuffers on the renamed file's own handle, not the one inside
# _commit) before its source is marked for deletion through its handle
# (FileDispositionInfo), for every file of a run, and that no file is
# deleted by name (DeleteFileW).
committed_before_deleted() {
  local tool="$PWD/build/windows/weapon-file-tool.exe" folder calls
  folder=$(mktemp -d "$wine_home/durability.XXXXXX")
  printf 'Rifle\\ammo\\12' >"$folder/rifle"
  printf 'Pistol\r\nammo = 6' >"$folder/pistol.txt"
  calls=$(cd "$folder" && WINEDEBUG=+relay wine "$tool" rifle pistol.txt 2>&1 >/dev/null </dev/null |
    awk 'function handle_of(line) { match(line, /\([0-9a-f]+/); return substr(line, RSTART + 1, RLENGTH - 1) }
      /:Call KERNEL32\.CreateFileW\(/ { split($0, argument, ",")
        if (substr(argument[5], length(argument[5]) - 7) == "00000001") {
          print (substr(argument[6], length(argument[6]) - 7) == "00000002") ? "created hidden" : "created"
        } }
      /:Call msvcrt\._commit\(/ { committing = 1 }
      /:Ret  msvcrt\._commit\(\) retval=0+ / { print "committed" }
      /:Ret  msvcrt\._commit\(/ { committing = 0 }
      /:Call KERNEL32\.SetFileInformationByHandle\([0-9a-f]+,00000003,/ { step = "renamed"; renamed = handle_of($0) }
      /:Call KERNEL32\.SetFileInformationByHandle\([0-9a-f]+,00000004,/ { step = "deleted" }
      /:Ret  KERNEL32\.SetFileInformationByHandle\(\) retval=0*1 / { if (step != "") print step; step = "" }
      /:Call KERNEL32\.FlushFileBuffers\(/ { flushing = handle_of($0) }
      /:Ret  KERNEL32\.FlushFileBuffers\(\) retval=0*1 / { if (!committing && flushing == renamed) print "flushed" }
      /:Call KERNEL32\.DeleteFileW\(/ { print "deleted by name" }')
  echo "$calls"
  [[ $calls == $'created hidden\ncommitted\nrenamed\nflushed\ndeleted\ncreated hidden\ncommitted\nrenamed\nflushed\ndeleted' ]]
}
echo "Checking that each target is committed to disk and its rename made durable before its source is deleted"
if ! committed_before_deleted; then
  echo "A target or its rename was not made durable before its source was deleted" >&2
  exit 1
fi

# A console window under Wine needs a display, which the tests above do not
# have, so the tests of the console window run here, under a virtual
# display, where they must not be skipped.
fails_or_skips() {
  local status=0 output
  output=$("$@" </dev/null 2>&1) || status=$?
  echo "$output"
  ((status != 0)) || grep -q "SKIPPED" <<<"$output"
}
# A console window needs Wine's desktop, which takes the display it started
# with; started without one, as for the tests above, it makes no window, so
# Wine starts again under the virtual display.
console_cases_under_virtual_display() {
  xvfb-run -a bash -c 'wineserver -k; wineserver -w; '"$start_wine_script"'
    wine build/windows/tests/console_window_tests.exe'
}
echo "Running the console window cases under a virtual display"
if fails_or_skips console_cases_under_virtual_display; then
  echo "The console window cases failed, or were skipped, under a virtual display" >&2
  exit 1
fi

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
  read_only_cases_as_nobody() {
    cd "$unprivileged" && as_unprivileged env WINEPREFIX="$unprivileged/prefix" \
      WEAPON_TOOL="Z:$unprivileged/bin/weapon-file-tool.exe" bash -c "$start_wine_script"'
      wine bin/end_to_end_tests.exe --gtest_filter="*ReadOnly*"'
  }
  echo "Running the read-only cases as user nobody"
  if fails_or_skips read_only_cases_as_nobody; then
    echo "The read-only cases failed, or were skipped, for an unprivileged user" >&2
    exit 1
  fi
fi

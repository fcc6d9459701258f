# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine.  It gives
# Wine a prefix of its own in a temporary folder and starts Wine's server
# once, up front; else every program would wait seconds for Wine to start,
# or hang.  stop_wine ends the server and removes the folder.

wine_home=$(mktemp -d)
# An unprivileged user may keep a prefix in here too.
chmod 755 "$wine_home"
export WINEDEBUG=-all
# Wine turns the host's file names into Windows ones through the locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A crashing program ends at once instead of waiting in the debugger.
export WINEDLLOVERRIDES=winedbg.exe=d
export WINEPREFIX="$wine_home/prefix"

# Kept as a script, not only as a function, so that other commands can run
# it too (under Xvfb, as another user); the shell that runs it expands the
# variable.
# shellcheck disable=SC2016
start_wine_script='mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1'

start_wine() {
  bash -c "$start_wine_script"
}

stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$wine_home"
}

# shellcheck shell=bash
# Sourced by the scripts that run a list of checks: check WHAT COMMAND...
# runs the command, says PASS or FAIL with what it checks, and counts both
# in passed and failed, so that the script goes on to the next check and
# ends with the count.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}

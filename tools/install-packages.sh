#!/usr/bin/env bash
# Installs the Debian packages that are missing for building the tool
# ("build"), for building it and running every test ("test"), or for
# running the benchmark ("bench").  Run as root, or as a user who may use
# sudo.
set -euo pipefail

build=(cmake ninja-build g++)
# GoogleTest and Google Benchmark, whose programs the dev build builds too;
# clang with its run-time libraries for the sanitizer build and the fuzzer,
# llvm for their readable stack traces; MinGW-w64 and Wine for the Windows
# program, and Xvfb for its console window; dpkg-dev, zip, file, lintian,
# devscripts (hardening-check), mandoc and groff for the release packages and
# their checks; strace to see each target synced to disk before its source
# goes; clang-format, clang-tidy and shellcheck for tools/lint.sh.
test=("${build[@]}" libgtest-dev libbenchmark-dev clang libclang-rt-14-dev llvm
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth dpkg-dev zip file lintian devscripts mandoc groff-base
  strace clang-format clang-tidy shellcheck)
# The dev build, hyperfine and GNU time for the timings, jq to read them.
bench=("${build[@]}" libgtest-dev libbenchmark-dev hyperfine time jq)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0

as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null

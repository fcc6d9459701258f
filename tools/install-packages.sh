#!/usr/bin/env bash
# Installs the Debian packages that are missing for building the tool
# ("build") or for building it and running every test ("test").  Run as
# root, or as a user who may use sudo.
set -euo pipefail

build=(cmake ninja-build g++)
# GoogleTest; clang with its run-time libraries for the sanitizer build and
# the fuzzer, llvm for their readable stack traces; MinGW-w64 and Wine for
# the Windows program, and Xvfb for its console window; dpkg-dev, file,
# lintian, mandoc and groff for the release packages and their checks;
# strace to see each target synced to disk before its source goes;
# clang-format, clang-tidy and shellcheck for tools/lint.sh.
test=("${build[@]}" libgtest-dev clang libclang-rt-14-dev llvm
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth dpkg-dev file lintian mandoc groff-base
  strace clang-format clang-tidy shellcheck)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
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

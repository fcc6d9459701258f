#!/usr/bin/env bash
# Installs the Debian packages that are missing for building the tool
# ("build"), for building it and running every test ("test"), or for
# running the benchmark ("bench"); for the tests also the page's test
# driver, puppeteer-core, from npm into web/node_modules, as web's lock file
# pins it, and the SARIF Multitool into tests/sarif/node_modules.  Run as root, or as a user who may use sudo.
set -euo pipefail

# nlohmann-json (headers alone) for the checker's language server.
build=(cmake ninja-build g++ nlohmann-json3-dev)
# GoogleTest and Google Benchmark, whose programs the dev build builds too;
# clang with its run-time libraries for the sanitizer build and the fuzzer,
# llvm for their readable stack traces; MinGW-w64 and Wine for the Windows
# program, and Xvfb for its console window; the arm64 cross compiler, with
# its static libraries, and QEMU's user mode emulation for the arm64 program
# and its packages; dpkg-dev, zip, file, lintian,
# devscripts (hardening-check), mandoc and groff for the release packages and
# their checks; strace to see each target synced to disk before its source
# goes and to plant faults at system calls; acl's getfacl and setfacl to
# give an older target an ACL; diff and patch to hold the checker's --diff
# to theirs; clang-format, clang-tidy and shellcheck for
# tools/lint.sh; Neovim, whose language client tests the checker's server;
# the C and C++ libraries for WebAssembly (WASI) and node to build and test the web
# module, and Chromium for the page's tests; Git and the pre-commit
# framework for the tests of the Git hooks.
test=("${build[@]}" libgtest-dev libbenchmark-dev clang libclang-rt-14-dev llvm
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth g++-aarch64-linux-gnu qemu-user-static
  dpkg-dev zip file lintian devscripts mandoc groff-base
  strace acl diffutils patch clang-format clang-tidy shellcheck neovim
  wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 nodejs
  chromium git pre-commit)
# A node from elsewhere (NodeSource) brings its own npm, which Debian's
# would conflict with.
command -v npm >/dev/null || test+=(npm)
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

if ((${#missing[@]} > 0)); then
  as_root=()
  [[ $(id -u) == 0 ]] || as_root=(sudo)
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
fi

# puppeteer-core drives Debian's Chromium and downloads no browser of its
# own; none of the packages needs an install script.  Microsoft's SARIF
# Multitool, which validates the checker's SARIF log, goes into tests/sarif;
# its one install script would only make its program executable.
if [[ $1 == test ]]; then
  npm ci --prefix "$(dirname "$0")/../web" --ignore-scripts --no-audit --no-fund </dev/null
  sarif=$(dirname "$0")/../tests/sarif
  npm ci --prefix "$sarif" --ignore-scripts --no-audit --no-fund </dev/null
  multitool=$sarif/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
  if [[ -f $multitool ]]; then
    chmod u+x "$multitool"
  fi
fi

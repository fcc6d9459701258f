#!/usr/bin/env bash
# Checks every tracked C++ source and header against .clang-format and
# .clang-tidy, and every shell script with shellcheck; fails on any finding.
# The C++ checks need compile commands, so it configures the dev and the
# windows presets (configuring only, nothing is built).  The Windows-only
# sources are checked as Windows code, with MinGW-w64's headers.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=()

mapfile -t cxx_files < <(git ls-files '*.cc' '*.h')
echo "clang-format: ${#cxx_files[@]} files"
clang-format --dry-run --Werror "${cxx_files[@]}" || failed+=(clang-format)

# Every tracked file that starts with a shell's #! line, and the sourced
# ones, which name their shell in a directive.
scripts=()
while IFS= read -r file; do
  IFS= read -r first_line <"$file" || true
  if [[ $file == *.sh || $first_line =~ ^#!.*/(env\ )?(ba|da)?sh ]]; then
    scripts+=("$file")
  fi
done < <(git ls-files)
echo "shellcheck: ${scripts[*]}"
shellcheck "${scripts[@]}" || failed+=(shellcheck)

cmake --preset dev >/dev/null
cmake --preset windows >/dev/null
# The files each build compiles; a source in neither (the fuzzer, which only
# the sanitize build makes) is checked natively, with the flags of its
# neighbours.
files_in() {
  sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "build/$1/compile_commands.json" \
    | sed "s|^$PWD/||" | sort -u
}
mapfile -t windows_only < <(comm -12 <(git ls-files '*.cc' | sort) \
  <(comm -13 <(files_in dev) <(files_in windows)))
mapfile -t native < <(git ls-files '*.cc' | grep -vxF -f <(printf '%s\n' "${windows_only[@]}"))

# clang's MinGW target finds the C headers; the C++ ones are those of the
# cross compiler, whose own intrinsics headers clang replaces with its own.
mingw_compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' build/windows/compile_commands.json \
  | head -n 1)
windows_args=(--extra-arg=--target=x86_64-w64-mingw32)
while IFS= read -r dir; do
  dir=$(realpath -m "$dir")
  if [[ $dir == */c++* || $dir != /usr/lib/gcc/* ]]; then
    windows_args+=("--extra-arg=-isystem$dir")
  fi
done < <("$mingw_compiler" -E -x c++ -v - </dev/null 2>&1 \
  | sed -n '/^#include <...> search starts here:/,/^End of search list./s/^ //p')
((${#windows_args[@]} > 1)) || { echo "lint: no headers found for $mingw_compiler"; exit 1; }

# Both cores, one file per run, so that a slow test file does not hold up
# the rest.
echo "clang-tidy: ${#native[@]} files natively, ${#windows_only[@]} as Windows code"
# clang-tidy counts on standard error the warnings it leaves out (those of
# other headers, and checks not enabled); only its findings are of interest.
tidy() {
  xargs -P2 -n1 clang-tidy --quiet "$@" 2>&1 | sed '/^[0-9]* warnings\? generated\.$/d'
}
printf '%s\n' "${native[@]}" | tidy -p build/dev || failed+=(clang-tidy)
printf '%s\n' "${windows_only[@]}" | tidy -p build/windows "${windows_args[@]}" \
  || failed+=("clang-tidy (Windows)")

if ((${#failed[@]} > 0)); then
  echo "lint: findings from ${failed[*]}"
  exit 1
fi
echo "lint: clean"

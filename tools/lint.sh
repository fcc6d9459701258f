#!/usr/bin/env bash
# Checks every tracked C++ source and header against .clang-format and
# .clang-tidy, and every shell script with shellcheck; fails on any finding.
# The C++ checks need compile commands, so it configures the dev and the
# windows presets (configuring only, nothing is built), while the quick
# checks run.  Each source is checked once: the Windows-only ones as Windows
# code, with MinGW-w64's headers, the rest natively, all in one pool that
# keeps every core busy.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dev >/dev/null &
configuring_dev=$!
cmake --preset windows >/dev/null &
configuring_windows=$!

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

wait "$configuring_dev"
wait "$configuring_windows"
# The files each build compiles; a source in neither (the fuzz targets,
# which only the sanitize build makes) is checked natively, with the flags
# of its neighbours.
files_in() {
  sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "build/$1/compile_commands.json" \
    | sed "s|^$PWD/||" | sort -u
}
mapfile -t windows_only < <(comm -12 <(git ls-files '*.cc' | sort) \
  <(comm -13 <(files_in dev) <(files_in windows)))
mapfile -t native < <(git ls-files '*.cc' | grep -vxF -f <(printf '%s\n' "${windows_only[@]}"))

# clang-tidy checks a file once for every time the database lists it, and
# some sources are compiled twice (the tool's main.cc and file layer, once
# more for the build with planted faults): lint checks each with its first
# compile command only.
lint_dir=build/lint
once_each() {
  mkdir -p "$lint_dir/$1"
  awk '
    $0 == "{" { entry = $0; next }
    /^ *"file": / { file = $0; sub(/,$/, "", file) }
    /^}/ {
      if (!(file in seen)) {
        seen[file]
        printf "%s%s\n}", (count++ ? ",\n" : "[\n"), entry
      }
      next
    }
    /^ / { entry = entry "\n" $0 }
    END { print count ? "\n]" : "[]" }
  ' "build/$1/compile_commands.json" >"$lint_dir/$1/compile_commands.json"
}
once_each dev
once_each windows

# clang's MinGW target finds the C headers; the C++ ones are those of the
# cross compiler, whose own intrinsics headers clang replaces with its own.
# They go to a response file, which each check of a Windows file names.
mingw_compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' build/windows/compile_commands.json \
  | head -n 1)
windows_arguments=$lint_dir/windows-arguments
echo "--extra-arg=--target=x86_64-w64-mingw32" >"$windows_arguments"
while IFS= read -r dir; do
  dir=$(realpath -m "$dir")
  if [[ $dir == */c++* || $dir != /usr/lib/gcc/* ]]; then
    echo "--extra-arg=-isystem$dir" >>"$windows_arguments"
  fi
done < <("$mingw_compiler" -E -x c++ -v - </dev/null 2>&1 \
  | sed -n '/^#include <...> search starts here:/,/^End of search list./s/^ //p')
(($(wc -l <"$windows_arguments") > 1)) || { echo "lint: no headers found for $mingw_compiler"; exit 1; }

# One file per run, on every core, the largest first, so that no core is
# left waiting on a large test file started last.  The project's headers
# are checked through the sources that include them.  clang-tidy counts on
# standard error the warnings it leaves out (those of other headers, and
# checks not enabled); only its findings are of interest.
echo "clang-tidy: ${#native[@]} files natively, ${#windows_only[@]} as Windows code"
{
  for file in "${native[@]}"; do
    echo "$(stat -c %s "$file") -p $lint_dir/dev $file"
  done
  for file in "${windows_only[@]}"; do
    echo "$(stat -c %s "$file") -p $lint_dir/windows @$windows_arguments $file"
  done
} | sort -rn | cut -d ' ' -f 2- \
  | xargs -P "$(nproc)" -L 1 clang-tidy --quiet 2>&1 \
  | sed '/^[0-9]* warnings\? generated\.$/d' || failed+=(clang-tidy)

if ((${#failed[@]} > 0)); then
  echo "lint: findings from ${failed[*]}"
  exit 1
fi
echo "lint: clean"

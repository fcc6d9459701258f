#!/usr/bin/env bash
# Runs the whole benchmark and prints its figures as Markdown tables, as
# bench/README.md shows them: the conversion core in memory (Google
# Benchmark), then the tool beside dd, cp and a copy loop on the same files
# (hyperfine), with the tool's peak resident size from GNU time, and last
# the WebAssembly module in node beside the tool (CPU time).  It builds what
# it runs with the dev preset, and the module with the web preset.  The inputs go to a scratch folder under
# build/dev/, removed at the end; the exports of both tools stay in
# build/dev/bench-results/.
set -euo pipefail

usage() {
  echo "usage: bench/run.sh [--tool PATH] [--runs N] [--line-mb N] [--files N] [--web-mb N]" >&2
  exit 2
}

fail() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

tool=
runs=5
line_mb=200
file_count=10000
web_mb=100
while (($# > 0)); do
  (($# >= 2)) || usage
  case $1 in
    --tool) tool=$(realpath -e "$2") ;;
    --runs) runs=$2 ;;
    --line-mb) line_mb=$2 ;;
    --files) file_count=$2 ;;
    --web-mb) web_mb=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$runs $line_mb $file_count $web_mb" =~ ^([1-9][0-9]*\ ){3}[1-9][0-9]*$ ]] || usage

cd "$(dirname "$0")/.."
tools/install-packages.sh bench
cmake --preset dev >/dev/null
cmake --build --preset dev -j2 --target weapon-file-tool weapon-bench-inputs weapon-copy-loop \
  weapon-convert-benchmark >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web --target weapon_web >/dev/null
web_module=$PWD/build/web/weapon_web.wasm
web_convert=$PWD/bench/web_convert.mjs
tool=${tool:-$PWD/build/dev/weapon-file-tool}
programs=$PWD/build/dev/bench
results=$PWD/build/dev/bench-results
rm -rf "$results"
mkdir -p "$results"
scratch=$(mktemp -d "$PWD/build/dev/bench-scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

"$programs/weapon-convert-benchmark" --benchmark_out="$results/in-memory.json" \
  --benchmark_out_format=json

# How the tables write times and sizes, for awk.
formats='
  function duration(s) { return s < 1 ? sprintf("%.1f ms", s * 1000) : sprintf("%.2f s", s) }
  function size(b) { return b < 1e6 ? sprintf("%.1f kB", b / 1e3) : sprintf("%.1f MB", b / 1e6) }'

# Google Benchmark's results come in pairs: an input converted, then copied.
in_memory_table() {
  echo "| input | size | converted | copied | time ratio |"
  echo "|---|---|---|---|---|"
  jq -r '.benchmarks[] | [.name, .cpu_time, .bytes_per_second, .label] | @tsv' \
    "$results/in-memory.json" | awk -F '\t' "$formats"'
      NR % 2 == 1 { sub(/, converted$/, "", $1); input = $1; time = $2; speed = $3; next }
      { printf "| %s | %s | %.0f MB/s | %.0f MB/s | %.2f |\n", input, size($4 + 0), speed / 1e6,
          $3 / 1e6, time / $2 }'
}

mkdir inputs run many
"$programs/weapon-bench-inputs" inputs "$line_mb" "$file_count"
quoted_tool=$(printf %q "$tool")
quoted_copy_loop=$(printf %q "$programs/weapon-copy-loop")

# Times the tool beside the yardsticks that move the same bytes, in one run
# of hyperfine: `compare CASE LABEL BYTES RUNS CHECK GONE RESTORE CLEAR TOOL
# NAME COMMAND...`.  Before each run the sources come back (RESTORE) and the
# targets of the tool (CLEAR) and of the yardsticks (the file copy, or the
# files *.copy) go.  The first run of the tool, which GNU time measures, and
# its last must leave exactly the expected bytes (CHECK) and no source
# (GONE); the tool runs after its yardsticks, so that the runs between are
# checked for their bytes too.  A broken tool cannot post good figures.
# The commands run without a shell, whose start would weigh on the short
# ones, unless `shell` names one.
compare() {
  local case=$1 label=$2 bytes=$3 count=$4 check=$5 gone=$6 restore=$7 clear=$8 command=$9
  shift 9
  local prepare=$results/$case-prepare
  echo "rm -f copy ./*.copy && $restore" >"$prepare-yardstick.sh"
  echo "$check && rm -f copy ./*.copy && $clear && $restore" >"$prepare-tool.sh"
  local -a yardsticks=()
  while (($# > 0)); do
    yardsticks+=(--prepare "sh $(printf %q "$prepare-yardstick.sh")" -n "$1" "$2")
    shift 2
  done
  eval "$clear && $restore"
  eval "/usr/bin/time -f %M -o \"\$results/\$case.rss\" $command" </dev/null >/dev/null
  eval "$check && $gone" || fail "the tool's first run on the $label input went wrong"
  hyperfine --shell="${shell:-none}" --style basic --runs "$count" --warmup 1 \
    --export-json "$results/$case.json" --export-markdown "$results/$case.md" "${yardsticks[@]}" \
    --prepare "sh $(printf %q "$prepare-tool.sh")" -n tool "$command"
  eval "$check && $gone" || fail "the tool's last run on the $label input went wrong"
  jq -r '.results[] | [.command, .median, .user + .system] | @tsv' "$results/$case.json" |
    awk -F '\t' -v label="$label" -v bytes="$bytes" -v rss="$(cat "$results/$case.rss")" "$formats"'
      { name[NR] = $1; wall[NR] = $2; cpu[NR] = $3 }
      END {
        for (i = 1; i < NR; ++i) {
          if (i == 1) {
            printf "| %s | %s | %s | %s | %.1f | %.1f MiB ", label, size(bytes),
              duration(wall[NR]), duration(cpu[NR]), bytes / 1e6 / wall[NR], rss / 1024
          } else {
            printf "| | | | | | "
          }
          printf "| %s | %s | %s | %.2f | %.2f |\n", name[i], duration(wall[i]),
            duration(cpu[i]), wall[NR] / wall[i], cpu[NR] / cpu[i]
        }
      }' >>"$results/rows.md"
}

# A large file: dd copies it without and with a flush to disk.  A program
# that has freed much memory leaves the kernel work that the next one to
# take much memory pays for; an untimed copy before each run takes it on,
# so that no timed run pays for the one before it.  sync leaves no dirty
# pages of one run to the next.
large_file() {
  local case=$1 label=$2 input=$3 source=$4 target=$5 expected=$6
  local dd="dd if=$source of=copy bs=1M"
  compare "$case" "$label" "$(stat -c %s "$input")" "$runs" \
    "cmp -s $target $expected" "test ! -e $source" \
    "ln -f $input $source && $dd status=none && rm copy && sync" "rm -f $target" \
    "$quoted_tool $source" "dd bs=1M" "$dd" "dd bs=1M conv=fsync" "$dd conv=fsync"
}

large_file one-line-raw "one-line raw -> text" inputs/one_line run/weapon run/weapon.txt \
  inputs/one_line.txt
large_file one-line-text "text -> raw" inputs/one_line.txt run/weapon.txt run/weapon \
  inputs/one_line

# All the small files in one run of the tool, in their folder so that the
# names stay short, beside the copy loop over the same files.  A shell
# expands their names: hyperfine would take them as one argument too long.
small_bytes=$(cat inputs/small/* | wc -c)
(cd many && shell='sh' compare many-files "$file_count raw files, one run" "$small_bytes" "$runs" \
  "diff -r -x '*.copy' ../inputs/small-text ." "! compgen -G 'weapon_?????'" \
  "ln -f ../inputs/small/* . && sync" "rm -f -- *.txt" "$quoted_tool weapon_?????" \
  "read, write, fsync, delete loop" "$quoted_copy_loop weapon_?????")

# One typical file, where starting the process weighs most; it is cheap, so
# it gets five times the runs.
compare one-file "one raw file" "$(stat -c %s inputs/small/weapon_00000)" $((runs * 5)) \
  "cmp -s run/weapon_00000.txt inputs/small-text/weapon_00000.txt" "test ! -e run/weapon_00000" \
  "ln -f inputs/small/weapon_00000 run/weapon_00000 && sync" "rm -f run/weapon_00000.txt" \
  "$quoted_tool run/weapon_00000" "cp" "cp run/weapon_00000 copy"

# The module converts in node what the tool converts on disk, both ways: the
# median CPU time (user + system) of the tool's whole run, from GNU time,
# beside that of the module's conversion alone and of the whole of what a
# page does, the file copied into the module's memory and the result
# copied out, checked against the tool's bytes.
# `web_compare LABEL DIRECTION SOURCE EXPECTED`.
median() { sort -g | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'; }
web_compare() {
  local label=$1 direction=$2 source=$3 expected=$4
  local name=${source##*/}
  local -a tool_cpu=()
  for ((run = 0; run < runs; ++run)); do
    ln -f "$source" "run/$name"
    /usr/bin/time -f '%U %S' -o "$results/web-tool.time" "$tool" "run/$name" </dev/null >/dev/null
    cmp -s "run/${expected##*/}" "$expected" || fail "the tool's run on the $label input went wrong"
    tool_cpu+=("$(awk '{ print $1 + $2 }' "$results/web-tool.time")")
    rm -f "run/${expected##*/}"
  done
  local module
  module=$(node "$web_convert" "$web_module" "$direction" "$source" "$expected" "$runs")
  printf '%s\n' "${tool_cpu[@]}" | median | awk -v module="$module" -v label="$label" \
    -v bytes="$(stat -c %s "$source")" "$formats"'
      { split(module, m, "\t"); printf "| %s | %s | %s | %s | %s | %.2f | %.2f |\n", label,
          size(bytes), duration($1), duration(m[1]), duration(m[2]), m[1] / $1, m[2] / $1 }' \
    >>"$results/web-rows.md"
}
mkdir web-inputs
"$programs/weapon-bench-inputs" web-inputs "$web_mb" 1
web_compare "raw -> text" 0 web-inputs/one_line web-inputs/one_line.txt
web_compare "text -> raw" 1 web-inputs/one_line.txt web-inputs/one_line

{
  echo "bench/run.sh, $(date +%F), $(nproc) cores, tool: $tool"
  echo
  echo "In memory, CPU time, Google Benchmark:"
  echo
  in_memory_table
  echo
  echo "Whole program, median wall time and mean CPU time (user + system) of $runs runs" \
    "(one file: $((runs * 5))), hyperfine; peak RSS of the first run, GNU time:"
  echo
  echo "| input | size | tool wall | tool CPU | tool MB/s | tool peak RSS | yardstick" \
    "| its wall | its CPU | wall ratio | CPU ratio |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  cat "$results/rows.md"
  echo
  echo "The WebAssembly module in node ($(node --version)) beside the tool, median CPU time" \
    "(user + system) of $runs runs; the module converting alone, and with the file copied in" \
    "and the result out:"
  echo
  echo "| input | size | tool CPU | module CPU | with copies | CPU ratio | with copies |"
  echo "|---|---|---|---|---|---|---|"
  cat "$results/web-rows.md"
} >"$results/figures.md"
echo
cat "$results/figures.md"

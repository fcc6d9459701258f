#!/usr/bin/env bash
# Times the checker beside the tool on the inputs that test its bounds, and
# prints a Markdown table: each program's elapsed time, user CPU time and
# peak resident size (GNU time), and the checker's times over the tool's.
# On a shared machine the CPU time varies less than the elapsed.  The tool
# converts the same file, copied afresh before each of its runs, so both
# read the same bytes.  The inputs:
#
# - one raw line of 480 kB: "WeaponData" and 80,000 times "\a = b", a
#   finding in each field;
# - a text file of --big-mb MB (1 GiB by default), each key on one line
#   only, with one slip, on its last line;
# - 10 MiB of bare line feeds inside a raw value, a note for each;
# - a text file whose second line, 200 MB without " = ", is one finding
#   known only at its end.
#
# The checker's output goes to /dev/null.  --checker times another build
# of it, an older one for example.  It builds what it runs with the
# dev preset; the inputs go to a scratch folder under build/dev/, removed
# at the end.
set -euo pipefail

usage() {
  echo "usage: bench/check.sh [--checker PATH] [--runs N] [--big-mb N] [--line-mb N]" >&2
  exit 2
}

checker=
runs=3
big_mb=1024
line_mb=200
while (($# > 0)); do
  (($# >= 2)) || usage
  case $1 in
    --checker) checker=$(realpath -e "$2") ;;
    --runs) runs=$2 ;;
    --big-mb) big_mb=$2 ;;
    --line-mb) line_mb=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$runs $big_mb $line_mb" =~ ^([1-9][0-9]*\ ){2}[1-9][0-9]*$ ]] || usage

cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target weapon-file-tool weapon-file-check >/dev/null
tool=$PWD/build/dev/weapon-file-tool
checker=${checker:-$PWD/build/dev/weapon-file-check}
scratch=$(mktemp -d "$PWD/build/dev/check-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir inputs run

{
  printf 'WeaponData'
  head -n 80000 < <(yes '\a = b') | tr -d '\n'
} >inputs/long_line
{
  printf 'WeaponData\r\n'
  awk -v lines=$((big_mb * 1024 * 1024 / 18)) \
    'BEGIN { for (line = 0; line < lines; ++line) printf "key%08d = 30\r\n", line }'
  printf 'clip_size=30'
} >inputs/big.txt
{
  printf '%s' "WeaponData\\notes\\"
  head -c $((10 * 1024 * 1024)) /dev/zero | tr '\0' '\n'
  printf '\\clip_size\\30'
} >inputs/line_feeds
{
  printf 'WeaponData\r\n'
  head -c $((line_mb * 1000 * 1000)) /dev/zero | tr '\0' 'x'
} >inputs/one_line.txt

# The least elapsed and user CPU times in seconds and the largest peak
# resident size in kB over the runs of the command in "$@", with "$1" reset
# before each run.
measure() {
  local input=$1 best_time='' best_user='' peak=0
  shift
  for ((run = 0; run < runs; ++run)); do
    rm -rf run && mkdir run && cp "inputs/$input" run/
    /usr/bin/time -f '%e %U %M' -o time.out "$@" "run/$input" >/dev/null || true
    read -r elapsed user resident < <(tail -n 1 time.out)
    if [[ -z $best_time ]] || awk "BEGIN { exit !($elapsed < $best_time) }"; then
      best_time=$elapsed
    fi
    if [[ -z $best_user ]] || awk "BEGIN { exit !($user < $best_user) }"; then
      best_user=$user
    fi
    ((resident > peak)) && peak=$resident
  done
  echo "$best_time $best_user $peak"
}

echo "| input | size | tool | tool's CPU | tool's peak | checker | checker's CPU |" \
  "checker's peak | time ratio | CPU ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for input in long_line big.txt line_feeds one_line.txt; do
  size=$(stat -c %s "inputs/$input")
  read -r tool_time tool_user tool_peak < <(measure "$input" "$tool")
  read -r check_time check_user check_peak < <(measure "$input" "$checker")
  awk -v input="$input" -v size="$size" -v tt="$tool_time" -v tu="$tool_user" \
    -v tp="$tool_peak" -v ct="$check_time" -v cu="$check_user" -v cp="$check_peak" '
    function ratio(checker, tool) { return checker / (tool > 0.005 ? tool : 0.005) }
    BEGIN {
      printf "| %s | %.1f MB | %.2f s | %.2f s | %.1f MB | %.2f s | %.2f s | %.1f MB | %.1f | %.1f |\n",
        input, size / 1e6, tt, tu, tp / 1e3, ct, cu, cp / 1e3, ratio(ct, tt), ratio(cu, tu) }'
done

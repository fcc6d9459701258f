#!/usr/bin/env bash
# Builds the release packages and checks each as a user would get it:
# unpacked into a scratch folder, it holds exactly the files a release
# promises, and the program in it converts the shipped sample both ways
# (the Windows program under Wine, the page in headless Chromium); the
# archive's program does so in an empty root, with no library beside it.
# The checker in each finds the mistakes of a hand-made file, passes the
# sample, changes neither, and prints the same in every package.
# The .deb must also carry the right control fields and pass lintian without
# errors or notes on hardening, its program must be hardened as Debian's
# are, and its manual page must lint clean; the Windows program must ask for
# address randomisation and for data that cannot run.  A copy of the sources
# in another folder, built again after the first, must give the same
# packages, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
deb=build/release/weapon-file-tool_${version}_$(dpkg --print-architecture).deb
tgz=build/release/weapon-file-tool-${version}-linux-$(uname -m).tar.gz
zip=build/windows-release/weapon-file-tool-${version}-win64.zip
web=build/web/weapon-file-tool-${version}-web.html

source tools/wine.sh
# Under the build tree, where the archive's program may run with the folder
# as its root.
scratch=$PWD/build/package-checks
rm -rf "$scratch"
trap 'stop_wine; rm -rf "$scratch"' EXIT
start_wine

build_packages() {
  cmake --workflow --preset release
  cmake --workflow --preset windows-release
  cmake --preset web && cmake --build --preset web --target web_page
}
build_packages
again=build/packages-again
rm -rf "$again"
mkdir -p "$again"
tar --exclude=./build --exclude=./web/node_modules -cf - . | tar -xf - -C "$again"
(cd "$again" && build_packages >/dev/null)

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

# The files under a folder, one relative path a line, in order.
files_in() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}

holds_exactly() {
  local folder=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  diff <(echo "$expected") <(files_in "$folder")
}

# What the sample turns back into: a bare line feed in it comes back as
# CR LF, which is how the text form stores a line break.
expected_round_trip="$wine_home/plasma_lance.after_round_trip"
perl -pe 's/(?<!\r)\n/\r\n/g' examples/plasma_lance >"$expected_round_trip"

# Runs the program given (and any command that starts it, such as wine) on
# a scratch copy of the sample, to the text form and back.  The text form
# and what the program printed are kept beside the scratch folder for
# comparing the packages' programs.
converts_sample_both_ways() {
  local work="$scratch/sample-${#sample_text_forms[@]}"
  mkdir -p "$work"
  cp examples/plasma_lance "$work/"
  (cd "$work" && "$@" plasma_lance </dev/null >"$work.out") &&
    [[ ! -e "$work/plasma_lance" && -s "$work/plasma_lance.txt" ]] &&
    cp "$work/plasma_lance.txt" "$work.txt" &&
    (cd "$work" && "$@" plasma_lance.txt </dev/null >>"$work.out") &&
    [[ ! -e "$work/plasma_lance.txt" ]] &&
    cmp "$work/plasma_lance" "$expected_round_trip" &&
    sample_text_forms+=("$work.txt")
}
sample_text_forms=()

control_field_is() {
  local actual
  actual=$(dpkg-deb --field "$deb" "$1")
  [[ $actual == "$2" ]] || { echo "$1 is '$actual', not '$2'"; return 1; }
}

control_fields_are_right() {
  control_field_is Package weapon-file-tool &&
    control_field_is Version "$version" &&
    control_field_is Architecture "$(dpkg --print-architecture)" &&
    control_field_is Section utils &&
    control_field_is Priority optional &&
    dpkg-deb --field "$deb" Maintainer | grep -q '<.*@.*>' &&
    dpkg-deb --field "$deb" Depends | grep -q 'libc6 (>=' &&
    [[ $(dpkg-deb --field "$deb" Description | wc -l) -gt 2 ]]
}

manual_pages_lint_clean() {
  local page warnings
  for page in "$scratch"/deb/usr/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | mandoc -T lint 2>&1; zcat "$page" | groff -man -ww -z 2>&1)
    [[ -z $warnings ]] || { echo "$page: $warnings"; return 1; }
  done
}

lintian_finds_no_error_and_no_hardening_note() {
  # lintian warns when run by root; its findings go to standard output.
  local findings
  findings=$(lintian --fail-on error --display-info --pedantic "$deb" 2>/dev/null) &&
    echo "$findings" &&
    ! grep hardening <<<"$findings"
}

# Debian 12's own start files (Scrt1.o, crti.o, crtn.o) carry no marks for
# Intel's control-flow enforcement, so the linker marks no program built
# there, though every object of the tool has them (-fcf-protection).  And
# every copy or read the tool makes goes into a buffer whose size is known
# only at run time, or has a size the compiler proves fits, so no fortified
# function is left to call (lintian's override says so too); the flags
# themselves are checked on every compile.
hardened_as_debian_builds() {
  hardening-check --nocfprotection --nofortify "$1"
}

every_compile_has_the_hardening_flags() {
  local commands flag
  commands=$(grep '"command":' build/release/compile_commands.json)
  [[ -n $commands ]] || return 1
  for flag in -D_FORTIFY_SOURCE=2 '-O[1-3]' -fstack-protector-strong -fstack-clash-protection \
    -fcf-protection -fPIE; do
    ! grep -v -e " $flag " <<<"$commands" || { echo "a compile lacks $flag"; return 1; }
  done
}

# The archive's program runs whatever C library the system has, if any: it
# loads no shared library, and keeps a randomised address.
loads_no_library() {
  ! readelf -d "$1" | grep NEEDED &&
    readelf -h "$1" | grep -q 'Type: *DYN'
}

# Runs the archive's program with the folder it is run in as its root, which
# holds nothing but the program and the files it converts.  A user other
# than root changes the root in a user namespace of its own.
in_empty_root() {
  local program=$1
  shift
  local as_root=()
  ((EUID == 0)) || as_root=(unshare --map-root-user)
  cp "$scratch/tgz/$top/bin/$program" . &&
    "${as_root[@]}" chroot . "/$program" "$@"
}

# Runs the checker given (and any command that starts it, such as wine) on
# scratch copies of the hand-made file that holds every mistake and of the
# sample: it finds warnings in the first (exit status 1), none in the
# sample alone (0), and changes neither.  What it printed, with line feeds
# for line ends, is kept beside the scratch folder for comparing the
# packages' checkers.
checker_finds_the_mistakes() {
  local work="$scratch/check-${#checker_outputs[@]}"
  local status=0
  mkdir -p "$work"
  cp tests/modder_files/all_at_once.txt examples/plasma_lance "$work/"
  (cd "$work" && "$@" all_at_once.txt plasma_lance </dev/null | tr -d '\r' >"$work.out") ||
    status=$?
  ((status == 1)) && grep -q '^all_at_once.txt:3: warning: ' "$work.out" &&
    (cd "$work" && "$@" plasma_lance </dev/null >/dev/null) &&
    cmp "$work/all_at_once.txt" tests/modder_files/all_at_once.txt &&
    cmp "$work/plasma_lance" examples/plasma_lance &&
    checker_outputs+=("$work.out")
}
checker_outputs=()

# ASLR, with the whole 64-bit address space, and DEP; ASLR needs the
# program's relocations, which older linkers dropped.
randomised_and_no_executable_data() {
  local headers
  headers=$(x86_64-w64-mingw32-objdump -p -h "$1") &&
    grep -q '^[[:space:]]*DYNAMIC_BASE$' <<<"$headers" &&
    grep -q '^[[:space:]]*HIGH_ENTROPY_VA$' <<<"$headers" &&
    grep -q '^[[:space:]]*NX_COMPAT$' <<<"$headers" &&
    grep -q ' \.reloc ' <<<"$headers"
}

mkdir -p "$scratch/deb" "$scratch/tgz" "$scratch/zip"

echo "== $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -x "$deb" "$scratch/deb"
check ".deb holds exactly the programs, their manual pages and the documents" \
  holds_exactly "$scratch/deb" usr/bin/weapon-file-tool usr/bin/weapon-file-check \
  usr/share/man/man1/weapon-file-tool.1.gz usr/share/man/man1/weapon-file-check.1.gz \
  usr/share/doc/weapon-file-tool/README.md \
  usr/share/doc/weapon-file-tool/copyright usr/share/doc/weapon-file-tool/changelog.gz \
  usr/share/lintian/overrides/weapon-file-tool
check ".deb control fields" control_fields_are_right
check ".deb manual pages lint clean" manual_pages_lint_clean
check ".deb passes lintian without errors and without a note on hardening" \
  lintian_finds_no_error_and_no_hardening_note
check "every compile of the release build has Debian's hardening flags" \
  every_compile_has_the_hardening_flags
check ".deb program passes hardening-check" \
  hardened_as_debian_builds "$scratch/deb/usr/bin/weapon-file-tool"
check ".deb checker passes hardening-check" \
  hardened_as_debian_builds "$scratch/deb/usr/bin/weapon-file-check"
check ".deb program converts the sample both ways" \
  converts_sample_both_ways "$scratch/deb/usr/bin/weapon-file-tool"
check ".deb checker finds the mistakes and passes the sample" \
  checker_finds_the_mistakes "$scratch/deb/usr/bin/weapon-file-check"

echo "== $tgz ($(stat -c %s "$tgz") bytes)"
tar -xzf "$tgz" -C "$scratch/tgz"
top=weapon-file-tool-${version}-linux-$(uname -m)
check ".tar.gz holds exactly the programs, their manual pages, README and LICENSE" \
  holds_exactly "$scratch/tgz" "$top/bin/weapon-file-tool" "$top/bin/weapon-file-check" \
  "$top/share/man/man1/weapon-file-tool.1.gz" "$top/share/man/man1/weapon-file-check.1.gz" \
  "$top/share/doc/weapon-file-tool/README.md" "$top/share/doc/weapon-file-tool/LICENSE"
check ".tar.gz program loads no shared library and is position-independent" \
  loads_no_library "$scratch/tgz/$top/bin/weapon-file-tool"
check ".tar.gz checker loads no shared library and is position-independent" \
  loads_no_library "$scratch/tgz/$top/bin/weapon-file-check"
check ".tar.gz program converts the sample both ways in an empty root" \
  converts_sample_both_ways in_empty_root weapon-file-tool
check ".tar.gz checker finds the mistakes and passes the sample in an empty root" \
  checker_finds_the_mistakes in_empty_root weapon-file-check
check ".tar.gz program in an empty root prints what the .deb program prints" \
  cmp "$scratch/sample-0.out" "$scratch/sample-1.out"

echo "== $zip ($(stat -c %s "$zip") bytes)"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
check ".zip holds exactly the programs, README.txt and LICENSE.txt, with no folder" \
  holds_exactly "$scratch/zip" weapon-file-tool.exe weapon-file-check.exe README.txt LICENSE.txt
check ".zip program asks for ASLR, high-entropy ASLR and DEP" \
  randomised_and_no_executable_data "$scratch/zip/weapon-file-tool.exe"
check ".zip checker asks for ASLR, high-entropy ASLR and DEP" \
  randomised_and_no_executable_data "$scratch/zip/weapon-file-check.exe"
check ".zip program converts the sample both ways under Wine" \
  converts_sample_both_ways wine "$scratch/zip/weapon-file-tool.exe"
check ".zip checker finds the mistakes and passes the sample under Wine" \
  checker_finds_the_mistakes wine "$scratch/zip/weapon-file-check.exe"

# The page carries its script and the module inside: it names no other file
# to load, which a page opened from disk could not reach.
page_is_one_file() {
  ! grep -Eq '\b(src|href)=' "$web"
}

echo "== $web ($(stat -c %s "$web") bytes)"
check "the page is one file, with nothing to load from elsewhere" page_is_one_file
check "the page converts the sample both ways in Chromium" \
  converts_sample_both_ways node "$PWD/web/tests/convert_with_page.mjs" "$PWD/$web"

same_text_forms() {
  ((${#sample_text_forms[@]} == 4)) &&
    cmp "${sample_text_forms[0]}" "${sample_text_forms[1]}" &&
    cmp "${sample_text_forms[0]}" "${sample_text_forms[2]}" &&
    cmp "${sample_text_forms[0]}" "${sample_text_forms[3]}"
}
check "the three programs and the page write the same text form" same_text_forms

same_checker_outputs() {
  ((${#checker_outputs[@]} == 3)) &&
    cmp "${checker_outputs[0]}" "${checker_outputs[1]}" &&
    cmp "${checker_outputs[0]}" "${checker_outputs[2]}"
}
check "the three checkers print the same findings" same_checker_outputs

echo "== the same packages from the sources in $again"
sha256sum "$deb" "$tgz" "$zip" "$web" "$again/$deb" "$again/$tgz" "$again/$zip" "$again/$web"
for package in "$deb" "$tgz" "$zip" "$web"; do
  check "${package##*/} is the same when built again elsewhere" cmp "$package" "$again/$package"
done

echo "packages: $passed passed, $failed failed"
((failed == 0))

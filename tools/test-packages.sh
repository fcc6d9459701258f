#!/usr/bin/env bash
# Builds the release packages and checks each as a user would get it:
# unpacked into a scratch folder, it holds exactly the files a release
# promises, and the program in it converts the shipped sample both ways
# (the Windows program under Wine, the arm64 ones under QEMU, the page in
# headless Chromium), all writing the same bytes; the archives' programs do
# so in an empty root, with no library beside them.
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
arm64_deb=build/arm64-release/weapon-file-tool_${version}_arm64.deb
arm64_tgz=build/arm64-release/weapon-file-tool-${version}-linux-arm64.tar.gz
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
  cmake --workflow --preset arm64-release
  cmake --preset web && cmake --build --preset web --target web_page
}
build_packages
again=build/packages-again
rm -rf "$again"
mkdir -p "$again"
tar --exclude=./build --exclude=./web/node_modules -cf - . | tar -xf - -C "$again"
(cd "$again" && build_packages >/dev/null)

source tools/checks.sh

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
  local package=$1 field=$2 wanted=$3 actual
  actual=$(dpkg-deb --field "$package" "$field")
  [[ $actual == "$wanted" ]] || { echo "$field is '$actual', not '$wanted'"; return 1; }
}

# The fields of the .deb given, for the Debian architecture given.  Its
# dependencies name the libraries themselves, never the cross-compiling
# copies a cross build links against (libc6-arm64-cross) nor an
# architecture (libc6:arm64), each with the oldest version that will do.
# Its description names both programs.
control_fields_are_right() {
  local package=$1 architecture=$2 depends description
  depends=$(dpkg-deb --field "$package" Depends)
  description=$(dpkg-deb --field "$package" Description)
  control_field_is "$package" Package weapon-file-tool &&
    control_field_is "$package" Version "$version" &&
    control_field_is "$package" Architecture "$architecture" &&
    control_field_is "$package" Section utils &&
    control_field_is "$package" Priority optional &&
    dpkg-deb --field "$package" Maintainer | grep -q '<.*@.*>' &&
    grep -q 'libc6 (>=' <<<"$depends" &&
    grep -q 'libstdc++6 (>=' <<<"$depends" &&
    ! tr ',' '\n' <<<"$depends" | grep -v ' (>= ' &&
    ! grep -E -e '-cross\b' -e ':[a-z]' <<<"$depends" &&
    [[ $(wc -l <<<"$description") -gt 2 ]] &&
    grep -q '\bweapon-file-tool\b' <<<"$description" &&
    grep -q '\bweapon-file-check\b' <<<"$description"
}

# The one named dependency of the .deb given, as its Depends field has it.
dependency_of() {
  dpkg-deb --field "$1" Depends | tr ',' '\n' | sed 's/^ *//' | grep "^$2 "
}

# Both .debs' programs are built by the same compiler from the same
# sources, so they need the same C++ library, though only the native
# build finds its version in a symbols file.
same_libstdcxx_as_the_native_deb() {
  [[ $(dependency_of "$deb" 'libstdc++6') == "$(dependency_of "$1" 'libstdc++6')" ]]
}

# The changelog installed with the .deb names both programs.
changelog_names_both_programs() {
  local changelog
  changelog=$(zcat "$1/usr/share/doc/weapon-file-tool/changelog.gz")
  grep -q '\bweapon-file-tool\b' <<<"$changelog" &&
    grep -q '\bweapon-file-check\b' <<<"$changelog"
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
  findings=$(lintian --fail-on error --display-info --pedantic "$1" 2>/dev/null) &&
    echo "$findings" &&
    ! grep hardening <<<"$findings"
}

# Debian 12's own start files (Scrt1.o, crti.o, crtn.o) carry no marks for
# Intel's control-flow enforcement, nor for arm64's branch protection, so
# the linker marks no program built there, though every object of the tool
# has them (-fcf-protection, -mbranch-protection=standard).  And
# every copy or read the tool makes goes into a buffer whose size is known
# only at run time, or has a size the compiler proves fits, so no fortified
# function is left to call (lintian's override says so too); the flags
# themselves are checked on every compile.
hardened_as_debian_builds() {
  hardening-check --nocfprotection --nofortify "$1"
}

# In the build folder given, with the processor's own flag for control-flow
# protection.
every_compile_has_the_hardening_flags() {
  local commands flag
  commands=$(grep '"command":' "$1/compile_commands.json")
  [[ -n $commands ]] || return 1
  for flag in -D_FORTIFY_SOURCE=2 '-O[1-3]' -fstack-protector-strong -fstack-clash-protection \
    "$2" -fPIE; do
    ! grep -v -e " $flag " <<<"$commands" || { echo "a compile lacks $flag"; return 1; }
  done
}

# The archive's program runs whatever C library the system has, if any: it
# loads no shared library, and keeps a randomised address.
loads_no_library() {
  ! readelf -d "$1" | grep NEEDED &&
    readelf -h "$1" | grep -q 'Type: *DYN'
}

# Runs the archive's program given with the folder it is run in as its
# root, which holds nothing but the program and the files it converts (and
# the emulator given, if any, which is a static program too).  A user other
# than root changes the root in a user namespace of its own.
in_empty_root() {
  local program=$1 emulator=$2
  shift 2
  local as_root=() command=("/${program##*/}")
  ((EUID == 0)) || as_root=(unshare --map-root-user)
  cp "$program" . || return 1
  if [[ -n $emulator ]]; then
    cp "$emulator" emulator && command=(/emulator "${command[@]}") || return 1
  fi
  "${as_root[@]}" chroot . "${command[@]}" "$@"
}

# The processor an ELF program is for, as readelf names it.
is_for_processor() {
  readelf -h "$1" | grep -q "Machine: *$2\$"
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
  ((status == 1)) && grep -q '^all_at_once.txt:3:19: warning: ' "$work.out" &&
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

# What each Linux package holds, on every processor; an archive's files
# lie in one folder, named for the package.
deb_files=(usr/bin/weapon-file-tool usr/bin/weapon-file-check
  usr/share/man/man1/weapon-file-tool.1.gz usr/share/man/man1/weapon-file-check.1.gz
  usr/share/doc/weapon-file-tool/README.md usr/share/doc/weapon-file-tool/copyright
  usr/share/doc/weapon-file-tool/changelog.gz usr/share/lintian/overrides/weapon-file-tool
  usr/share/doc/weapon-file-tool/examples/git-hooks/pre-commit)
tgz_files=(bin/weapon-file-tool bin/weapon-file-check
  share/man/man1/weapon-file-tool.1.gz share/man/man1/weapon-file-check.1.gz share/doc/weapon-file-tool/README.md share/doc/weapon-file-tool/LICENSE
  share/doc/weapon-file-tool/examples/git-hooks/pre-commit)

# The Git hook at the path given is the repository's, and may be run.
ships_the_hook() {
  cmp "$1" examples/git-hooks/pre-commit && [[ -x $1 ]]
}

# Whether the last run of converts_sample_both_ways printed what the first,
# the x86-64 .deb's program, did.
prints_what_the_first_program_printed() {
  cmp "$scratch/sample-0.out" "$scratch/sample-$((${#sample_text_forms[@]} - 1)).out"
}

mkdir -p "$scratch/deb" "$scratch/tgz" "$scratch/zip" "$scratch/arm64-deb" "$scratch/arm64-tgz"

echo "== $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -x "$deb" "$scratch/deb"
check ".deb holds exactly the programs, their manual pages and the documents" \
  holds_exactly "$scratch/deb" "${deb_files[@]}"
check ".deb control fields" control_fields_are_right "$deb" "$(dpkg --print-architecture)"
check ".deb changelog names both programs" changelog_names_both_programs "$scratch/deb"
check ".deb manual pages lint clean" manual_pages_lint_clean
check ".deb passes lintian without errors and without a note on hardening" \
  lintian_finds_no_error_and_no_hardening_note "$deb"
check "every compile of the release build has Debian's hardening flags" \
  every_compile_has_the_hardening_flags build/release -fcf-protection
check ".deb program passes hardening-check" \
  hardened_as_debian_builds "$scratch/deb/usr/bin/weapon-file-tool"
check ".deb checker passes hardening-check" \
  hardened_as_debian_builds "$scratch/deb/usr/bin/weapon-file-check"
check ".deb program converts the sample both ways" \
  converts_sample_both_ways "$scratch/deb/usr/bin/weapon-file-tool"
check ".deb checker finds the mistakes and passes the sample" \
  checker_finds_the_mistakes "$scratch/deb/usr/bin/weapon-file-check"
check ".deb ships the Git hook, executable" \
  ships_the_hook "$scratch/deb/usr/share/doc/weapon-file-tool/examples/git-hooks/pre-commit"

echo "== $tgz ($(stat -c %s "$tgz") bytes)"
tar -xzf "$tgz" -C "$scratch/tgz"
top=weapon-file-tool-${version}-linux-$(uname -m)
check ".tar.gz holds exactly the programs, their manual pages, README and LICENSE" \
  holds_exactly "$scratch/tgz" "${tgz_files[@]/#/$top/}"
check ".tar.gz program loads no shared library and is position-independent" \
  loads_no_library "$scratch/tgz/$top/bin/weapon-file-tool"
check ".tar.gz checker loads no shared library and is position-independent" \
  loads_no_library "$scratch/tgz/$top/bin/weapon-file-check"
check ".tar.gz program converts the sample both ways in an empty root" \
  converts_sample_both_ways in_empty_root "$scratch/tgz/$top/bin/weapon-file-tool" ""
check ".tar.gz checker finds the mistakes and passes the sample in an empty root" \
  checker_finds_the_mistakes in_empty_root "$scratch/tgz/$top/bin/weapon-file-check" ""
check ".tar.gz program in an empty root prints what the .deb program prints" \
  prints_what_the_first_program_printed
check ".tar.gz ships the Git hook, executable" \
  ships_the_hook "$scratch/tgz/$top/share/doc/weapon-file-tool/examples/git-hooks/pre-commit"

# The arm64 programs run under QEMU's user mode emulation; the .deb's finds
# its loader and C library in Debian's cross tree, as on an arm64 system.
emulator=$(command -v qemu-aarch64-static)
arm64_program="$scratch/arm64-deb/usr/bin/weapon-file-tool"

echo "== $arm64_deb ($(stat -c %s "$arm64_deb") bytes)"
dpkg-deb -x "$arm64_deb" "$scratch/arm64-deb"
check "arm64 .deb holds exactly what the x86-64 one holds" \
  holds_exactly "$scratch/arm64-deb" "${deb_files[@]}"
check "arm64 .deb control fields" control_fields_are_right "$arm64_deb" arm64
check "arm64 .deb needs the libstdc++6 that the x86-64 one needs" \
  same_libstdcxx_as_the_native_deb "$arm64_deb"
check "arm64 .deb changelog names both programs" changelog_names_both_programs "$scratch/arm64-deb"
check "arm64 .deb passes lintian without errors and without a note on hardening" \
  lintian_finds_no_error_and_no_hardening_note "$arm64_deb"
check "every compile of the arm64 release build has Debian's hardening flags" \
  every_compile_has_the_hardening_flags build/arm64-release -mbranch-protection=standard
check "arm64 .deb program is for arm64" is_for_processor "$arm64_program" AArch64
check "arm64 .deb program passes hardening-check" hardened_as_debian_builds "$arm64_program"
check "arm64 .deb program converts the sample both ways under QEMU" \
  converts_sample_both_ways "$emulator" -L /usr/aarch64-linux-gnu "$arm64_program"
check "arm64 .deb program prints what the x86-64 .deb program prints" \
  prints_what_the_first_program_printed
check "arm64 .deb checker finds the mistakes and passes the sample under QEMU" \
  checker_finds_the_mistakes "$emulator" -L /usr/aarch64-linux-gnu \
  "$scratch/arm64-deb/usr/bin/weapon-file-check"

echo "== $arm64_tgz ($(stat -c %s "$arm64_tgz") bytes)"
tar -xzf "$arm64_tgz" -C "$scratch/arm64-tgz"
arm64_top=weapon-file-tool-${version}-linux-arm64
arm64_static_program="$scratch/arm64-tgz/$arm64_top/bin/weapon-file-tool"
check "arm64 .tar.gz holds exactly what the x86-64 one holds" \
  holds_exactly "$scratch/arm64-tgz" "${tgz_files[@]/#/$arm64_top/}"
check "arm64 .tar.gz program is for arm64" is_for_processor "$arm64_static_program" AArch64
check "arm64 .tar.gz program loads no shared library and is position-independent" \
  loads_no_library "$arm64_static_program"
check "arm64 .tar.gz program converts the sample both ways under QEMU in an empty root" \
  converts_sample_both_ways in_empty_root "$arm64_static_program" "$emulator"
check "arm64 .tar.gz program prints what the x86-64 .deb program prints" \
  prints_what_the_first_program_printed

echo "== $zip ($(stat -c %s "$zip") bytes)"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
check ".zip holds exactly the programs, README.txt, the Git hook and LICENSE.txt, with no folder" \
  holds_exactly "$scratch/zip" weapon-file-tool.exe weapon-file-check.exe README.txt pre-commit \
  LICENSE.txt
check ".zip ships the Git hook" cmp "$scratch/zip/pre-commit" examples/git-hooks/pre-commit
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
  local form
  ((${#sample_text_forms[@]} == 6)) || return 1
  for form in "${sample_text_forms[@]:1}"; do
    cmp "${sample_text_forms[0]}" "$form" || return 1
  done
}
check "the five programs and the page write the same text form" same_text_forms

same_checker_outputs() {
  local output
  ((${#checker_outputs[@]} == 4)) || return 1
  for output in "${checker_outputs[@]:1}"; do
    cmp "${checker_outputs[0]}" "$output" || return 1
  done
}
check "the four checkers print the same findings" same_checker_outputs

echo "== the same packages from the sources in $again"
packages=("$deb" "$tgz" "$arm64_deb" "$arm64_tgz" "$zip" "$web")
sha256sum "${packages[@]}" "${packages[@]/#/$again/}"
for package in "${packages[@]}"; do
  check "${package##*/} is the same when built again elsewhere" cmp "$package" "$again/$package"
done

echo "packages: $passed passed, $failed failed"
((failed == 0))

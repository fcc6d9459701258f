#!/usr/bin/env bash
# The hooks that check what is staged, run by real Git commits in scratch
# repositories: examples/git-hooks/pre-commit, installed both ways README
# gives, and .pre-commit-hooks.yaml, run by the pre-commit framework.  Each
# must refuse a commit whose staged weapon file holds a warning though the
# file on disk was mended since, and let through a clean staged file that
# was broken on disk since.
# Usage: git_hooks_test.sh CHECKER SOURCE_DIR
set -euo pipefail

checker=$(realpath "$1")
source_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Git, and the framework's cache, see only the scratch folder, and the
# checker is on the PATH, as a package installs it.
export HOME=$scratch/home PRE_COMMIT_HOME=$scratch/pre-commit-home GIT_CONFIG_NOSYSTEM=1
mkdir -p "$HOME" "$scratch/bin"
ln -s "$checker" "$scratch/bin/weapon-file-check"
export PATH=$scratch/bin:$PATH

CLEAN=$'WeaponData\r\nclip_size = 30\r\ndamage = 24'
SLIP=$'WeaponData\r\nclip_size=30\r\ndamage = 24'
# Clean as the raw form; read as the text form, it holds backslashes.
CLEAN_RAW='WeaponData\clip_size\30\damage\24'

# shellcheck source=tools/checks.sh
source "$source_dir/tools/checks.sh"

# A new repository in the scratch folder, made the current folder, with
# one commit, so that a refused commit leaves HEAD where it was.
new_repository() {
  local repository=$scratch/$1
  git init -q "$repository"
  cd "$repository"
  git config user.name Modder
  git config user.email modder@example.com
  git commit -q --allow-empty -m start
}

write() {
  mkdir -p -- "$(dirname -- "$1")"
  printf '%s' "$2" >"$1"
}

# Commits what is staged (or as the options given to git commit say), its
# output (the hooks') in $scratch/output; succeeds when the commit is made.
commit() {
  local before
  before=$(git rev-parse HEAD)
  git commit -q -m change "$@" >"$scratch/output" 2>&1 &&
    [[ $(git rev-parse HEAD) != "$before" ]]
}

said() {
  [[ $(<"$scratch/output") == *"$1"* ]] || { cat "$scratch/output"; return 1; }
}

committed_as() {
  [[ $(git show "HEAD:$1") == "$2" ]]
}

# Stages $2 as the file $1, then writes $3 to it on disk only.
stage_then_change_on_disk() {
  write "$1" "$2"
  git add -- "$1"
  write "$1" "$3"
}

# The file $1, which the checker shows as $2 (if given).
refuses_a_slip_mended_on_disk_only() {
  stage_then_change_on_disk "$1" "$SLIP" "$CLEAN"
  ! commit && said "${2:-$1}:2:1: warning: " && [[ $(<"$1") == "$CLEAN" ]] && git reset -q
}

accepts_a_clean_file_broken_on_disk_only() {
  stage_then_change_on_disk "$1" "$CLEAN" "$SLIP"
  commit && committed_as "$1" "$CLEAN"
}

# A new repository $1 with the hook installed as $2 says: "copy" into
# .git/hooks, or "hooksPath" naming its folder.
hook_repository() {
  new_repository "$1"
  if [[ $2 == copy ]]; then
    cp "$source_dir/examples/git-hooks/pre-commit" .git/hooks/pre-commit
  else
    git config core.hooksPath "$source_dir/examples/git-hooks"
  fi
}

for installed in copy hooksPath; do
  hook_repository "hook-$installed" "$installed"
  check "hook ($installed) refuses a staged slip mended on disk only" \
    refuses_a_slip_mended_on_disk_only scripts/weapon_smg.txt
  check "hook ($installed) accepts a clean staged file broken on disk only" \
    accepts_a_clean_file_broken_on_disk_only scripts/weapon_smg.txt
done

# The rest of the hook's cases, in a repository with the hook copied in.
hook_repository names copy
check "hook checks a file whose name holds a space" \
  refuses_a_slip_mended_on_disk_only 'scripts/weapon_pulse rifle.txt'
check "hook checks a weapon file in a scripts folder deeper down" \
  refuses_a_slip_mended_on_disk_only 'mods/ember/scripts/weapon_ember.txt'

# Git lists the files in order: a clean one after the slip must not hide it.
refuses_a_slip_before_a_clean_file() {
  write scripts/weapon_a.txt "$SLIP"
  write scripts/weapon_b.txt "$CLEAN"
  git add scripts/weapon_a.txt scripts/weapon_b.txt &&
    ! commit && said 'scripts/weapon_a.txt:2:1: warning: ' && git reset -q
}
check "hook refuses a slip in one of several staged files" refuses_a_slip_before_a_clean_file

# "git commit -a" and "git commit PATH" stage into an index of their own,
# which the hook then reads.
refuses_a_slip_committed_from_disk() {
  write scripts/weapon_c.txt "$CLEAN"
  git add scripts/weapon_c.txt && commit && write scripts/weapon_c.txt "$SLIP" &&
    ! commit -a && said 'scripts/weapon_c.txt:2:1: warning: ' &&
    ! commit scripts/weapon_c.txt && said 'scripts/weapon_c.txt:2:1: warning: ' &&
    git checkout -q scripts/weapon_c.txt
}
check "hook refuses a slip that git commit -a or git commit PATH takes from disk" \
  refuses_a_slip_committed_from_disk

raw_file_is_checked_as_the_raw_form() {
  write scripts/weapon_raw "$CLEAN_RAW"
  git add scripts/weapon_raw && commit && committed_as scripts/weapon_raw "$CLEAN_RAW"
}
check "hook checks a raw file as the raw form, as its name says" \
  raw_file_is_checked_as_the_raw_form

accepts_notes_alone() {
  mkdir -p scripts
  cp "$source_dir/examples/plasma_lance" scripts/weapon_plasma_lance
  git add scripts/weapon_plasma_lance && commit && said 'scripts/weapon_plasma_lance:1:' &&
    said ': note: '
}
check "hook accepts a file with notes alone, and shows them" accepts_notes_alone

leaves_other_files_alone() {
  write scripts/notes.txt "$SLIP"
  write weapon_smg.txt "$SLIP"
  git add scripts/notes.txt weapon_smg.txt && commit
}
check "hook leaves files that are not weapon files alone" leaves_other_files_alone

# A slip committed past the hook, which a later commit deletes or renames.
committed_slip() {
  write "$1" "$SLIP"
  git add -- "$1" && git commit -q --no-verify -m slip
}
accepts_deleting_a_slip() {
  committed_slip scripts/weapon_old.txt && git rm -q scripts/weapon_old.txt && commit
}
refuses_renaming_a_slip() {
  committed_slip scripts/weapon_new.txt && git mv scripts/weapon_new.txt scripts/weapon_next.txt &&
    ! commit && said 'scripts/weapon_next.txt:2:' && git reset -q --hard
}
check "hook accepts deleting a weapon file that holds a slip" accepts_deleting_a_slip
check "hook refuses renaming a weapon file that holds a slip" refuses_renaming_a_slip

# A PATH with Git and the shell's tools, but no checker.
mkdir "$scratch/no-checker"
for tool in git sh xargs; do
  ln -s "$(command -v "$tool")" "$scratch/no-checker/$tool"
done
refuses_when_the_checker_is_missing() {
  write scripts/weapon_smg.txt "$CLEAN"
  git add scripts/weapon_smg.txt
  ! PATH=$scratch/no-checker commit && said weapon-file-check && git reset -q
}
check "hook refuses a commit when the checker cannot be run" refuses_when_the_checker_is_missing

# The pathspecs at the top of the hook are the one place to change which
# files are weapon files: here every .txt file, so that names that start
# with a dash or hold a line break stand at the top of the repository.  The
# checker shows a name with a line break quoted.
hook_repository every_txt_file copy
sed -i 's|^:(glob)\*\*/scripts/weapon_\*$|*.txt|' .git/hooks/pre-commit
declare -A shown_as=([-weapon.txt]=-weapon.txt [$'weapon\nline.txt']='"weapon\nline.txt"'
  ['weapon with spaces.txt']='weapon with spaces.txt')
for name in "${!shown_as[@]}"; do
  check "hook, told of every .txt file, checks ${name@Q}" \
    refuses_a_slip_mended_on_disk_only "$name" "${shown_as[$name]}"
  check "hook, told of every .txt file, accepts a clean ${name@Q}" \
    accepts_a_clean_file_broken_on_disk_only "$name"
done

# The pre-commit framework, with this repository's hook definitions in a
# repository of their own, at a commit, as a mod's configuration names
# them, and its hook installed as the framework installs it.
hook_definitions=$scratch/hook-definitions
git init -q "$hook_definitions"
cp "$source_dir/.pre-commit-hooks.yaml" "$hook_definitions/"
git -C "$hook_definitions" add .pre-commit-hooks.yaml
git -C "$hook_definitions" -c user.name=Lead -c user.email=lead@example.com commit -q -m hooks
new_repository framework
cat >.pre-commit-config.yaml <<EOF
repos:
  - repo: $hook_definitions
    rev: $(git -C "$hook_definitions" rev-parse HEAD)
    hooks:
      - id: weapon-file-check
EOF
git add .pre-commit-config.yaml
pre-commit install >/dev/null
check "framework accepts a commit without weapon files" commit
check "framework refuses a staged slip mended on disk only" \
  refuses_a_slip_mended_on_disk_only scripts/weapon_smg.txt
check "framework accepts a clean staged file broken on disk only" \
  accepts_a_clean_file_broken_on_disk_only scripts/weapon_smg.txt
check "framework checks a weapon file in a scripts folder deeper down" \
  refuses_a_slip_mended_on_disk_only 'mods/ember/scripts/weapon_ember.txt'
check "framework checks a raw file as the raw form" raw_file_is_checked_as_the_raw_form
check "framework leaves files that are not weapon files alone" leaves_other_files_alone

echo "git hooks: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Makes a package that cpack wrote anew from its own contents, so that the
# same sources give the same bytes, wherever and whenever they are built:
# every time stamp is SOURCE_DATE_EPOCH, the members are sorted by name,
# owned by root and readable by all, and compression keeps no time stamp
# of its own.  CPack's archives keep the time of day unless
# SOURCE_DATE_EPOCH is set in its environment, folders as the builder's
# umask makes them and, in the .tar.gz and .zip, the builder as owner.
#
#   packaging/repack.sh PACKAGE SOURCE_DIR
#
# SOURCE_DATE_EPOCH, unless set, is the date of the sources' last commit,
# or, without git, the date of the newest entry of Debian's changelog.
set -euo pipefail

package=$(realpath "$1")
sources=$2

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$sources" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' \
      "$sources/packaging/debian/changelog.in" | head -n 1)" +%s)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d "$package.XXXXXX")
trap 'rm -rf "$work"' EXIT
contents="$work/contents"
mkdir "$contents"

# What a user unpacks must not depend on who built it or their umask.
normalise() {
  chmod -R u=rwX,go=rX "$contents"
  find "$contents" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The oldest libstdc++6 that has every symbol the programs given take from
# it, as dpkg-shlibdeps finds it for a native build: from the build
# system's own libstdc++6 symbols file, whose symbols and versions are those
# of every processor.
libstdcxx_needed() {
  readelf --dyn-syms --wide "$@" |
    awk -v symbols="$(dpkg-query --control-path libstdc++6 symbols)" '
      BEGIN {
        while ((getline line <symbols) > 0)
          if (split(line, field, " ") == 2) oldest[field[1]] = field[2]
      }
      # An undefined symbol, name@GLIBCXX_3.4.26, whose own line is missing
      # takes the version of its version node.
      $7 == "UND" && $8 ~ /@(GLIBCXX|CXXABI)_/ {
        node = $8
        sub(/.*@/, "", node)
        print ($8 in oldest) ? oldest[$8] : oldest[node "@" node]
      }' |
    sort -V | tail -n 1
}

case $package in
  *.deb)
    dpkg-deb --raw-extract "$package" "$contents"
    normalise
    # A cross build's dependencies, as dpkg-shlibdeps finds them, name
    # Debian's cross-compiling copies of the libraries: libc6:arm64 or
    # libgcc-s1-arm64-cross for libc6 and libgcc-s1.  The system that
    # installs the package has the libraries themselves.
    sed -i -E '/^Depends:/ s/(:[a-z][a-z0-9]*|-[a-z][a-z0-9]*-cross)\b//g' "$contents/DEBIAN/control"
    # The cross-compiling copy of libstdc++ comes without a symbols file, so
    # libstdc++6 is named there without the version the programs need.
    if grep -Eq '^Depends:.*\blibstdc\+\+6(,|$)' "$contents/DEBIAN/control"; then
      needed=$(libstdcxx_needed "$contents"/usr/bin/*)
      [[ -n $needed ]]
      sed -i -E "/^Depends:/ s/\blibstdc\+\+6(,|\$)/libstdc++6 (>= $needed)\1/" "$contents/DEBIAN/control"
    fi
    # dpkg-deb sorts the members and takes the archive's times from
    # SOURCE_DATE_EPOCH.
    dpkg-deb --root-owner-group -Zgzip --build "$contents" "$work/new" >/dev/null
    ;;
  *.tar.gz)
    tar -xzmf "$package" -C "$contents"
    normalise
    (cd "$contents" && tar --create --format=gnu --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
      --owner=0 --group=0 --numeric-owner -- *) | gzip -9 -n >"$work/new"
    ;;
  *.zip)
    (cd "$contents" && cmake -E tar xf "$package")
    normalise
    # A zip file holds local times; -X leaves out the owners and the other
    # times.
    (cd "$contents" && find . -type f | LC_ALL=C sort |
      TZ=UTC zip -X -D -9 -q "$work/new.zip" -@)
    mv "$work/new.zip" "$work/new"
    ;;
  *)
    echo "repack.sh: no way to remake $package" >&2
    exit 1
    ;;
esac
mv "$work/new" "$package"

#!/usr/bin/env bash
# Installs a build into a temporary root and checks what a desktop needs of
# it, then packages it with cpack and checks the .deb's Depends and files.
#
#   check_install.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$2"
id="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Everything the layout holds, relative to the prefix /usr.
expected=(
  bin/orvalis
  bin/orvalis-convert
  "share/applications/$id.desktop"
  "share/icons/hicolor/scalable/apps/$id.svg"
  "share/metainfo/$id.metainfo.xml"
  share/man/man1/orvalis.1.gz
  share/man/man1/orvalis-convert.1.gz
)

echo "== cmake --install into a temporary DESTDIR"
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root="$work/root/usr"
got="$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
want="$(printf '%s\n' "${expected[@]}" | sort)"
[ "$got" = "$want" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"

desktop="$root/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
for line in "Exec=orvalis %f" "MimeType=image/vnd.dxf;" "Icon=$id" "Type=Application"; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
grep -q '^Name\[ja\]=.' "$desktop" || fail "desktop entry has no Japanese name"
grep -Eq '^Categories=.*(Graphics|Science);' "$desktop" || fail "desktop entry lacks a category"

metainfo="$root/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/validate.txt" ||
  fail "appstreamcli validate: $(cat "$work/validate.txt")"
grep -qF "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $id.desktop"
newest="$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "metainfo's newest release is '$newest', not $version"

# The installed programs run from there and name the version.
for program in orvalis orvalis-convert; do
  answer="$(env -u DISPLAY "$root/bin/$program" --version)" || fail "$program --version failed"
  [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"
  # The manual page says every option that --help names.
  page="$(gzip -dc "$root/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')"
  for option in $(env -u DISPLAY "$root/bin/$program" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' |
                  tr -d ' ,' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "manual page of $program lacks $option"
  done
done

echo "== cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") \
  >"$work/cpack.txt" 2>&1 || fail "cpack -G DEB: $(cat "$work/cpack.txt")"
deb="$(ls "$work"/package/*.deb)"
[ "$(dpkg-deb -f "$deb" Package)" = orvalis ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# The Qt 6 libraries the window links (worked out by dpkg-shlibdeps), and
# what it loads by name: the Japanese font, the SVG and window-system plugins.
names="$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")"
for package in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 fonts-ipafont-gothic \
               libqt6svg6 qt6-qpa-plugins; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package"
done
# Every shared library the programs link, with the package that holds it:
# dpkg-shlibdeps works them out, and this holds it to that as libraries are
# added (libpng, libtiff and libgeotiff with the height formats).
for program in orvalis orvalis-convert; do
  for library in $(readelf -d "$root/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # The readers take their whole input: a reader that stops early would
    # end the writer with SIGPIPE, which pipefail turns into a failure.
    path="$(ldconfig -p | awk -v l="$library" '$1 == l && !found {print $NF; found = 1}')"
    owner="$( (dpkg-query -S "$path" || dpkg-query -S "$(readlink -f "$path")") 2>/dev/null |
             sed -n '1s/:.*//p')"
    [ -n "$owner" ] || { fail "no package holds $library, which $program links"; continue; }
    grep -qxF "$owner" <<<"$names" || fail "Depends lacks $owner, which holds $library"
  done
done
listed="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)"
[ "$listed" = "$want" ] || fail "package files differ:"$'\n'"$(diff <(echo "$want") <(echo "$listed"))"

[ "$failures" -eq 0 ] && echo "install and package: all checks passed"
exit $((failures > 0))

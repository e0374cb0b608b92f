#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it in the build folder: what it holds,
# the library dependencies dpkg-shlibdeps found for it, and lintian's verdict (no
# error; the warnings kept are in the README's Install section).
# Usage: package_test.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool (scripts/deps.sh installs it)"; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
debs=("$work"/morvane_*.deb)
[ -f "${debs[0]}" ] || { cat "$work/cpack.log"; fail "cpack made no morvane_*.deb"; }
deb="${debs[0]}"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
id=org.tarnixengine.Morvane
for f in /usr/games/morvane /usr/lib/morvane/tarnix /usr/lib/morvane/tarnix-replay /usr/lib/morvane/Morvane \
         /usr/lib/morvane/libOmbra.so /usr/lib/morvane/Meshes/Tempio/Caverne.x /usr/lib/morvane/Textures/Caverne/rock.tga \
         /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml /usr/share/man/man6/morvane.6.gz \
         /usr/share/icons/hicolor/48x48/apps/$id.png /usr/share/icons/hicolor/256x256/apps/$id.png \
         /usr/share/doc/morvane/copyright /usr/share/doc/morvane/changelog.gz; do
  grep -qx "$f" "$work/files" || fail "the package has no $f"
done
! grep -q "^/usr/lib/morvane/\(Save\|Screenshots\|Recordings\)" "$work/files" || fail "the package holds player's files"

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libsdl2-2.0-0 libopenal1 libmpg123-0 libqt6widgets6 libc6; do
  [[ "$depends" == *"$lib "* ]] || fail "Depends has no $lib (from dpkg-shlibdeps): $depends"
done

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
grep -v "running with root privileges" "$work/lintian.log" >"$work/kept" || true
[ ! -s "$work/kept" ] || { echo "lintian's warnings:"; cat "$work/kept"; }
echo "PASS: $(basename "$deb"), $(wc -l <"$work/files") entries"

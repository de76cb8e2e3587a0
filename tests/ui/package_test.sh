#!/usr/bin/env bash
# The Debian package: builds it with CPack from the build folder, unpacks it
# into a fresh root folder (dpkg -x) and checks that every file is where a
# desktop expects it, that the desktop entry validates and names an installed
# program, icon and MIME type, that both manual pages render, and that the
# programs run from there.
#   package_test.sh BUILD_DIR
# Exits 77 (skipped) when cpack, dpkg-deb or desktop-file-validate is missing.
set -euo pipefail
build=$1
for tool in cpack dpkg-deb desktop-file-validate man file; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)
echo "package: $(basename "$deb")"
info=$(dpkg-deb -f "$deb" Package Depends Recommends Section)
echo "$info"
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6core6 libc6 libstdc++6 qt6-qpa-plugins; do
  grep -q "$need" <<<"$depends" || fail "Depends lacks $need"
done

root="$work/root"
dpkg -x "$deb" "$root"
expect_file() { [ -f "$root/$1" ] || fail "missing /$1"; }
for f in usr/bin/tessaly usr/bin/tessaly-gui; do
  expect_file "$f"; [ -x "$root/$f" ] || fail "/$f is not executable"
done
expect_file usr/share/applications/tessaly-gui.desktop
expect_file usr/share/bash-completion/completions/tessaly
expect_file usr/share/doc/tessaly/html/index.html
for size in 16 24 32 48 64 128 256; do
  icon=usr/share/icons/hicolor/${size}x${size}/apps/tessaly-gui.png
  expect_file "$icon"
  file "$root/$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not ${size}x${size}"
done
man_page() { ls "$root"/usr/share/man/man1/"$1".1* 2>/dev/null | head -1; }
for page in tessaly tessaly-gui; do
  f=$(man_page "$page"); [ -n "$f" ] || fail "no manual page $page"
  rendered=$(MANWIDTH=80 man -l "$f" 2>"$work/man.err" | col -b)
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man -l $page warns"; }
  grep -q "^NAME" <<<"$rendered" || fail "man -l $page: no NAME section"
  grep -Eq "^ *$page +- " <<<"$rendered" || fail "man -l $page: no name line"
done

# The desktop entry: valid, and everything it names is installed.
entry="$root/usr/share/applications/tessaly-gui.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$root/usr/bin/$exec_program" ] || fail "Exec names $exec_program, not in /usr/bin"
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "Icon $icon_name not in hicolor"
grep -qx "MimeType=application/vnd.ms-access;" "$entry" || fail "MimeType"
grep -qx "Categories=Office;Database;" "$entry" || fail "Categories"
if [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
  grep -q 'type="application/vnd.ms-access"' /usr/share/mime/packages/freedesktop.org.xml ||
    fail "application/vnd.ms-access is not a known MIME type"
fi

# Nothing outside /usr, and the programs run from the unpacked root.
[ "$(ls "$root")" = "usr" ] || fail "files outside /usr: $(ls "$root")"
"$root/usr/bin/tessaly" --version >/dev/null || fail "tessaly --version"
echo "installed files:"
(cd "$root" && find . -type f | sort)
echo "package test passed"

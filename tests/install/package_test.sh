#!/bin/sh
# The Debian package: built from the source tree by scripts/package (lintian
# included), or taken from $CORVANE_DEB, then extracted into a scratch root
# and checked as a user would find it: the layout, the conffile, the file
# type section kept through stripping, the images found from anywhere in
# the extracted (so moved) tree, and the installed dock's --version and
# --help without a display.
set -eu
source=$1
out=$2
probe=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

if [ -n "${CORVANE_DEB:-}" ]; then
  deb=$CORVANE_DEB
else
  rm -rf "$out"
  "$source/scripts/package" "$out" >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; exit 1; }
  rm -f "$root.log"
  deb=$(ls "$out"/corvane-dock_*.deb | grep -v dbgsym)
fi
echo "package: $deb"
dpkg -x "$deb" "$root"

fail=0
for f in usr/bin/corvane-dock usr/bin/corvane-dock-ctl \
         usr/share/corvane-dock/images/dock_team_button.png \
         usr/share/corvane-dock/images/dock_window_button.png \
         usr/share/applications/corvane-dock.desktop \
         etc/xdg/autostart/corvane-dock.desktop \
         usr/share/man/man1/corvane-dock.1.gz usr/share/man/man1/corvane-dock-ctl.1.gz \
         usr/share/doc/corvane-dock/copyright; do
  [ -f "$root/$f" ] || { echo "missing: /$f"; fail=1; }
done
for f in usr/bin/corvane-dock usr/bin/corvane-dock-ctl; do
  [ -x "$root/$f" ] || { echo "not executable: /$f"; fail=1; }
done
[ ! -e "$root/usr/etc" ] || { echo "the package has /usr/etc"; fail=1; }
dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qx /etc/xdg/autostart/corvane-dock.desktop \
  || { echo "the autostart entry is not a conffile"; fail=1; }
# The conffile stays after `apt remove`: TryExec keeps sessions from
# starting a dock that is no longer there.
grep -qx 'TryExec=/usr/bin/corvane-dock' "$root/etc/xdg/autostart/corvane-dock.desktop" \
  || { echo "the autostart entry has no TryExec line"; fail=1; }

# KWin grants the window list to the program an entry names by its path.
for f in usr/share/applications/corvane-dock.desktop etc/xdg/autostart/corvane-dock.desktop; do
  grep -qx 'Exec=/usr/bin/corvane-dock' "$root/$f" \
    || { echo "/$f: $(grep '^Exec' "$root/$f"), not Exec=/usr/bin/corvane-dock"; fail=1; }
  grep -qx 'X-KDE-Wayland-Interfaces=org_kde_plasma_window_management' "$root/$f" \
    || { echo "/$f: no X-KDE-Wayland-Interfaces for the window list"; fail=1; }
done

readelf -p BEOS:TYPE "$root/usr/bin/corvane-dock" 2>&1 | grep -q 'application/x-vnd.Be-elfexecutable' \
  || { echo "the file type section did not survive the package build"; fail=1; }

cp "$probe" "$root/usr/bin/image_probe"
images=$(cd / && "$root/usr/bin/image_probe" images/dock_team_button.png images/dock_window_button.png) \
  || { echo "images not found in the extracted tree: $images"; fail=1; }

version=$(dpkg-deb -f "$deb" Version)
said=$(env -u DISPLAY "$root/usr/bin/corvane-dock" --version) \
  || { echo "corvane-dock --version failed"; fail=1; }
[ "$said" = "corvane-dock $version" ] \
  || { echo "corvane-dock --version said '$said', the package is $version"; fail=1; }
help=$(env -u DISPLAY "$root/usr/bin/corvane-dock" --help) \
  || { echo "corvane-dock --help failed"; fail=1; }
echo "$help" | grep -q '^usage: corvane-dock' || { echo "corvane-dock --help said: $help"; fail=1; }

[ $fail -eq 0 ] && echo "package layout: ok"
exit $fail

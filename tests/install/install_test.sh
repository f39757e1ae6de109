#!/bin/sh
# Installs into a temporary prefix and checks the layout, the file type
# section, and that an executable in the prefix finds the images from any
# working directory; then installs for the prefix /usr into a staging
# directory, where the autostart entry belongs in /etc.
set -eu
build=$1
probe=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
for f in bin/corvane-dock bin/corvane-dock-ctl \
         share/corvane-dock/images/dock_team_button.png \
         share/corvane-dock/images/dock_window_button.png \
         share/applications/corvane-dock.desktop \
         etc/xdg/autostart/corvane-dock.desktop \
         share/man/man1/corvane-dock.1 share/man/man1/corvane-dock-ctl.1; do
  if [ ! -f "$prefix/$f" ]; then echo "missing: $f"; fail=1; fi
done
[ -x "$prefix/bin/corvane-dock" ] || { echo "corvane-dock is not executable"; fail=1; }
# KWin trusts with its window list only the program an entry's Exec names by
# its absolute path, and only for the interfaces the entry lists.
entry_names() {
  grep -qx "Exec=$2" "$1" || { echo "$1: no Exec=$2: $(grep '^Exec' "$1")"; fail=1; }
  grep -qx 'X-KDE-Wayland-Interfaces=org_kde_plasma_window_management' "$1" \
    || { echo "$1: no X-KDE-Wayland-Interfaces for the window list"; fail=1; }
  # A session skips an entry whose program has gone: removing the package
  # keeps the autostart conffile.
  grep -qx "TryExec=$2" "$1" || { echo "$1: no TryExec=$2"; fail=1; }
}
entry_names "$prefix/share/applications/corvane-dock.desktop" "$prefix/bin/corvane-dock"
entry_names "$prefix/etc/xdg/autostart/corvane-dock.desktop" "$prefix/bin/corvane-dock"

section=$(readelf -p BEOS:TYPE "$prefix/bin/corvane-dock")
echo "$section" | grep -q 'application/x-vnd.Be-elfexecutable' \
  || { echo "no file type section: $section"; fail=1; }
echo "$section" | grep -q 'MIMS' || { echo "file type section has no MIMS code"; fail=1; }

# The probe stands where the dock stands and asks from elsewhere.
cp "$probe" "$prefix/bin/image_probe"
out=$(cd / && "$prefix/bin/image_probe" images/dock_team_button.png images/dock_window_button.png) \
  || { echo "images not found from /: $out"; fail=1; }
echo "$out" | grep -q 'dock_team_button.png 40x40' || { echo "hover overlay: $out"; fail=1; }

# The prefix /usr: sessions read /etc/xdg/autostart, never /usr/etc.
staged="$prefix/staged"
DESTDIR="$staged" cmake --install "$build" --prefix /usr >/dev/null
[ -f "$staged/etc/xdg/autostart/corvane-dock.desktop" ] \
  || { echo "prefix /usr: no /etc/xdg/autostart/corvane-dock.desktop"; fail=1; }
[ ! -e "$staged/usr/etc" ] || { echo "prefix /usr: installed into /usr/etc"; fail=1; }
[ -x "$staged/usr/bin/corvane-dock" ] || { echo "prefix /usr: no /usr/bin/corvane-dock"; fail=1; }
# The path the program has once installed, not the staging directory's.
entry_names "$staged/usr/share/applications/corvane-dock.desktop" /usr/bin/corvane-dock
entry_names "$staged/etc/xdg/autostart/corvane-dock.desktop" /usr/bin/corvane-dock

[ $fail -eq 0 ] && echo "install layout: ok"
exit $fail

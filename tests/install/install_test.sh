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
grep -q '^Exec=corvane-dock$' "$prefix/share/applications/corvane-dock.desktop" \
  || { echo "desktop entry has no Exec line"; fail=1; }
# A session skips an entry whose program has gone: removing the package
# keeps the autostart conffile.
for entry in share/applications/corvane-dock.desktop etc/xdg/autostart/corvane-dock.desktop; do
  grep -q '^TryExec=corvane-dock$' "$prefix/$entry" || { echo "$entry has no TryExec line"; fail=1; }
done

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

[ $fail -eq 0 ] && echo "install layout: ok"
exit $fail

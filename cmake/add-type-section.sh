#!/bin/sh
# Writes the executable's file type into a named ELF section "BEOS:TYPE":
# the type code "MIMS", the id 1 (32-bit little-endian) and the value,
# NUL-terminated. `readelf -p BEOS:TYPE <file>` shows it.
set -eu
exe=$1
blob=$(mktemp)
trap 'rm -f "$blob"' EXIT
printf 'MIMS\001\000\000\000application/x-vnd.Be-elfexecutable\000' > "$blob"
objcopy --remove-section=BEOS:TYPE "$exe" 2>/dev/null || true
objcopy --add-section "BEOS:TYPE=$blob" --set-section-flags "BEOS:TYPE=noload,readonly" "$exe"

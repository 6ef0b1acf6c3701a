#!/usr/bin/env bash
# The page's light or dark look follows the desktop's colour-scheme key alone, as the host's window
# background does: dark when only that key says prefer-dark (the GTK theme is left as it is), and light
# again, at once, when the key changes while the page is open.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

gsettings_file="$tmp/home/.config/glib-2.0/settings/keyfile"
set_scheme() {
  mkdir -p "$(dirname "$gsettings_file")"
  printf '[org/gnome/desktop/interface]\ncolor-scheme=%s\n' "'$1'" >"$gsettings_file.new"
  mv "$gsettings_file.new" "$gsettings_file"
}
export GSETTINGS_BACKEND=keyfile

start_display
set_scheme prefer-dark
start_host "$repo/tests/smoke/native_theme_page.js"
line=$(wait_line "THEME first") || fail "the page never reported"
[ "$line" = "THEME first dark=true background=rgb(22, 26, 32)" ] || fail "page report: '$line'"
screenshot native-theme-dark 800

set_scheme default
line=$(wait_line "THEME changed") || fail "the page did not follow the changed key"
[ "$line" = "THEME changed dark=false background=rgb(243, 245, 248)" ] || fail "page report: '$line'"
stop_host || fail "SIGTERM ended the host with $?"
echo "2 passed, 0 failed"

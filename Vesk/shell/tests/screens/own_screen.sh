#!/bin/sh
# own_screen.sh WIDTHxHEIGHTxDEPTH COMMAND...: runs the command on a virtual X screen of its own.
# Xvfb picks a free display itself (-displayfd) and says which once it takes connections; xvfb-run
# -a guesses one from lock files instead, so two tests started at the same moment can land on one
# display, and the second one's window manager then finds the screen taken.
size=$1
shift
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
xvfb=$!
read -r display <"$dir/display"
if [ -z "$display" ]; then
  echo "own_screen: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$dir"
exit $status

#!/bin/sh
# Runs the command on the X display it was given (own_screen.sh), under the openbox window manager, once
# openbox has taken the screen: the main window is then framed as on a desktop, its title bar and
# buttons drawn by the window manager around it.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "with_window_manager: openbox did not take the screen" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
# Tells the tests a frame will come, so that they wait for it rather than judge an unframed window.
VESK_WINDOW_MANAGER=openbox "$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status

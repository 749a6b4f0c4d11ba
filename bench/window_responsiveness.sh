#!/usr/bin/env bash
# The window during a search of five ~10 MB Shift_JIS files full of a keyword
# (about 460,000 rows): the longest gap between event-loop turns, and the time
# from stop to the end message, under a virtual display with and without the
# accessibility bridge (a screen reader's view of the window).
#
#   bench/window_responsiveness.sh [BUILD_DIR]   (default: build-rel)
#
# Needs xvfb-run, dbus-run-session and at-spi2-core (the accessibility bus).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$top/build-rel}/bin/bench/bench_window
runs=${RUNS:-3}

run() {  # label, then the bench's arguments
  local label=$1
  shift
  for _ in $(seq "$runs"); do
    # With accessibility, the bus is told a screen reader is on, as a desktop does.
    dbus-run-session -- sh -c '
      [ -z "$A11Y" ] || dbus-send --session --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true
      exec xvfb-run -a "$@"' sh env QT_QPA_PLATFORM=xcb $A11Y "$bench" "$@" 2>/dev/null |
      awk -v label="$label" '/^(seconds|longest_gap_ms|gaps_over_50ms|rows|stop_to_end_ms|platform) /{out = out " " $0} END {print label ":" out}'
  done
}

export A11Y
A11Y= run "search" --big 5
A11Y=QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 run "search, accessibility on" --big 5
A11Y= run "stop at 1.5 s" --big 5 --stop-after 1500
A11Y=QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 run "stop at 1.5 s, accessibility on" --big 5 --stop-after 1500

#!/usr/bin/env bash
# The CPU an idle app costs: the release build's kalimora against the demo server, for a short
# and a long --seconds run, headless and (signed in, with Xvfb) in a window. An app that sleeps
# when it has nothing to do costs about the same for both: launch is most of it.
#
#   bench/idle_cpu.sh [SHORT LONG [ROUNDS]]      (defaults: 3 20 3)
#
# Build first: cmake --build --preset release --target kalimora demo-server
# Prints one line a run: mode, seconds, user+system CPU seconds, and the long/short ratio of the
# medians per mode.
set -euo pipefail
cd "$(dirname "$0")/.."
short=${1:-3}
long=${2:-20}
rounds=${3:-3}
app=build/release/src/kalimora
server=build/release/tools/demo-server/demo-server
[ -x "$app" ] && [ -x "$server" ] || { echo "idle_cpu: build kalimora and demo-server (release) first" >&2; exit 1; }

work=$(mktemp -d -t kalimora-idle.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --port 0 --root "$(pwd)/resources/demo" >"$work/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^KALIMORA_HOSTS=\*=127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "idle_cpu: the demo server did not start" >&2; exit 1; }

modes=(headless)
if command -v Xvfb >/dev/null; then
  Xvfb :97 -screen 0 800x1200x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  modes+=(window)
fi

# CPU seconds (user + system) of one run.
cpu() {
  local mode=$1 seconds=$2 extra=()
  [ "$mode" = window ] && extra=(--window)
  local home="$work/home-$mode"
  mkdir -p "$home"
  DISPLAY=:97 KALIMORA_HOSTS="*=127.0.0.1:$port" /usr/bin/time -f "%U %S" -o "$work/t" \
    "$app" --home "$home" --seconds "$seconds" "${extra[@]}" >/dev/null 2>>"$work/app.log"
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for mode in "${modes[@]}"; do
  cpu "$mode" 1 >/dev/null  # a first launch fills the caches; not counted
  : >"$work/s"; : >"$work/l"
  for _ in $(seq 1 "$rounds"); do  # interleaved, so the machine's load falls on both
    s=$(cpu "$mode" "$short"); echo "$s" >>"$work/s"; echo "$mode ${short}s cpu $s"
    l=$(cpu "$mode" "$long"); echo "$l" >>"$work/l"; echo "$mode ${long}s cpu $l"
  done
  ms=$(median <"$work/s"); ml=$(median <"$work/l")
  awk -v m="$mode" -v s="$ms" -v l="$ml" -v a="$short" -v b="$long" \
    'BEGIN { printf "%s: median %ss %.3f cpu s, %ss %.3f cpu s, ratio %.2f\n", m, a, s, b, l, l / s }'
done

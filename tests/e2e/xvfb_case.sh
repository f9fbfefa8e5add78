# shellcheck shell=bash
# What the end-to-end cases on a private Xvfb share, sourced by window_e2e.sh and pixels_e2e.sh:
# the case's folder, its cleanup, skip and fail, and the server. The sourcing script sets
# case_name and kind (its name in messages and folders) first, and defines own_pids, which
# prints the pids of its own processes to end before the server.

: "${case_name:?set by the sourcing script}" "${kind:?set by the sourcing script}"
work=$(mktemp -d "${TMPDIR:-/tmp}/telskar-$kind-e2e.XXXXXX")
xvfb_pid=""
passed=0

cleanup() {
  local pid
  for pid in $(own_pids) $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "$xvfb_pid" ]; then
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ "$passed" = 1 ] && [ "${TELSKAR_E2E_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  elif [ "$passed" = 1 ]; then
    echo "$kind e2e '$case_name': screenshots kept in $work"
  else
    echo "$kind e2e '$case_name' failed; screenshots and logs kept in $work" >&2
  fi
}
trap cleanup EXIT

# Skips the case, saying why; ctest reports it as skipped.
skip() {
  echo "skipped: $*"
  passed=1
  exit 77
}

fail() {
  echo "FAIL ($case_name): $*" >&2
  if [ -s "$work/stderr" ]; then
    echo "--- telskar's stderr:" >&2
    cat "$work/stderr" >&2
  fi
  exit 1
}

# A display of our own: Xvfb takes the first free number itself (-displayfd), so that tests
# running side by side never share one, and writes it to fd 3 once it takes connections.
# -noreset: by default the server starts itself over when its last client leaves, refusing
# connections meanwhile, so that telskar, coming just after xdpyinfo, now and then found no
# display.
start_xvfb() {
  local depth=${1:-24}
  Xvfb -displayfd 3 -screen 0 "1600x1200x$depth" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -s "$work/display" ]; then
      DISPLAY=":$(head -n 1 "$work/display")"
      export DISPLAY
      timeout 5 xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  fail "Xvfb did not come up within 10 s"
}

# A second window ("another window", class other) to take the focus, with xmessage's options
# given; returns once it shows: its window in $other, its process in $other_pid (which the
# script's own_pids names, so that it ends with the case).
open_other_window() {
  xmessage -name other "$@" "another window" >/dev/null 2>&1 &
  # shellcheck disable=SC2034  # the script's own_pids reads it
  other_pid=$!
  other=""
  for _ in $(seq 100); do
    other=$(timeout 2 xdotool search --onlyvisible --classname '^other$' 2>/dev/null | head -n 1 || true)
    [ -n "$other" ] && break
    sleep 0.1
  done
  [ -n "$other" ] || fail "the second window did not appear"
}

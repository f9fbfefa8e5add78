#!/usr/bin/env bash
# One end-to-end case of the window front-end, as a user would meet it: the built telskar in a
# window on a private Xvfb server of its own, real key events from xdotool, and screenshots of
# the window compared pixel by pixel with the renderer's picture of a headless run of the same
# keys. Needs no display, terminal or window manager; every wait is bounded.
#
#   window_e2e.sh list                                 the cases, one a line (CMake reads it)
#   window_e2e.sh CASE TELSKAR WINDOW_TOOL WINDOW_CLOSE
# fullscreen and wm_close run a window manager (openbox) as a desktop has; the others run none.
# A case whose tool is missing is skipped with its reason and exit code 77.
# With TELSKAR_E2E_KEEP=1 the screenshots (screen-*.png) are kept after a pass as well.
set -euo pipefail

# The cases are the functions case_NAME below.
if [ "${1:-}" = list ]; then
  sed -n 's/^case_\([a-z0-9_]*\)() {.*$/\1/p' "$0"
  exit 0
fi

case_name=$1
telskar=$2
tool=$3
closer=$4

kind=window
wm_pid=""
app_pid=""
other_pid=""
own_pids() { echo "$app_pid" "$wm_pid" "$other_pid"; }
# shellcheck source-path=SCRIPTDIR source=xvfb_case.sh
. "$(dirname "$0")/xvfb_case.sh"

# A window manager, for the cases that need one; skips the case where none is installed.
start_wm() {
  command -v openbox >/dev/null || skip "no window manager (openbox) installed"
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    timeout 2 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "the window manager ended: $(cat "$work/wm.log")"
    sleep 0.1
  done
  fail "the window manager did not come up within 5 s"
}

# Waits (at most 10 s) for the window of the telskar just started as app_pid, sets wid to it and
# gives it the keyboard focus (with no window manager, nobody else does).
await_window() {
  wid=""
  for _ in $(seq 100); do
    wid=$(timeout 2 xdotool search --onlyvisible --name '^TELSKAR' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "telskar ended before its window appeared"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no TELSKAR window within 10 s"
  timeout 5 xdotool windowfocus "$wid" || fail "cannot focus the window"
}

# Starts telskar with the given options (stdout and stderr to files) and waits for its window.
start_telskar() {
  unset WAYLAND_DISPLAY
  "$telskar" --window "$@" >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  await_window
}

# The window's drawable size, e.g. 1280x1000.
window_size() {
  timeout 5 xwininfo -id "$wid" 2>/dev/null |
    awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# The factors from the title, e.g. "TELSKAR — CGA 640×200 ×2×5" gives 2x5.
title_scale() {
  local title
  title=$(timeout 5 xdotool getwindowname "$wid") || return 1
  echo "$title" | sed -n 's/.*×\([0-9]*\)×\([0-9]*\)$/\1x\2/p'
}

# Waits (at most 10 s) until the window shows what the program shows after the typed keys.
expect_screen() {
  local keys=$1
  shift
  local shot="$work/shot.xwd"
  local scale=""
  for _ in $(seq 40); do
    scale=$(title_scale || true)
    if [ -n "$scale" ] &&
       timeout 5 xwd -id "$wid" -silent >"$shot" 2>/dev/null &&
       "$tool" compare --keys "$keys" --shot "$shot" --scale "$scale" "$@" 2>"$work/compare.log"; then
      convert "xwd:$shot" "$work/screen-${keys:-menu}.png" 2>/dev/null || true
      echo "ok: the window shows the screen after keys '${keys}' (scale $scale)"
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "telskar ended while the screen after '$keys' was expected"
    sleep 0.25
  done
  mkdir -p "$work/report"
  "$tool" compare --keys "$keys" --shot "$shot" --scale "${scale:-1x1}" --report-dir "$work/report" "$@" ||
    true
  local size
  size=$(window_size || true)
  fail "the window never showed the screen after keys '$keys' (title scale '${scale}', window $size)"
}

# Checks the window's drawable size and the factors its title names (worked out by hand).
expect_geometry() {
  local want_size=$1 want_scale=$2 size="" scale=""
  for _ in $(seq 40); do
    size=$(window_size)
    scale=$(title_scale || true)
    [ "$size" = "$want_size" ] && [ "$scale" = "$want_scale" ] && break
    sleep 0.25
  done
  [ "$size" = "$want_size" ] || fail "window is $size, expected $want_size"
  [ "$scale" = "$want_scale" ] || fail "title names the factors $scale, expected $want_scale"
  echo "ok: window $size, factors $scale"
}

press() {
  timeout 5 xdotool key --clearmodifiers "$1" || fail "xdotool could not press $1"
}

# The menu in a window of this drawable size, at 2 x 5 (the factors at every size the full-screen
# cases meet); with "toggled" first, after an Alt+Enter.
menu_at() {
  if [ "$1" = toggled ]; then
    press alt+Return
    shift
  fi
  expect_geometry "$1" 2x5
  expect_screen ""
}

# Presses the key with this X key code (the PC's scan code + 8), whatever the layout makes of
# it: a number, not a keysym name, so that no modifier comes along with a dead key.
press_keycode() {
  timeout 5 xdotool key "$1" || fail "xdotool could not press key code $1"
}

# Switches the X server's keyboard to a layout (setxkbmap's arguments) before telskar starts.
use_layout() {
  command -v setxkbmap >/dev/null || skip "no setxkbmap (x11-xkb-utils) installed"
  timeout 5 setxkbmap "$@" || fail "setxkbmap $* failed"
}

# telskar refuses a video driver that shows nothing: one line, exit 1, nothing else on stderr.
refuses_driver() {
  local driver=$1 code=0
  SDL_VIDEODRIVER=$driver timeout 10 "$telskar" --window >"$work/stdout" 2>"$work/stderr" ||
    code=$?
  [ "$code" = 1 ] || fail "exit code $code with SDL_VIDEODRIVER=$driver, expected 1"
  local want="telskar: cannot open a window: the video driver \"$driver\" (SDL_VIDEODRIVER)"
  want+=" shows no window and takes no keys; unset SDL_VIDEODRIVER or name a real one (x11, wayland)"
  [ "$(cat "$work/stderr")" = "$want" ] || fail "stderr with SDL_VIDEODRIVER=$driver: '$(cat "$work/stderr")'"
  [ ! -s "$work/stdout" ] || fail "unexpected output: $(cat "$work/stdout")"
  echo "ok: SDL_VIDEODRIVER=$driver refused in one line, exit code 1"
}

# Waits (at most 10 s) for telskar to end and checks its exit code.
expect_exit() {
  local want=$1
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "telskar still runs 10 s after it should have ended"
  fi
  local code=0
  wait "$app_pid" || code=$?
  app_pid=""
  [ "$code" = "$want" ] || fail "exit code $code, expected $want"
  echo "ok: telskar ended with exit code $code"
}

# From the menu through the colour panel and the chart back to the menu, each screen checked
# (extra arguments go to expect_screen), then q: the program must end with 0.
walk_chart_and_quit() {
  press c
  expect_screen "c" "$@"
  press space
  expect_screen "c_" "$@"
  press space
  expect_screen "c__" "$@"
  press q
  expect_exit 0
}

# The processor time telskar has used so far, in clock ticks ("" once it has gone).
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$app_pid/stat" 2>/dev/null || true
}

# The X server goes away under a running telskar (SIGTERM, or SIGKILL: no goodbye at all) after
# the keys, each checked on the screen: telskar ends within 1 s, using next to no processor time
# meanwhile, with exit code 1 and one line that says what happened.
display_gone() {
  local signal=$1 keys=$2
  shift 2
  start_telskar "$@"
  expect_screen "" "$@"
  local typed="" key
  for key in $keys; do
    press "$key"
    typed+=$([ "$key" = space ] && echo _ || echo "$key")
    if [ "$*" = "--adapter mda" ] && [ "$typed" = a ]; then
      # The tool's headless run lets the notice's 30 s pass at once, so it cannot picture the
      # notice itself; the mono and terminal cases check that screen.
      sleep 0.5
    else
      expect_screen "$typed" "$@"
    fi
  done
  local before last now start end
  before=$(cpu_ticks)
  last=$before
  start=$(date +%s%N)
  kill -"$signal" "$xvfb_pid"
  while kill -0 "$app_pid" 2>/dev/null; do
    now=$(cpu_ticks)
    [ -n "$now" ] && last=$now
    [ $(($(date +%s%N) - start)) -lt 3000000000 ] || break
    sleep 0.005
  done
  end=$(date +%s%N)
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  kill -0 "$app_pid" 2>/dev/null && fail "telskar still runs 3 s after its X server went away"
  local took_ms=$(((end - start) / 1000000)) code=0
  wait "$app_pid" || code=$?
  app_pid=""
  [ "$took_ms" -le 1000 ] || fail "telskar took $took_ms ms to end after its X server went away"
  # 10 ticks are 0.1 s: a loop that spins while it waits for the lost server uses far more.
  [ $((last - before)) -le 10 ] ||
    fail "telskar used $((last - before)) ticks of processor time after its X server went away"
  [ "$code" = 1 ] || fail "exit code $code after the X server went away, expected 1"
  local message
  message=$(cat "$work/stderr")
  [ "$message" = "telskar: the display $DISPLAY went away (its X server closed the connection)" ] ||
    fail "message after the X server went away: '$message'"
  echo "ok: the X server went away (SIG$signal); telskar ended in $took_ms ms," \
    "$((last - before)) ticks, exit code 1, message '$message'"
}

# The cases, each a function case_NAME (`list` reads their names from here).
case_menu() {
  start_telskar
  expect_screen ""
  press q
  expect_exit 0
}

# No front-end named: where a graphical display answers, the automatic choice is the window.
case_auto() {
  unset WAYLAND_DISPLAY
  "$telskar" >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  await_window
  expect_screen ""
  press q
  expect_exit 0
}

case_chart() {
  start_telskar
  expect_screen ""
  walk_chart_and_quit
}

case_alignment() {
  start_telskar
  expect_screen ""
  press a
  expect_screen "a"
  press space
  expect_screen "a_"
  press space
  expect_screen "a__"
  press q
  expect_exit 0
}

case_quit() {
  start_telskar
  expect_screen ""
  press q
  expect_exit 0
  # Standard output is no terminal here: the farewell stays off it.
  [ ! -s "$work/stdout" ] || fail "unexpected output on a non-terminal: $(cat "$work/stdout")"
}

case_farewell() {
  # Under a terminal (script gives one) the farewell that vanished with the window is printed.
  command -v script >/dev/null || skip "no script(1)"
  unset WAYLAND_DISPLAY
  script -qefc "'$telskar' --window" "$work/typescript" </dev/null >"$work/stdout" 2>"$work/stderr" &
  app_pid=$!
  await_window
  expect_screen ""
  press q
  expect_exit 0
  # The last screen's only text, at the terminal's left edge, and nothing else (script's own
  # first and last lines aside).
  local printed
  printed=$(grep -v '^Script ' "$work/typescript" | tr -d '\r')
  [ "$printed" = "Thank you for trying TELSKAR" ] ||
    fail "the terminal got other than the farewell: $(cat -v "$work/typescript")"
  echo "ok: the farewell reached the terminal"
}

case_close() {
  start_telskar
  expect_screen ""
  "$closer" "$wid" || fail "could not ask the window to close"
  expect_exit 0
  [ ! -s "$work/stdout" ] || fail "unexpected output: $(cat "$work/stdout")"
}

case_mono() {
  start_telskar --adapter mda
  expect_screen "" --adapter mda
  walk_chart_and_quit --adapter mda
}

case_resize() {
  start_telskar
  # 90% of the 1600 x 1200 screen is 1440 x 1080: 1280 x 1000, 2 x 5, is the first window.
  expect_geometry 1280x1000 2x5
  expect_screen ""
  # 700 x 500 fits 1 x 2 only (640 x 400), centred with 30 and 50 pixels of border.
  timeout 5 xdotool windowsize "$wid" 700 500 || fail "cannot resize the window"
  expect_geometry 700x500 1x2
  expect_screen ""
  # 1500 x 1100: 2 x 5 again, centred. (At the screen's corner, so that all of it shows.)
  timeout 5 xdotool windowmove "$wid" 0 0 windowsize "$wid" 1500 1100 ||
    fail "cannot move and resize the window"
  expect_geometry 1500x1100 2x5
  walk_chart_and_quit
}

# A window narrower than the picture (no window manager holds it to its minimum size): the
# picture, centred, overhangs both sides and only its middle shows, at every change.
case_narrow() {
  start_telskar
  expect_screen ""
  # 600 x 400 fits 1 x 2 only in height (640 x 400): 20 columns cut on each side.
  timeout 5 xdotool windowsize "$wid" 600 400 || fail "cannot resize the window"
  expect_geometry 600x400 1x2
  expect_screen ""
  press a
  expect_screen "a"
  press space
  expect_screen "a_"
  press space
  expect_screen "a__"
  # 501 x 150, smaller than the picture both ways: 1 x 1, 69 columns cut on the left, 70 on the
  # right, 25 rows above and below.
  timeout 5 xdotool windowsize "$wid" 501 150 || fail "cannot resize the window"
  expect_geometry 501x150 1x1
  expect_screen "a__"
  walk_chart_and_quit
}

case_fullscreen() {
  start_wm
  start_telskar --fullscreen
  # The whole 1600 x 1200 screen: 2 x 5 (1280 x 1000) centred in the border.
  menu_at 1600x1200
  menu_at toggled 1280x1000
  menu_at toggled 1600x1200
  press q
  expect_exit 0
}

case_fullscreen_bare() {
  # No window manager: Alt+Enter has the window cover the whole screen itself, and back; the
  # picture is composed for the size the window really has after every toggle.
  start_telskar
  menu_at 1280x1000
  for _ in 1 2; do
    menu_at toggled 1600x1200
    menu_at toggled 1280x1000
  done
  walk_chart_and_quit
}

case_fullscreen_bare_start() {
  start_telskar --fullscreen
  menu_at 1600x1200
  menu_at toggled 1280x1000
  press q
  expect_exit 0
}

# German layout: the key right of 0 is the dead acute, the key left of 1 the dead circumflex.
dead_keys_de() {
  use_layout de
  start_telskar
  expect_screen ""
  press_keycode 54  # c
  expect_screen "c"
  # The dead acute alone ends the colour panel's wait.
  press_keycode 21
  expect_screen "c_"
  # Dead circumflex then a compose one key, â, which is no menu letter (an a would open the
  # alignment pattern); each press ends a wait: the dead key ends the chart's.
  press_keycode 49
  expect_screen "c__"
  press_keycode 38
  sleep 0.3
  expect_screen "c__"
  # An a alone is the alignment pattern's letter.
  press_keycode 38
  expect_screen "c__a"
  press space
  expect_screen "c__a_"
  press space
  expect_screen "c__a__"
  # Dead acute then q do not combine: two presses, the acute's and q, which quits the menu.
  press_keycode 21
  press_keycode 24
  expect_exit 0
}

case_dead_keys_de() {
  dead_keys_de
}

# Dead keys compose whatever the user's locale, a minimal system's C (LANG unset) included.
case_dead_keys_de_no_locale() {
  unset LANG LC_ALL LC_CTYPE
  dead_keys_de
}

case_dead_keys_de_lc_all_c() {
  export LANG=C.UTF-8 LC_ALL=C
  dead_keys_de
}

case_dead_keys_us_intl() {
  # US international: the quote key is a dead acute; with a it composes á, with q nothing.
  use_layout us intl
  start_telskar
  expect_screen ""
  press_keycode 54  # c
  expect_screen "c"
  press_keycode 48  # the dead acute alone ends the panel's wait
  expect_screen "c_"
  press space  # composes the quote itself, a press that ends the chart's
  expect_screen "c__"
  press_keycode 48
  press_keycode 38  # with the dead acute, á: no menu letter (an a would open the pattern)
  sleep 0.3
  expect_screen "c__"
  press_keycode 48
  press_keycode 24  # acute and q: two presses, and q quits
  expect_exit 0
}

case_depth16() {
  # A 16-bit display: black and white exact, every other colour the nearest the display has.
  start_telskar
  expect_screen "" --depth 16
  press c
  expect_screen "c" --depth 16
  press space
  expect_screen "c_" --depth 16
  press space
  expect_screen "c__" --depth 16
  press a
  expect_screen "a" --depth 16
  press space
  expect_screen "a_" --depth 16
  press space
  expect_screen "a__" --depth 16
  press q
  expect_exit 0
}

case_driver_dummy() {
  refuses_driver dummy
}

case_driver_offscreen() {
  refuses_driver offscreen
}

case_wayland_quiet() {
  # A Wayland display that does not answer, without XDG_RUNTIME_DIR: the Wayland library's
  # own complaint about it stays off the terminal; the user reads our one line.
  code=0
  env -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=telskar-e2e-none timeout 10 "$telskar" \
    --window >"$work/stdout" 2>"$work/stderr" || code=$?
  [ "$code" = 1 ] || fail "exit code $code, expected 1"
  message=$(cat "$work/stderr")
  case "$message" in
    "telskar: cannot open a window: the display telskar-e2e-none does not answer ("*")") ;;
    *) fail "stderr: '$message'" ;;
  esac
  [ "$(wc -l <"$work/stderr")" = 1 ] || fail "more than one line on stderr: '$message'"
  echo "ok: one line, exit code 1: '$message'"
}

case_modifiers() {
  # Shift, Ctrl and Alt alone end a wait and leave no key; Esc quits from the menu.
  start_telskar
  expect_screen ""
  press c
  expect_screen "c"
  press shift
  expect_screen "c+"
  press ctrl
  expect_screen "c++"
  press alt
  expect_screen "c++"
  press Escape
  expect_exit 0
}

case_chords() {
  # A chord is one press, the key's: Shift+X at the colour panel shows the chart (the X ends
  # the panel), Shift+C at the chart ends it and starts nothing at the menu, Ctrl+C at the
  # alignment panel shows the pattern.
  start_telskar
  expect_screen ""
  press c
  expect_screen "c"
  press shift+x
  expect_screen "cX"
  press shift+c
  expect_screen "cXC"
  sleep 0.5  # a C that acted at the menu would have started the colour test by now
  expect_screen "cXC"
  press a
  expect_screen "cXCa"
  press ctrl+c
  expect_screen "cXCa+"
  press space
  expect_screen "cXCa+_"
  press q
  expect_exit 0
}

case_windows_menu() {
  # The Windows and Menu keys end a wait, alone at their release; with another key they are
  # part of its press (Windows+F1 at the alignment panel shows the pattern).
  start_telskar
  expect_screen ""
  press c
  expect_screen "c"
  press super
  expect_screen "c+"
  press Menu
  expect_screen "c++"
  press a
  expect_screen "c++a"
  press super+F1
  expect_screen "c++a+"
  press Super_R
  expect_screen "c++a++"
  press q
  expect_exit 0
}

case_focus_modifiers() {
  # A modifier that goes down here and comes up after the focus went to another window is
  # nothing (Alt+Tab), and so is one that went down there and comes up here.
  command -v xmessage >/dev/null || skip "no second X client (xmessage) installed"
  start_telskar
  expect_screen ""
  press c
  expect_screen "c"
  # shellcheck disable=SC2119  # xmessage's defaults
  open_other_window
  timeout 5 xdotool keydown Alt_L || fail "xdotool could not hold Alt"
  sleep 0.2
  timeout 5 xdotool windowfocus --sync "$other" || fail "cannot focus the second window"
  timeout 5 xdotool keyup Alt_L || fail "xdotool could not release Alt"
  timeout 5 xdotool keydown Control_L || fail "xdotool could not hold Ctrl"
  timeout 5 xdotool windowfocus --sync "$wid" || fail "cannot focus the window again"
  sleep 0.2
  timeout 5 xdotool keyup Control_L || fail "xdotool could not release Ctrl"
  sleep 0.5
  expect_screen "c"
  press space
  expect_screen "c_"
  press shift
  expect_screen "c_+"
  press q
  expect_exit 0
}

case_repeat() {
  # A key held down repeats, and each repeat is a press, as on the PC: space held at the
  # colour panel ends the panel's wait and then the chart's.
  start_telskar
  expect_screen ""
  press c
  expect_screen "c"
  timeout 5 xdotool keydown space || fail "xdotool could not hold space"
  sleep 1.5
  timeout 5 xdotool keyup space || fail "xdotool could not release space"
  expect_screen "c__"
  press q
  expect_exit 0
}

case_typed_ahead() {
  # c and space typed at the menu while telskar is stopped, so that both wait in its event
  # queue when it goes on: the space is a key already pending when the colour panel's wait
  # begins, not the press that the wait is for; the panel stays until the next press.
  start_telskar
  expect_screen ""
  kill -STOP "$app_pid"
  timeout 5 xdotool key --clearmodifiers c space || fail "xdotool could not type c and space"
  kill -CONT "$app_pid"
  sleep 0.5
  expect_screen "[c_]"
  press space
  expect_screen "[c_]_"
  press space
  expect_screen "[c_]__"
  press q
  expect_exit 0
}

case_wm_close() {
  # The window manager's close (Alt+F4 in its default keys) ends the program at once.
  start_wm
  start_telskar
  expect_screen ""
  press c
  expect_screen "c"
  press alt+F4
  expect_exit 0
}

case_gone_menu() {
  display_gone TERM ""
}

case_gone_panel() {
  display_gone TERM "c"
}

case_gone_chart() {
  display_gone KILL "c space"
}

case_gone_pattern() {
  display_gone TERM "a space"
}

case_gone_notice() {
  display_gone KILL "a" --adapter mda
}

declare -F "case_$case_name" >/dev/null || { echo "unknown case '$case_name'" >&2; exit 2; }
command -v Xvfb >/dev/null || skip "no Xvfb installed"
command -v xdotool >/dev/null || skip "no xdotool installed"
if [ "$case_name" = depth16 ]; then
  start_xvfb 16
else
  start_xvfb 24
fi

"case_$case_name"

passed=1

#!/usr/bin/env bash
# One end-to-end case of the terminal's pixel path, as a user would meet it: the built telskar in
# a real terminal with pixels (xterm as a VT340 with sixel, or kitty) on a private Xvfb server,
# keys from xdotool, and screenshots of the terminal compared pixel by pixel with the renderer's
# picture of a headless run of the same keys, at the factors the fitting rule gives for the
# terminal's pinned font and size.
#
#   pixels_e2e.sh CASE TELSKAR WINDOW_TOOL
#   pixels_e2e.sh list        the cases, one a line (CMake reads them from here)
# xterm_off runs the VT340 with --graphics off, xterm_plain an xterm as it comes (no sixel): in
# both the notice shows, as in any terminal without pixels.
# The _resize cases resize the terminal while the pattern shows: larger (the image is fitted
# again), smaller than 80 x 25 (the size notice alone, the image gone), and back.
# With TELSKAR_E2E_KEEP=1 the screenshots are kept after a pass as well.
set -euo pipefail

# The cases are the functions case_NAME below.
if [ "${1:-}" = list ]; then
  sed -n 's/^case_\([a-z0-9_]*\)() {.*$/\1/p' "$0"
  exit 0
fi

case_name=$1
telskar=$2
tool=$3

kind=pixels
term_pid=""
other_pid=""
own_pids() { echo "$term_pid" "$other_pid"; }
# shellcheck source-path=SCRIPTDIR source=xvfb_case.sh
. "$(dirname "$0")/xvfb_case.sh"

for tool_name in Xvfb xdpyinfo xdotool xwd convert; do
  command -v "$tool_name" >/dev/null || skip "$tool_name is not installed"
done

# The whole screen (the terminal sits at its top left, no window manager), as PPM.
screen_shot() {
  timeout 5 xwd -root -silent 2>/dev/null | convert xwd:- ppm:"$1" 2>/dev/null
}

# Waits (at most 10 s) until the image at the terminal's top left, width x height pixels, is the
# renderer's picture after the typed keys at the given factors.
expect_image() {
  local keys=$1 scale=$2
  local sx=${scale%x*} sy=${scale#*x}
  local size="$((640 * sx))x$((200 * sy))"
  for _ in $(seq 40); do
    if screen_shot "$work/screen.ppm" &&
       convert "$work/screen.ppm" -crop "$size+0+0" +repage ppm:"$work/image.ppm" 2>/dev/null &&
       "$tool" compare --keys "$keys" --shot "$work/image.ppm" --scale "$scale" \
         2>"$work/compare.log"; then
      convert "$work/screen.ppm" "$work/screen-$keys.png" 2>/dev/null || true
      echo "ok: the terminal shows the picture after keys '$keys' at $scale"
      return 0
    fi
    kill -0 "$term_pid" 2>/dev/null || fail "the terminal ended while '$keys' was expected"
    sleep 0.25
  done
  mkdir -p "$work/report"
  "$tool" compare --keys "$keys" --shot "$work/image.ppm" --scale "$scale" \
    --report-dir "$work/report" || true
  fail "the terminal never showed the picture after keys '$keys' at $scale"
}

# Waits (at most 10 s) until the screen is exactly the one saved as $1 (a PPM), e.g. the menu.
expect_same() {
  local want=$1 what=$2
  for _ in $(seq 40); do
    if screen_shot "$work/screen.ppm" &&
       [ "$(compare -metric AE "$want" "$work/screen.ppm" null: 2>&1)" = "0" ]; then
      echo "ok: $what"
      return 0
    fi
    sleep 0.25
  done
  fail "never $what: $(compare -metric AE "$want" "$work/screen.ppm" null: 2>&1) pixels differ"
}

# Waits until something is drawn and the screen stops changing, and saves it as $1.
settled_shot() {
  local last=""
  for _ in $(seq 40); do
    sleep 0.5
    screen_shot "$1" || continue
    [ "$(convert "$1" -format '%[fx:maxima]' info: 2>/dev/null)" != "0" ] || continue
    local sum
    sum=$(md5sum <"$1")
    [ "$sum" = "$last" ] && return 0
    last=$sum
  done
  fail "the screen never settled"
}

# Resizes the terminal's window to $1 x $2 pixels (no window manager: directly).
resize_to() {
  local window
  window=$(timeout 5 xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] || window=$(timeout 5 xdotool search --onlyvisible --name . 2>/dev/null | head -n 1)
  [ -n "$window" ] || fail "no window of the terminal to resize"
  timeout 5 xdotool windowsize "$window" "$1" "$2" || fail "xdotool could not resize the window"
}

# Waits (at most 10 s) until the top cell rows (0-47 px over the left 480) are black: neither
# the pattern nor its panel is left above the centred size notice.
expect_no_image() {
  for _ in $(seq 40); do
    if screen_shot "$work/screen.ppm" &&
       [ "$(convert "$work/screen.ppm" -crop 480x48+0+0 +repage -format '%[fx:maxima]' info: 2>/dev/null)" = "0" ]; then
      convert "$work/screen.ppm" "$work/screen-notice.png" 2>/dev/null || true
      echo "ok: $1"
      return 0
    fi
    sleep 0.25
  done
  fail "the image stayed: $1"
}

press() {
  timeout 5 xdotool key "$1" || fail "xdotool could not press $1"
}

expect_exit_file() {
  for _ in $(seq 100); do
    [ -s "$work/exit" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/exit" 2>/dev/null)" = "0" ] || fail "telskar's exit: '$(cat "$work/exit" 2>/dev/null)'"
  echo "ok: telskar ended with exit code 0"
}

# Runs telskar in the terminal (xterm_off with the graphics turned off); its exit code goes to a
# file, and the terminal stays open.
options=""
[ "$case_name" = xterm_off ] && options=" --graphics off"
inner="tty >\"$work/tty\"; \"$telskar\" --terminal$options; echo \$? >\"$work/exit\"; sleep 60"
# The line the shell reads after telskar, for the keys typed ahead.
[ "$case_name" = kitty_typed_after_quit ] &&
  inner="\"$telskar\" --terminal; echo \$? >\"$work/exit\"; IFS= read -r line; printf '%s' \"\$line\" >\"$work/typed\"; sleep 60"

# xterm as a VT340: the 8 x 16 font of xfonts-base, 80 x 26 cells, no borders, black background;
# TERM as xterm sets it unless a second argument names another entry.
start_xterm() {
  local terminal_id=$1 term_name=${2:-}
  command -v xterm >/dev/null || skip "xterm is not installed"
  xlsfonts -fn 8x16 >/dev/null 2>&1 || skip "the 8x16 font (xfonts-base) is not installed"
  xterm -ti "$terminal_id" ${term_name:+-tn "$term_name"} -fn 8x16 -geometry 80x26+0+0 \
    -b 0 -bw 0 +sb -bg black -fg white \
    -xrm 'XTerm*cursorBlink: false' -e sh -c "$inner" >"$work/term.log" 2>&1 &
  term_pid=$!
}

# kitty with software GL: DejaVu Sans Mono 10 (cells of 8 x 16 pixels here), no padding, the window's
# size in pixels given, placed at the top left.
start_kitty() {
  local width=$1 height=$2
  command -v kitty >/dev/null || skip "kitty is not installed"
  [ -n "$(fc-list 'DejaVu Sans Mono')" ] || skip "DejaVu Sans Mono (fonts-dejavu-core) is not installed"
  LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_family="DejaVu Sans Mono" -o font_size=10 \
    -o window_padding_width=0 -o placement_strategy=top-left -o remember_window_size=no \
    -o initial_window_width="$width" -o initial_window_height="$height" \
    -o cursor_blink_interval=0 -o enable_audio_bell=no -o background="#000000" \
    sh -c "$inner" >"$work/term.log" 2>&1 &
  term_pid=$!
}

# The terminals, each with the factors the fitting rule gives for its pinned font and size.
# xterm with the terminal id given (its own default, a VT420, has no sixel).
on_xterm() {
  start_xterm "$@"
  # 80 x 26 cells of 8 x 16: 640 x 416 pixels, 400 with the last row free. Of 1 x 1 and 1 x 2,
  # the only factors that fit, 1 x 2 (640 x 400) comes nearer the 4:3 shape.
  scale=1x2
  start_w=640 start_h=416
  # xterm takes sixel images of at most 1000 x 1000 pixels (it says so when asked), so larger
  # it stays at 1 x 2; at 80 x 25 cells, 640 x 400 pixels, 384 rows usable: 1 x 1.
  resized=(640 400) resized_scale=1x1
}

on_kitty() {
  # 720 x 468 pixels: 90 x 29 cells of 8 x 16 (720 x 464), 448 rows usable: 1 x 2 as in xterm.
  start_kitty 720 468
  scale=1x2
  start_w=720 start_h=468
  # Larger: 1440 x 1040 pixels, 180 x 65 cells of 8 x 16, fits 2 x 5 as kitty_large does.
  resized=(1440 1040) resized_scale=2x5
}

on_kitty_large() {
  # 1440 x 1040 pixels: 180 x 65 cells of 8 x 16, 1024 rows usable: 2 x 5 (1280 x 1000, within
  # 10% of 4:3, and the largest such picture that fits).
  start_kitty 1440 1040
  scale=2x5
}

# What is checked in the terminal, from the menu on.
at_menu() {
  # No window manager: the keyboard follows the pointer, so it goes onto the terminal.
  timeout 5 xdotool mousemove 5 5 || fail "xdotool cannot move the pointer"
  settled_shot "$work/menu.ppm"
}

pattern_shows() {
  at_menu
  press a
  expect_image a "$scale"
  press b
  expect_image ab "$scale"
  press c
  expect_same "$work/menu.ppm" "the menu shows exactly as before the pattern"
}

# Another program writes a line into the image, as a background job might.
outside_write() {
  [ -s "$work/tty" ] || fail "the terminal's tty was not noted"
  printf '\033[5;9Ha line written from outside\033[12;30Hand another' >"$(cat "$work/tty")"
}

pattern_resized() {
  at_menu
  press a
  expect_image a "$scale"
  press b
  expect_image ab "$scale"
  # Written into the image behind the program's back: gone once the image is sent again.
  outside_write
  resize_to "${resized[@]}"
  expect_image ab "$resized_scale"
  # Smaller than 80 x 25 (60 x 20 cells): the notice, and no image over it.
  resize_to 480 320
  expect_no_image "the size notice replaced the pattern"
  resize_to "$start_w" "$start_h"
  expect_image ab "$scale"
  press c
  expect_same "$work/menu.ppm" "the menu shows exactly as before the pattern"
}

# No pixels: the notice, then the menu again.
notice_instead() {
  at_menu
  press a
  settled_shot "$work/notice.ppm"
  [ "$(compare -metric AE "$work/menu.ppm" "$work/notice.ppm" null: 2>&1 || true)" != "0" ] ||
    fail "the screen did not change after 'a'"
  # The menu comes back over the notice, all but the notice's last two dots in columns 79
  # and 80 of row 23 (x 624-639, y 352-367 in cells of 8 x 16), which the menu leaves.
  press b
  settled_shot "$work/after.ppm"
  local_differ=$(compare -metric AE "$work/menu.ppm" "$work/after.ppm" null: 2>&1 || true)
  [ "$local_differ" != "0" ] || fail "the notice's last two dots are gone"
  for shot in menu after; do
    convert "$work/$shot.ppm" -fill black -draw "rectangle 624,352 639,367" \
      ppm:"$work/$shot-masked.ppm"
  done
  [ "$(compare -metric AE "$work/menu-masked.ppm" "$work/after-masked.ppm" null: 2>&1)" = "0" ] ||
    fail "the menu after the notice differs from the first one outside row 23, columns 79-80"
  echo "ok: the notice showed, and the menu came back over it"
}

# The cases, each a function case_NAME (`list` reads their names from here).
case_xterm() { on_xterm vt340; pattern_shows; }
case_xterm_off() { on_xterm vt340; notice_instead; }
case_xterm_plain() { on_xterm vt420; notice_instead; }
case_xterm_resize() { on_xterm vt340; pattern_resized; }
# As xterm-256color, whose erase is exactly black: the sixel images paint their lit pixels only.
case_xterm256() { on_xterm vt340 xterm-256color; pattern_shows; }
case_xterm256_resize() { on_xterm vt340 xterm-256color; pattern_resized; }
case_kitty_large() { on_kitty_large; pattern_shows; }
case_kitty_resize() { on_kitty; pattern_resized; }
case_kitty() {
  on_kitty
  pattern_shows
  # A lone Shift ends the panel's wait, as on the PC (the kitty keyboard reports it).
  press a
  expect_image abca "$scale"
  press shift
  expect_image abca+ "$scale"
  press Escape
  expect_same "$work/menu.ppm" "the menu shows again after Esc"
}

# A chord is one press in kitty too (it reports the keys going down and up): Shift+X at the
# alignment panel shows the pattern, Ctrl+C there ends it; the Windows and Menu keys alone end
# a wait as they come up.
case_kitty_chords() {
  on_kitty
  at_menu
  press a
  expect_image a "$scale"
  press shift+x
  expect_image aX "$scale"
  sleep 0.5  # an X that came after the Shift's own press would have ended the pattern by now
  expect_image aX "$scale"
  press ctrl+c
  expect_same "$work/menu.ppm" "the menu after Ctrl+C at the pattern"
  press a
  expect_image aX+a "$scale"
  press super
  expect_image aX+a+ "$scale"
  press Menu
  expect_same "$work/menu.ppm" "the menu after the Menu key at the pattern"
}

# A modifier held as the focus goes to another window (kitty sends its release then) is no
# press; one pressed alone afterwards is.
case_kitty_focus() {
  command -v xmessage >/dev/null || skip "no second X client (xmessage) installed"
  on_kitty
  at_menu
  press a
  expect_image a "$scale"
  # In the screen's far corner, off the picture that the screenshots compare.
  open_other_window -geometry -0-0
  timeout 5 xdotool keydown Alt_L || fail "xdotool could not hold Alt"
  sleep 0.3
  timeout 5 xdotool windowfocus --sync "$other" || fail "cannot focus the second window"
  sleep 0.3
  timeout 5 xdotool keyup Alt_L || fail "xdotool could not release Alt"
  local terminal_window
  terminal_window=$(timeout 5 xdotool search --onlyvisible --pid "$term_pid" | head -n 1)
  timeout 5 xdotool windowfocus --sync "$terminal_window" || fail "cannot focus the terminal again"
  kill "$other_pid" 2>/dev/null || true
  sleep 0.7
  expect_image a "$scale"
  press shift
  expect_image a+ "$scale"
  press space
  expect_same "$work/menu.ppm" "the menu after the pattern"
}

# Keys typed right after Q: the shell that runs next reads them as typed, never kitty-encoded.
case_kitty_typed_after_quit() {
  on_kitty
  at_menu
  timeout 5 xdotool type --delay 5 "qef" || fail "xdotool could not type"
  sleep 1
  timeout 5 xdotool type --delay 5 "gh" || fail "xdotool could not type"
  press Return
  for _ in $(seq 50); do
    [ -e "$work/typed" ] && break
    sleep 0.1
  done
  local typed
  typed=$(cat "$work/typed" 2>/dev/null) || fail "the shell read no line after telskar"
  case "$typed" in
    efgh | fgh | gh) echo "ok: the shell read '$typed', as typed" ;;
    *) fail "the shell read $(printf '%q' "$typed"), not the keys as typed" ;;
  esac
}

declare -F "case_$case_name" >/dev/null || fail "unknown case"
start_xvfb 24
"case_$case_name"
[ "$case_name" = kitty_typed_after_quit ] || press q
expect_exit_file
passed=1

#!/usr/bin/env python3
"""Writes the golden screens of this folder from the program's tables and rules, written out
here a second time on their own: nothing of the program's sources is read or run.

    generate.py [--font-dir DIR]           write every file
    generate.py --check [--font-dir DIR]   exit 1 if a checked-in file is not what this gives

The text screens are laid out cell by cell from the panels' row tables, the chart's row layout
and finished-screen tables and the notice's and farewell's steps. The two bitmaps need the 8 x 8
glyphs: they are read here from Debian's console-data font that carries a Unicode table, each
character looked up by its Unicode code point; the lines are cut and stepped by this file's own
implementation of the drawing rule. README.md says how each screen was derived.
"""

import argparse
import gzip
import os
import sys
from fractions import Fraction

import golden

SHADE, LINE = 176, 196
BOX_TOP, BOX_BOTTOM = (201, 205, 187), (200, 205, 188)
BOX_SIDE, DOUBLE_LINE = 186, 205
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT = 201, 187, 200, 188

# The credit line of every panel (the program's own choice of text, from column 28).
CREDIT = "A monitor adjustment aid, version 1.0"

LIGHT_GREY_ON_BLACK = 0x07


def codes(text):
    return [golden.TO_CP437[c] for c in text]


# --- The panels: 24 rows of 78 characters, columns 1-78 -------------------------------------

def border_row():
    return [SHADE] * 78


def blank_row():
    return [SHADE] + [32] * 76 + [SHADE]


def separator_row():
    return [SHADE] + [LINE] * 76 + [SHADE]


def text_row(column, text):
    row = blank_row()
    placed = codes(text) if isinstance(text, str) else list(text)
    assert 2 <= column and column + len(placed) - 1 <= 77, (column, text)
    row[column - 1 : column - 1 + len(placed)] = placed
    return row


def title_row(title):
    return text_row(26, title)


def credit_row():
    return text_row(28, CREDIT)


def key_row():
    return text_row(55, "....press any key....")


def box_top_row():
    return text_row(18, BOX_TOP)


def box_bottom_row():
    return text_row(18, BOX_BOTTOM)


def option_row(letter, description):
    return text_row(18, [BOX_SIDE] + codes(letter) + [BOX_SIDE] + codes("   " + description))


def head_rows(title):
    """Rows 1-9 of every panel."""
    return [border_row(), blank_row(), blank_row(), title_row(title), credit_row(), blank_row(),
            blank_row(), separator_row(), blank_row()]


def menu_panel():
    rows = head_rows("MONITOR TELSKAR PROGRAM") + [text_row(13, "Press a key-"), blank_row()]
    for letter, description in (("A", "for lines to Align your monitor"),
                                ("C", "for all displayable Colors"),
                                ("Q", "to Quit this program")):
        rows += [box_top_row(), option_row(letter, description), box_bottom_row()]
    rows += [blank_row()] * 3 + [border_row()]
    return rows


def alignment_panel():
    lines = ["You will see a test pattern of lines and letters.",
             "The lines are pure white and as thin as possible.",
             "If the lines look curved or multi-colored, you need",
             "an Alignment. This is expensive, and cheap monitors",
             "do not have enough adjusters for a really good",
             "alignment."]
    rows = head_rows("MONITOR ALIGNMENT SCREEN") + [blank_row()]
    rows += [text_row(17, line) for line in lines] + [blank_row()]
    rows += [text_row(17, line) for line in ("Let the letters be your judge of `Good Enough'.",
                                             "Faults that are visible in the lines may not",
                                             "interfere with readability.")]
    rows += [blank_row(), blank_row(), key_row(), border_row()]
    return rows


def color_panel():
    lines = ["You will see a test pattern of all the colors that",
             "can be displayed on a CGA monitor.",
             "Adjust your Brightness, Tint, and Color controls for",
             "best display of all colors.",
             "If you have a Green or Amber-only monitor, adjust",
             "your Brightness and Contrast controls for best results."]
    rows = head_rows("MONITOR COLOR ADJUSTMENT") + [blank_row()]
    rows += [text_row(17, line) for line in lines] + [blank_row()] * 6
    rows += [key_row(), border_row()]
    return rows


# Where each panel row's text must end (the tables' "columns a-b"), checked against the rows.
PANEL_SPANS = {
    "menu": {4: (26, 48), 10: (13, 24), 13: (18, 54), 16: (18, 49), 19: (18, 43)},
    "alignment": {4: (26, 49), 11: (17, 65), 12: (17, 65), 13: (17, 67), 14: (17, 67),
                  15: (17, 62), 16: (17, 26), 18: (17, 63), 19: (17, 60), 20: (17, 43)},
    "color": {4: (26, 49), 11: (17, 66), 12: (17, 50), 13: (17, 68), 14: (17, 43),
              15: (17, 65), 16: (17, 71)},
}


def check_panel(name, rows):
    assert len(rows) == 24 and all(len(row) == 78 for row in rows), name
    for row in rows:
        assert row[0] == SHADE and row[77] == SHADE, name
    for number, (first, last) in PANEL_SPANS[name].items():
        lit = [k + 1 for k in range(1, 77) if rows[number - 1][k] != 32]
        assert (lit[0], lit[-1]) == (first, last), (name, number, lit[0], lit[-1])


# --- Text screens ----------------------------------------------------------------------------

class Screen:
    def __init__(self, buffer="colour"):
        self.cells = [[32, LIGHT_GREY_ON_BLACK] for _ in range(25 * 80)]
        self.buffer = buffer
        self.cursor = (1, 1, False, None, None)

    def put(self, row, column, text, attribute=None):
        placed = codes(text) if isinstance(text, str) else list(text)
        for i, code in enumerate(placed):
            cell = self.cells[(row - 1) * 80 + column - 1 + i]
            cell[0] = code
            if attribute is not None:
                cell[1] = attribute

    def frozen(self):
        return golden.TextScreen([tuple(c) for c in self.cells], self.buffer, self.cursor)


def panel_screen(rows, buffer):
    """A panel shown over a cleared screen in 7 on 0: rows 1-24, columns 1-78; the cursor stays
    at row 24, column 79, hidden."""
    screen = Screen(buffer)
    for number, row in enumerate(rows, 1):
        screen.put(number, 1, row)
    screen.cursor = (24, 79, False, None, None)
    return screen


COLOR_NAMES = [" Black ", " Blue ", " Green ", " Cyan ", " Red ", " Purple ", " Brown ", " White ",
               " Grey ", " LtBlue ", " LtGreen ", " LtCyan ", " LtRed ", " LtPurple ",
               " LtYellow ", " LtWhite "]
TITLE = "  All 128 Pairs of CGA Displayable Foreground and Background Colors  "
PROMPT = " press any key to quit.... "


def chart_attribute(foreground, background, ega_mono):
    """What SetColor makes of a pair; a monochrome EGA keeps a background only for reverse
    video (a foreground of 0 or 8 on background 7)."""
    background %= 8
    if ega_mono and not (foreground % 8 == 0 and background == 7):
        background = 0
    return 16 * background + foreground % 16


def chart(buffer="colour", ega_mono=False):
    """The finished chart, cell by cell from the row layout and the finished-screen table."""
    screen = Screen(buffer)
    frame_row = [BOX_SIDE] + [32] * 78 + [BOX_SIDE]
    # Rows 1 and 25: the corners written into the buffers over cells in 7 on 0, the borders.
    screen.put(1, 1, [TOP_LEFT] + [DOUBLE_LINE] * 78 + [TOP_RIGHT], LIGHT_GREY_ON_BLACK)
    for row in (2, 3, 4, 5, 22, 23, 24):
        screen.put(row, 1, frame_row, LIGHT_GREY_ON_BLACK)
    screen.put(3, 6, TITLE, chart_attribute(0, 15, ega_mono))
    assert len(TITLE) == 69
    for i in range(16):
        label = COLOR_NAMES[i]
        row = 6 + i
        on_red = chart_attribute(i, 4, ega_mono)
        screen.put(row, 1, "\u2551  " + label + " " * (11 - len(label)) + "  on  ", on_red)
        column = 21
        for j in range(8):
            screen.put(row, column, COLOR_NAMES[j], chart_attribute(i, j, ega_mono))
            column += len(COLOR_NAMES[j])
        assert column == 74
        screen.put(row, 74, "      \u2551", chart_attribute(i, 7, ega_mono))
    screen.put(25, 1, [BOTTOM_LEFT] + [DOUBLE_LINE] * 48, LIGHT_GREY_ON_BLACK)
    screen.put(25, 50, PROMPT, LIGHT_GREY_ON_BLACK)
    assert len(PROMPT) == 27
    screen.put(25, 77, [DOUBLE_LINE] * 3 + [BOTTOM_RIGHT], LIGHT_GREY_ON_BLACK)
    if buffer == "mono":
        screen.put(3, 25, "MDA")
    screen.cursor = (25, 77, False, None, None)
    return screen


def notice(buffer="mono"):
    screen = Screen(buffer)
    screen.put(10, 1, "Sorry, I can't deal with your video system.")
    screen.put(11, 1, "I can't put it into  CGA  mode.")
    screen.put(23, 60, "....press any key....")
    # The prompt's last character fills column 80; where the hidden cursor then rests is the
    # display's affair.
    screen.cursor = (None, None, False, None, None)
    return screen


def menu_over_notice():
    screen = notice("mono")
    for number, row in enumerate(menu_panel(), 1):
        screen.put(number, 1, row)
    screen.cursor = (24, 79, False, None, None)
    return screen


def farewell(buffer, start_line, stop_line):
    """The farewell once the program has ended: the line in row 3 from column 20, two empty
    lines, the cursor visible at row 6, column 1, given back its start-up shape."""
    screen = Screen(buffer)
    screen.put(3, 20, "Thank you for trying TELSKAR")
    screen.cursor = (6, 1, True, start_line, stop_line)
    return screen


# --- The 8 x 8 glyphs ------------------------------------------------------------------------

FONT = "cp857-8x8.psf.gz"


def read_psf1_by_unicode(path):
    """{Unicode character: 8 rows of 8 bits} of a PSF1 font with a Unicode table."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise SystemExit(f"{path} is not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 8 or not mode & 0x02:
        raise SystemExit(f"{path}: not 8 lines tall with a Unicode table")
    count = 512 if mode & 0x01 else 256
    glyphs = [data[4 + n * 8 : 12 + n * 8] for n in range(count)]
    table = data[4 + count * 8 :]
    by_char = {}
    glyph, at = 0, 0
    while glyph < count and at + 1 < len(table):
        value = table[at] | table[at + 1] << 8
        at += 2
        if value == 0xFFFF:
            glyph += 1
        elif value == 0xFFFE:
            # Sequences follow until the glyph's end: none of them is a single character.
            while at + 1 < len(table) and (table[at] | table[at + 1] << 8) != 0xFFFF:
                at += 2
        else:
            by_char.setdefault(chr(value), glyphs[glyph])
    return by_char


# --- Line cutting and stepping ---------------------------------------------------------------

def round_half_up(value):
    return int((value + Fraction(1, 2)).__floor__())


def cut(x1, y1, x2, y2):
    """The part of the line inside x 0-639, y 0-199 (Liang-Barsky with exact fractions), its
    end points rounded to the nearest pixel; None when no part is inside."""
    dx, dy = x2 - x1, y2 - y1
    low, high = Fraction(0), Fraction(1)
    for p, q in ((-dx, x1 - 0), (dx, 639 - x1), (-dy, y1 - 0), (dy, 199 - y1)):
        if p == 0:
            if q < 0:
                return None
            continue
        t = Fraction(q, p)
        if p < 0:
            low = max(low, t)
        else:
            high = min(high, t)
    if low > high:
        return None
    return (round_half_up(x1 + low * dx), round_half_up(y1 + low * dy),
            round_half_up(x1 + high * dx), round_half_up(y1 + high * dy))


def step(x1, y1, x2, y2):
    """The pixels of a line inside the screen: from the end with the smaller x, one pixel per
    step along the longer axis, the shorter axis's offset at step i floor(m*i/n + 3/4)."""
    if x2 < x1:
        x1, y1, x2, y2 = x2, y2, x1, y1
    dx, dy = x2 - x1, y2 - y1
    n = max(abs(dx), abs(dy))
    if n == 0:
        return [(x1, y1)]
    x_major = abs(dx) >= abs(dy)
    m = abs(dy) if x_major else abs(dx)
    sign_long = 1 if (dx if x_major else dy) >= 0 else -1
    sign_short = 1 if (dy if x_major else dx) >= 0 else -1
    pixels = []
    for i in range(n + 1):
        offset = (4 * m * i + 3 * n) // (4 * n)
        if x_major:
            pixels.append((x1 + sign_long * i, y1 + sign_short * offset))
        else:
            pixels.append((x1 + sign_short * offset, y1 + sign_long * i))
    return pixels


class Bitmap:
    def __init__(self):
        self.bits = [[0] * 640 for _ in range(200)]

    def line(self, x1, y1, x2, y2):
        inside = cut(x1, y1, x2, y2)
        if inside is None:
            return
        for x, y in step(*inside):
            self.bits[y][x] = 1

    def print_at(self, row, column, text, glyphs):
        """Each character replaces its whole 8 x 8 cell."""
        for i, char in enumerate(text):
            glyph = glyphs[char]
            x0, y0 = 8 * (column - 1 + i), 8 * (row - 1)
            for dy in range(8):
                for dx in range(8):
                    self.bits[y0 + dy][x0 + dx] = glyph[dy] >> (7 - dx) & 1


def alignment_panel_bitmap(glyphs):
    bitmap = Bitmap()
    for number, row in enumerate(alignment_panel(), 1):
        bitmap.print_at(number, 1, "".join(golden.TO_UNICODE[c] for c in row), glyphs)
    return bitmap


def pattern_bitmap(glyphs):
    bitmap = Bitmap()
    for x in range(0, 641, 160):
        bitmap.line(x, 0, x, 199)
    for y in range(0, 201, 50):
        bitmap.line(0, y, 640, y)
    for line in ((639, 0, 639, 199), (0, 199, 639, 199), (160, 0, 480, 200), (160, 200, 480, 0),
                 (0, 50, 639, 150), (0, 150, 639, 50)):
        bitmap.line(*line)
    for x in range(0, 642, 40):
        for y in range(0, 201, 25):
            bitmap.line(x, y - 1, x, y + 1)
            bitmap.line(x, y + 13, x, y + 15)
            bitmap.line(x - 2, y + 14, x + 2, y + 14)
            bitmap.line(x - 2, y, x + 2, y)
    for row in (2, 11, 15, 24):
        for column in (2, 33, 45, 76):
            bitmap.print_at(row, column, "test", glyphs)
    return bitmap


def check_pattern(bits):
    """The figures the pattern's description gives, so that a slip here shows at once."""
    assert cut(160, 0, 480, 200) == (160, 0, 478, 199)
    assert cut(160, 200, 480, 0) == (162, 199, 480, 0)
    assert step(160, 0, 478, 199)[:8] == [(160, 0), (161, 1), (162, 2), (163, 2), (164, 3),
                                          (165, 3), (166, 4), (167, 5)]
    assert step(0, 50, 639, 150)[:9] == [(0, 50), (1, 50), (2, 51), (3, 51), (4, 51), (5, 51),
                                         (6, 51), (7, 51), (8, 52)]
    line13, line14 = set(step(160, 0, 478, 199)), set(step(162, 199, 480, 0))
    for point in ((200, 25), (240, 50), (280, 75), (320, 100), (360, 125), (400, 150), (440, 175)):
        assert point in line13, point
    for point in ((200, 175), (240, 150), (280, 125), (320, 100), (360, 75), (400, 50), (440, 25)):
        assert point in line14, point
    assert line13 & line14 == {(320, 100)}


# --- The files -------------------------------------------------------------------------------

def text_files():
    menu, alignment, color = menu_panel(), alignment_panel(), color_panel()
    check_panel("menu", menu)
    check_panel("alignment", alignment)
    check_panel("color", color)
    return {
        "menu": (panel_screen(menu, "colour"),
                 ["The menu panel over a cleared screen in 7 on 0, on a colour display."]),
        "menu_mda": (panel_screen(menu, "mono"),
                     ["The menu panel over a cleared screen in 7 on 0, on a monochrome display."]),
        "color_panel": (panel_screen(color, "colour"),
                        ["The colour panel over a cleared screen in 7 on 0."]),
        "color_panel_mda": (panel_screen(color, "mono"),
                            ["The colour panel on a monochrome display."]),
        "chart": (chart("colour"), ["The finished colour chart on a colour display."]),
        "chart_mda": (chart("mono"),
                      ["The finished colour chart on a monochrome adapter: M, D, A at row 3,",
                       "columns 25-27 of the monochrome buffer."]),
        "chart_ega_mono": (chart("mono", ega_mono=True),
                           ["The finished colour chart on an EGA with a monochrome display: every",
                            "pair but reverse video (foreground 0 or 8 on 7) on background 0."]),
        "notice": (notice("mono"), ["The notice of a refused graphics mode."]),
        "menu_over_notice": (menu_over_notice(),
                             ["The menu panel drawn over the notice: the notice's last two dots",
                              "stay in row 23, columns 79-80."]),
        "farewell": (farewell("colour", 6, 7),
                     ["The farewell after the end, on a colour display started in mode 3: the",
                      "cursor given back its start-up lines 6-7."]),
        "farewell_mda": (farewell("mono", 11, 12),
                         ["The farewell after the end, on a monochrome adapter started in mode 7:",
                          "the cursor given back its start-up lines 11-12."]),
    }


def bitmap_files(font_dir):
    glyphs = read_psf1_by_unicode(os.path.join(font_dir, FONT))
    pattern = pattern_bitmap(glyphs)
    check_pattern(pattern.bits)
    source = f"Glyphs from console-data's {FONT}, looked up by Unicode code point."
    return {
        "alignment_panel": (alignment_panel_bitmap(glyphs).bits,
                            ["The alignment panel on the 640 x 200 graphics screen.", source]),
        "pattern": (pattern.bits, ["The alignment pattern.", source]),
    }


HEADER = "Written by generate.py; do not edit (README.md says how it is derived)."


def contents(font_dir):
    files = {}
    for name, (screen, comments) in text_files().items():
        files[name + ".screen"] = golden.format_text(screen.frozen(), [HEADER] + comments)
    for name, (bits, comments) in bitmap_files(font_dir).items():
        files[name + ".bits"] = golden.format_bitmap(bits, [HEADER] + comments)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--font-dir", default="/usr/share/consolefonts")
    args = parser.parse_args()
    stale = []
    files = contents(args.font_dir)
    for name, text in files.items():
        # The reader must give back what was written.
        if name.endswith(".screen"):
            screen = golden.parse_text(text, name)
            assert golden.format_text(screen, text.split("\n")[0:0]) in text, name
        else:
            assert golden.format_bitmap(golden.parse_bitmap(text, name), []) in text, name
    for name, text in files.items():
        path = os.path.join(golden.HERE, name)
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                stale.append(name)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("not what generate.py gives: " + ", ".join(stale) +
              " (run tests/golden/generate.py and review the difference)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The screens the program shows, as the cases expect them (the menu, the notice, the colour
chart, the farewell), the ways to reach each, and the checks of a clean end."""


from harness.cases import check, Failure, side_by_side, wait_for
from harness.tmux import coloured_cells, COLUMNS, ROWS, sgr_state
SHADE, LINE = "\u2591", "\u2500"


def framed(text="", column=2):
    interior = [" "] * 76
    for i, ch in enumerate(text):
        interior[column - 2 + i] = ch
    return SHADE + "".join(interior) + SHADE


def menu_rows():
    """Rows 1-24 of the menu panel, columns 1-78; row 5 (the credit) is None: checked by rule."""
    border = SHADE * 78
    blank = framed()
    top, bottom = framed("\u2554\u2550\u2557", 18), framed("\u255a\u2550\u255d", 18)
    rows = [border, blank, blank, framed("MONITOR TELSKAR PROGRAM", 26), None, blank, blank,
            SHADE + LINE * 76 + SHADE, blank, framed("Press a key-", 13), blank,
            top, framed("\u2551A\u2551   for lines to Align your monitor", 18), bottom,
            top, framed("\u2551C\u2551   for all displayable Colors", 18), bottom,
            top, framed("\u2551Q\u2551   to Quit this program", 18), bottom,
            blank, blank, blank, border]
    return rows


def notice_rows():
    rows = [""] * ROWS
    rows[9] = "Sorry, I can't deal with your video system."
    rows[10] = "I can't put it into  CGA  mode."
    rows[22] = " " * 59 + "....press any key...."
    return [r.ljust(COLUMNS) for r in rows]


NAMES = [" Black ", " Blue ", " Green ", " Cyan ", " Red ", " Purple ", " Brown ", " White ",
         " Grey ", " LtBlue ", " LtGreen ", " LtCyan ", " LtRed ", " LtPurple ", " LtYellow ",
         " LtWhite "]


PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500",
           "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF",
           "#FFFF55", "#FFFFFF"]


def chart_cells():
    """The finished colour chart: for each row, 80 (character, foreground, background)."""
    frame = "\u2551" + " " * 78 + "\u2551"
    title = "  All 128 Pairs of CGA Displayable Foreground and Background Colors  "
    rows = []

    def plain(text):
        return [(ch, 7, 0) for ch in text]
    rows.append(plain("\u2554" + "\u2550" * 78 + "\u2557"))
    rows.append(plain(frame))
    rows.append(plain(frame[:5]) + [(ch, 0, 7) for ch in title] + plain(frame[74:]))
    rows.append(plain(frame))
    rows.append(plain(frame))
    for i in range(16):
        start = "\u2551  " + NAMES[i].ljust(11) + "  on  "
        row = [(ch, i, 4) for ch in start]
        for j in range(8):
            row += [(ch, i, j) for ch in NAMES[j]]
        row += [(ch, i, 7) for ch in "      \u2551"]
        rows.append(row)
    rows += [plain(frame)] * 3
    rows.append(plain("\u255a" + "\u2550" * 48 + " press any key to quit.... " + "\u2550" * 3 +
                      "\u255d"))
    return rows


def open_chart(s, whole=False):
    """From the menu: C for the colour panel, then a key for the chart; whole: until the chart's
    last row has come too."""
    s.keys("c")
    wait_for(lambda: "MONITOR COLOR ADJUSTMENT" in s.rows()[3], 5, "the colour panel")
    s.keys("x")
    if whole:
        wait_for(lambda: "All 128 Pairs" in s.rows()[2] and "\u255d" in s.rows()[24], 5,
                 "the colour chart")
    else:
        wait_for(lambda: "All 128 Pairs" in s.rows()[2], 5, "the colour chart")


def wait_for_menu(s, width=COLUMNS, height=ROWS):
    expected = menu_rows()

    def shown():
        rows = s.rows(width, height)
        return all(e is None or rows[i][:78] == e for i, e in enumerate(expected))
    try:
        wait_for(shown, 10, "the menu panel")
    except Failure:
        observed = [r[:78] for r in s.rows(width, height)[:24]]
        ended = "" if s.status() is None else \
            f" (the program ended with status {s.status()}, stderr {s.read('stderr')!r})"
        raise Failure(f"the menu panel did not appear{ended}\n" +
                      side_by_side([e or "(credit row)" for e in expected], observed))


def check_menu(s, width=COLUMNS, height=ROWS):
    wait_for_menu(s, width, height)
    rows = s.rows(width, height)
    credit = rows[4]
    check(credit[0] == SHADE and credit[77] == SHADE and credit[1:27].strip() == ""
          and credit[27] != " ", f"credit row: framed, text from column 28: {credit!r}")
    check(len(credit[27:77].rstrip()) <= 50, "credit line longer than 50 characters")
    for i in range(24):
        check(rows[i][78:].strip() == "", f"row {i + 1} right of the panel: {rows[i][78:]!r}")
    for i in range(24, height):
        check(rows[i].strip() == "", f"row {i + 1} below the panel: {rows[i]!r}")
    _, _, visible = s.cursor()
    check(not visible, "the cursor is visible at the menu")


def wait_end(s, seconds=5):
    wait_for(lambda: s.status() is not None, seconds, "the program's end")
    return int(s.status())


def check_restored(s):
    before, after = s.read("before"), s.read("after")
    check(before and before == after, f"stty -g before and after differ:\n {before}\n {after}")
    wait_for(lambda: "PROMPT>" in "".join(s.screen()), 5, "the prompt")
    _, _, visible = s.cursor()
    check(visible, "the cursor is hidden after the end")
    # The prompt is printed in the terminal's own colours: no attribute is left on.
    coloured = [line for line in s.screen(colors=True) if "PROMPT>" in line][0]
    state = sgr_state(coloured[:coloured.index("PROMPT>")])
    check(state == {}, f"the prompt is printed with {state} still set: {coloured!r}")


def farewell(s, quit_keys):
    wait_for_menu(s)
    s.keys(*quit_keys)
    code = wait_end(s)
    check(code == 0, f"exit status {code}, expected 0")
    check_restored(s)
    rows = s.rows()
    expected = [""] * ROWS
    expected[2] = " " * 19 + "Thank you for trying TELSKAR"
    expected[5] = "PROMPT>"
    expected = [r.ljust(COLUMNS) for r in expected]
    check(rows == expected, "the farewell and the prompt at row 6\n" + side_by_side(expected, rows))
    check(s.read("stderr") == "", f"stderr: {s.read('stderr')!r}")


# Where a case does its deed: the menu polling, the colour panel's wait, the chart's wait, or the
# notice's timed wait, which is the alignment test on a monochrome adapter.
PLACES = ("menu", "panel", "chart", "notice")


def place_args(where):
    return ("--terminal", "--adapter", "mda") if where == "notice" else ("--terminal",)


def go_to(s, where):
    wait_for_menu(s)
    if where == "notice":
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice")
    elif where in ("panel", "chart"):
        if where == "chart":
            open_chart(s, whole=True)
        else:
            s.keys("c")
            wait_for(lambda: "MONITOR COLOR ADJUSTMENT" in s.rows()[3], 5, "the colour panel")


def shown_screen(s, where):
    """The screen the pane shows, if it is one the program specifies: menu, panel (the colour
    test's), chart, notice, farewell; else None."""
    rows = s.rows()
    expected = menu_rows()
    if all(e is None or rows[i][:78] == e for i, e in enumerate(expected)) and \
            rows[24].strip() == "" and all(r[78:].strip() in ("", "..") for r in rows[:24]):
        return "menu"
    if rows == notice_rows():
        return "notice"
    if rows[0][:78] == SHADE * 78 and rows[23][:78] == SHADE * 78 and \
            "MONITOR COLOR ADJUSTMENT" in rows[3] and all(r[0] == SHADE and r[77] == SHADE
                                                          for r in rows[:24]):
        return "panel"
    if where != "notice":
        return "chart" if not chart_differences(s, "16") else None
    # The monochrome adapter's chart: its characters, the title naming the MDA, and blanks where
    # the monochrome display shows none (black or grey on black); how it shows the other
    # attributes is the monochrome case's to check.
    cells = chart_cells()
    cells[2] = cells[2][:24] + [(ch, 0, 7) for ch in "MDA"] + cells[2][27:]
    for r in range(ROWS):
        for c in range(COLUMNS):
            ch, fg, bg = cells[r][c]
            if rows[r][c] != ch and not (rows[r][c] == " " and fg & 7 == 0 and bg == 0):
                return None
    return "chart"


FAREWELL_ROWS = [r.ljust(COLUMNS) for r in
                 [""] * 2 + [" " * 19 + "Thank you for trying TELSKAR"] + [""] * 2 + ["PROMPT>"] +
                 [""] * (ROWS - 6)]


def ansi_number(pc):
    # The terminal numbers red 1 and blue 4, the PC blue 1 and red 4.
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)


def ansi_foreground(pc):
    return (90 if pc & 8 else 30) + ansi_number(pc)


def ansi_background(pc):
    return 40 + ansi_number(pc)


def chart_differences(s, depth):
    """The cells where the pane differs from the finished chart, in words."""
    observed = coloured_cells(s.screen(colors=True))
    observed += [[]] * (ROWS - len(observed))
    expected = chart_cells()
    wrong = []
    for r in range(ROWS):
        for c in range(COLUMNS):
            ch, fg, bg = expected[r][c]
            if depth == "24bit":
                want = {"fg": PALETTE[fg], "bg": PALETTE[bg]}
            else:
                want = {"fg": ansi_foreground(fg), "bg": ansi_background(bg)}
            got = observed[r][c] if c < len(observed[r]) else (" ", {})
            if got[0] != ch or got[1] != want:
                wrong.append(f"row {r + 1} column {c + 1}: expected {ch!r} {want}, "
                             f"observed {got[0]!r} {got[1]}")
    return wrong

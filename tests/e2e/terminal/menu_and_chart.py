"""The screens as they look: the menu at 80 x 25 and larger, the notice, the colour chart in
24-bit and 16 colours, a terminal without colours, and screens kept whole when another
program writes to the terminal."""


from harness.cases import check, Failure, side_by_side, wait_for
from harness.processes import alive
from harness.tmux import coloured_cells, COLUMNS, ROWS, Session
from .screens import (
    chart_cells, chart_differences, check_menu, FAREWELL_ROWS, notice_rows, open_chart, PALETTE,
    shown_screen, wait_end, wait_for_menu)


def case_menu_80x25(binary):
    with Session(binary) as s:
        check_menu(s)


def case_menu_larger(binary):
    with Session(binary, width=120, height=40) as s:
        check_menu(s, 120, 40)


def case_notice(binary):
    with Session(binary) as s:
        wait_for_menu(s)
        s.keys("a")
        expected = notice_rows()
        try:
            wait_for(lambda: s.rows() == expected, 5, "the notice")
        except Failure:
            raise Failure("the notice\n" + side_by_side(expected, s.rows()))
        s.keys("x")
        wait_for_menu(s)
        check(s.rows()[22][78:80] == "..", "the notice's last two dots beside the menu")
        check(alive(s.pid), "the program ended")


def case_outside_writes(binary):
    # Another program (a background job) writes a line while the menu, the panel and the chart
    # are up: each screen that follows is exact all the same, the farewell included.
    with Session(binary) as s:
        tty = s.pane_tty()

        def job_writes():
            with open(tty, "w") as t:
                t.write("background job: done\n")
            wait_for(lambda: "background job" in "".join(s.screen()), 5, "the job's line")

        def clean(what):
            screen = "\n".join(s.rows())
            check("background job" not in screen, f"the job's line stays on the {what}:\n" +
                  screen)
            check(all(r.strip() == "" for r in s.rows()[24:]), f"rows below the {what}")
        wait_for_menu(s)
        job_writes()
        s.keys("c")
        wait_for(lambda: shown_screen(s, "panel") == "panel", 5, "the whole colour panel")
        clean("panel")
        job_writes()
        s.keys("x")
        try:
            wait_for(lambda: not chart_differences(s, "16"), 5, "the whole chart")
        except Failure:
            wrong = chart_differences(s, "16")
            raise Failure(f"{len(wrong)} cells of the chart differ, the first:\n" +
                          "\n".join(wrong[:12]))
        job_writes()
        s.keys("x")
        check_menu(s)
        clean("menu")
        job_writes()
        s.keys("q")
        check(wait_end(s) == 0, "no clean end")
        rows = s.rows()
        check(rows == FAREWELL_ROWS, "the farewell\n" + side_by_side(FAREWELL_ROWS, rows))


def case_chart(binary, depth):
    env = {"COLORTERM": "truecolor"} if depth == "24bit" else {"COLORTERM": ""}
    with Session(binary, env=env) as s:
        wait_for_menu(s)
        open_chart(s, whole=True)
        wrong = chart_differences(s, depth)
        check(not wrong, f"{len(wrong)} cells differ, the first:\n" + "\n".join(wrong[:12]))
        s.keys("x")
        wait_for_menu(s)
        check(s.rows()[24].strip() == "", "row 25 not cleared after the chart")


def case_monochrome(binary):
    # A terminal without colours is a monochrome display: the chart names the MDA in its title,
    # which shows in reverse video; the alignment test gives its notice.
    with Session(binary, env={"TERM": "vt100"}) as s:
        wait_for_menu(s)
        open_chart(s)
        rows = s.rows()
        check(rows[2][24:27] == "MDA", f"row 3 columns 25-27: {rows[2][24:27]!r}, expected 'MDA'")
        cells = coloured_cells(s.screen(colors=True))
        title = cells[2][5:74]
        check(all(cell[1].get(7) for cell in title), "the title is not in reverse video")
        check(all("fg" not in cell[1] and "bg" not in cell[1] for row in cells for cell in row),
              "colours sent to a terminal without colours")
        s.keys("x")
        wait_for_menu(s)
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice")


def case_monochrome_chosen(binary):
    # A colour card chosen on a terminal without colours: the chart keeps its title, each cell
    # shows by one rule from its colours, the alignment test gives its notice.
    with Session(binary, env={"TERM": "vt100"}, args=("--terminal", "--adapter", "cga")) as s:
        wait_for_menu(s)
        open_chart(s)
        rows = s.rows()
        check(rows[2][24:27] == "CGA", f"row 3 columns 25-27: {rows[2][24:27]!r}, expected 'CGA'")
        cells = coloured_cells(s.screen(colors=True))
        expected = chart_cells()

        def luminance(pc):
            r, g, b = (int(PALETTE[pc][i:i + 2], 16) for i in (1, 3, 5))
            return 0.299 * r + 0.587 * g + 0.114 * b
        wrong = []
        for r in range(ROWS):
            for c in range(COLUMNS):
                ch, fg, bg = expected[r][c]
                got_ch, state = cells[r][c] if c < len(cells[r]) else (" ", {})
                bar = fg == bg
                reverse = bg != 0 if bar else luminance(bg) > luminance(fg)
                bold = not bar and not reverse and fg >= 8
                want = ({7: True} if reverse else {}) | ({1: True} if bold else {})
                want_ch = " " if bar else ch
                shown = {k: v for k, v in state.items() if k in (1, 4, 7, "fg", "bg")}
                if got_ch != want_ch or shown != want:
                    wrong.append(f"row {r + 1} column {c + 1}: expected {want_ch!r} {want}, "
                                 f"observed {got_ch!r} {state}")
        check(not wrong, f"{len(wrong)} cells differ, the first:\n" + "\n".join(wrong[:12]))
        s.keys("x")
        wait_for_menu(s)
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice (no graphics on this monitor)")
        s.keys("x")
        wait_for_menu(s)
        s.keys("q")
        check(wait_end(s) == 0, "no clean end")


CASES = {
    "menu_80x25": case_menu_80x25,
    "menu_larger": case_menu_larger,
    "notice": case_notice,
    "chart_24bit": lambda b: case_chart(b, "24bit"),
    "chart_16": lambda b: case_chart(b, "16"),
    "monochrome": case_monochrome,
    "monochrome_chosen_cga": case_monochrome_chosen,
    "outside_writes": case_outside_writes,
}
NEEDS = {}

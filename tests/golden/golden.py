"""Reading the golden screens of tests/golden/, for the Python tests.

    import golden
    screen = golden.load_text("menu")      # golden.TextScreen: 2,000 (char, attr) cells
    bits = golden.load_bitmap("pattern")   # 200 rows of 640 bits (0 or 1)

A text screen file (NAME.screen) holds, after its comment lines ("# ..."):
    buffer colour|mono          the text buffer the screen stands in (0xB800 or 0xB000)
    cursor ROW COL hidden       or: cursor ROW COL visible START STOP; "cursor hidden" where
                                the hidden cursor's place is not part of the screen
then three lines for each of the rows 1-25, each with the 80 cells between bars:
    RR c |characters|           code page 437 as UTF-8 (ASCII, blank and the eight frame and
                                shade characters the program uses)
    RR f |hex digits|           each cell's attribute, low four bits (the foreground)
    RR b |hex digits|           each cell's attribute, high four bits (background, blink bit)
A bitmap file (NAME.bits) holds "bitmap 640 200" and then 200 rows of 640 characters, "#" a
lit pixel and "." a dark one.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

ROWS, COLUMNS = 25, 80
WIDTH, HEIGHT = 640, 200

# The characters a screen may hold besides printable ASCII: code page 437 byte -> Unicode.
FRAME_CHARACTERS = {
    176: "\u2591",  # light shade
    196: "\u2500",  # horizontal line
    186: "\u2551",  # double vertical
    205: "\u2550",  # double horizontal
    201: "\u2554",  # double top left
    187: "\u2557",  # double top right
    200: "\u255a",  # double bottom left
    188: "\u255d",  # double bottom right
}
TO_UNICODE = {code: chr(code) for code in range(0x20, 0x7F)}
TO_UNICODE.update(FRAME_CHARACTERS)
TO_CP437 = {text: code for code, text in TO_UNICODE.items()}


class GoldenError(Exception):
    pass


class TextScreen:
    """cells: 2,000 (character byte, attribute byte) pairs, row by row; buffer: "colour" or
    "mono"; cursor: (row, column, visible, start, stop), start and stop None when hidden."""

    def __init__(self, cells, buffer, cursor):
        self.cells = cells
        self.buffer = buffer
        self.cursor = cursor

    def cell(self, row, column):
        """The cell at row 1-25, column 1-80."""
        return self.cells[(row - 1) * COLUMNS + (column - 1)]

    def memory(self):
        """The 4,000 bytes of the text buffer's page 0: character, then attribute."""
        return bytes(b for pair in self.cells for b in pair)

    def row_text(self, row):
        return "".join(TO_UNICODE[self.cell(row, k)[0]] for k in range(1, COLUMNS + 1))


def path_of(name, suffix):
    return os.path.join(HERE, name + suffix)


def is_comment(line):
    # "#" alone or followed by a blank: a bitmap row may begin with a lit pixel.
    return line == "#" or line.startswith("# ")


def _between_bars(line, where):
    start, end = line.find("|"), line.rfind("|")
    if start < 0 or end <= start:
        raise GoldenError(f"{where}: no |cells|")
    return line[:start].split(), line[start + 1 : end]


def parse_text(text, where="screen"):
    lines = [line for line in text.splitlines() if line and not is_comment(line)]
    buffer = cursor = None
    chars, fores, backs = {}, {}, {}
    for number, line in enumerate(lines, 1):
        at = f"{where}:{number}"
        head = line.split()
        if head[0] == "buffer":
            if len(head) != 2 or head[1] not in ("colour", "mono"):
                raise GoldenError(f"{at}: buffer colour or mono")
            buffer = head[1]
        elif head[0] == "cursor":
            if head[1:] == ["hidden"]:
                cursor = (None, None, False, None, None)
            elif len(head) == 4 and head[3] == "hidden":
                cursor = (int(head[1]), int(head[2]), False, None, None)
            elif len(head) == 6 and head[3] == "visible":
                cursor = (int(head[1]), int(head[2]), True, int(head[4]), int(head[5]))
            else:
                raise GoldenError(f"{at}: cursor ROW COL hidden, or ROW COL visible START STOP")
        else:
            fields, cells = _between_bars(line, at)
            if len(fields) != 2 or not fields[0].isdigit() or fields[1] not in "cfb":
                raise GoldenError(f"{at}: RR c|f|b |cells|")
            row = int(fields[0])
            if not 1 <= row <= ROWS or len(cells) != COLUMNS:
                raise GoldenError(f"{at}: row {row} with {len(cells)} cells")
            table = {"c": chars, "f": fores, "b": backs}[fields[1]]
            if row in table:
                raise GoldenError(f"{at}: row {row} twice")
            table[row] = cells
    if buffer is None or cursor is None:
        raise GoldenError(f"{where}: no buffer or no cursor line")
    cells = []
    for row in range(1, ROWS + 1):
        if row not in chars or row not in fores or row not in backs:
            raise GoldenError(f"{where}: row {row} is missing a line")
        for k in range(COLUMNS):
            try:
                code = TO_CP437[chars[row][k]]
                attribute = int(backs[row][k], 16) * 16 + int(fores[row][k], 16)
            except (KeyError, ValueError):
                raise GoldenError(f"{where}: row {row} column {k + 1} is no cell")
            cells.append((code, attribute))
    return TextScreen(cells, buffer, cursor)


def format_text(screen, comments):
    out = [f"# {line}".rstrip() for line in comments]
    out.append(f"buffer {screen.buffer}")
    row, column, visible, start, stop = screen.cursor
    if visible:
        out.append(f"cursor {row} {column} visible {start} {stop}")
    elif row is None:
        out.append("cursor hidden")
    else:
        out.append(f"cursor {row} {column} hidden")
    for r in range(1, ROWS + 1):
        cells = screen.cells[(r - 1) * COLUMNS : r * COLUMNS]
        out.append(f"{r:02d} c |" + "".join(TO_UNICODE[c] for c, _ in cells) + "|")
        out.append(f"{r:02d} f |" + "".join("%X" % (a & 15) for _, a in cells) + "|")
        out.append(f"{r:02d} b |" + "".join("%X" % (a >> 4) for _, a in cells) + "|")
    return "\n".join(out) + "\n"


def parse_bitmap(text, where="bitmap"):
    lines = [line for line in text.splitlines() if line and not is_comment(line)]
    if not lines or lines[0].split() != ["bitmap", str(WIDTH), str(HEIGHT)]:
        raise GoldenError(f"{where}: no 'bitmap {WIDTH} {HEIGHT}' line")
    rows = lines[1:]
    if len(rows) != HEIGHT:
        raise GoldenError(f"{where}: {len(rows)} rows, not {HEIGHT}")
    bits = []
    for y, line in enumerate(rows):
        if len(line) != WIDTH or set(line) - {"#", "."}:
            raise GoldenError(f"{where}: row y={y} is not {WIDTH} of # and .")
        bits.append([1 if c == "#" else 0 for c in line])
    return bits


def format_bitmap(bits, comments):
    out = [f"# {line}".rstrip() for line in comments]
    out.append(f"bitmap {WIDTH} {HEIGHT}")
    out += ["".join("#" if b else "." for b in row) for row in bits]
    return "\n".join(out) + "\n"


def bitmap_bytes(bits):
    """The 16,000 bytes of a 640 x 200 one-bit picture, row by row, the leftmost pixel in a
    byte's top bit (the graphics memory's order, without its two interleaved banks)."""
    out = bytearray()
    for row in bits:
        for x in range(0, WIDTH, 8):
            byte = 0
            for b in row[x : x + 8]:
                byte = byte * 2 + b
            out.append(byte)
    return bytes(out)


def load_text(name):
    with open(path_of(name, ".screen"), encoding="utf-8") as f:
        return parse_text(f.read(), name)


def load_bitmap(name):
    with open(path_of(name, ".bits"), encoding="ascii") as f:
        return parse_bitmap(f.read(), name)

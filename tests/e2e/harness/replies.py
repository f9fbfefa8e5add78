"""The terminal's start-up probe as bytes: what the program asks, what each kind of terminal
answers, how the images it sends open, and the texts of its screens that cases wait for; with a
reader of the kitty images' sizes. For the cases that stand for the terminal on a pty."""

import base64
import struct

DA1 = b"\x1b[c"
CURSOR_QUERY = b"\x1b[6n"
KITTY_QUERY = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
PUSH, POP = b"\x1b[>31u", b"\x1b[<u"
FLAGS_QUERY = b"\x1b[?u"
REFUSED = b"Sorry, I can't deal with your video system."
COLOR_TITLE = b"MONITOR COLOR ADJUSTMENT"
SIZE_NOTICE = b"TELSKAR needs 80 "
PIXELS_NOTICE = b"pixels for the picture"
MENU = b"for all displayable Colors"
CHART_TITLE = b"All 128 Pairs"
FAREWELL = b"Thank you for trying TELSKAR"
# How each kind of image opens, up to its size: a sixel image (DCS q and its raster attributes)
# and a kitty image sent zlib-compressed as RGB; and how a kitty image is deleted.
SIXEL_IMAGE = b"\x1bP0;1;0q\"1;1;"
KITTY_IMAGE = b"\x1b_Ga=T,f=100,"
KITTY_DELETE = b"\x1b_Ga=d,d=I,i="

# The answers of each terminal to the first DA1, and to the further queries (closed by DA1).
VT340 = (b"\x1b[?63;1;2;4;6;9;15;16;22;28c",
         b"\x1b[?2026;0$y\x1b[?2;0;640;416S\x1b[?63;1;2;4;6;9;15;16;22;28c")
KITTY = (b"\x1b[?62;c",
         b"\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[?2026;2$y\x1b[4;416;640t\x1b[?62;c")
# kitty after the push: the flags in effect (all of them), closed by DA1, as every later DA1 is.
KITTY_PUSHED = KITTY + (b"\x1b[?31u\x1b[?1004;2$y\x1b[?62;c",)
FOCUS_QUERY, FOCUS_ON, FOCUS_OFF = b"\x1b[?1004$p", b"\x1b[?1004h", b"\x1b[?1004l"
# A terminal that takes the protocol but not its event types (it answers without flag 2).
KITTY_NO_EVENTS = KITTY + (b"\x1b[?29u\x1b[?62;c",)
TMUX = (b"\x1b[?1;2c", b"\x1b[?1;2c")
# The first answers alone, and what kitty says of its graphics and keyboard before its size.
VT340_DA, KITTY_DA = VT340[0], KITTY[0]
KITTY_OK = b"\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[?2026;2$y"


def kitty_sizes(out):
    """The width and height of each kitty image in out, in order, from its PNG's IHDR (the
    first 24 bytes of the first chunk's payload: signature, IHDR's length and type, width,
    height)."""
    sizes = []
    at = out.find(KITTY_IMAGE)
    while at != -1:
        start = out.find(b";", at) + 1
        head = out[start:start + 32]
        if start == 0 or len(head) < 32:
            break
        png = base64.b64decode(head)
        if png[:8] == b"\x89PNG\r\n\x1a\n" and png[12:16] == b"IHDR":
            sizes.append(struct.unpack(">II", png[16:24]))
        at = out.find(KITTY_IMAGE, at + 1)
    return sizes

#!/usr/bin/env python3
# Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/. libFuzzer grows
# its own corpus from them; these stay in the repository and every build replays them.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    os.makedirs(os.path.join(here, "corpus", target), exist_ok=True)
    with open(os.path.join(here, "corpus", target, name), "wb") as f:
        f.write(data)


# draw_line: 16-bit x1 y1 x2 y2, little-endian, up to 16 lines an input
def lines(*ls):
    # The first byte chooses the plain form (even) or the half-pixel crossings (odd).
    return b"\x00" + b"".join(struct.pack("<4h", *l) for l in ls)


def half_crossings(*params):
    # edge, k, c, a, m and a spare byte for each line: 8 bytes, as a plain line.
    return b"\x01" + b"".join(struct.pack("<BHBBBH", *p) for p in params)


pattern = ([(x, 0, x, 199) for x in range(0, 641, 160)] +
           [(0, y, 640, y) for y in range(0, 201, 50)] +
           [(639, 0, 639, 199), (0, 199, 639, 199), (160, 0, 480, 200), (160, 200, 480, 0),
            (0, 50, 639, 150), (0, 150, 639, 50)])
write("draw_line", "pattern_lines", lines(*pattern))
write("draw_line", "crosses", lines((0, -1, 0, 1), (640, 13, 640, 15), (638, 214, 642, 214),
                                    (-2, 200, 2, 200), (640, 199, 640, 201), (-2, 0, 2, 0)))
write("draw_line", "extremes", lines((-32768, -32768, 32767, 32767), (32767, -32768, -32768, 32767),
                                     (-32768, 100, 32767, 100), (320, -32768, 320, 32767),
                                     (-32768, -32768, -32768, -32768), (32767, 32767, 32767, 32767)))
write("draw_line", "cut_halves", lines((-1, 0, 1, 1), (-3, 0, 1, 1), (0, -1, 1, 1), (639, 0, 641, 1),
                                       (-5, -3, 645, 203), (-640, -200, 1280, 400),
                                       (700, 100, -60, -20)))
# Cut ends exactly on a half pixel that a cut computed in doubles rounded down.
write("draw_line", "cut_end_on_a_half", lines((-449, 438, 227, -186), (-530, 395, 915, 115),
                                              (-184, 301, 194, 133), (-1048, -85, 1654, 55)))
write("draw_line", "half_crossings", half_crossings(
    (0, 25, 3, 2, 1, 0), (1, 300, 10, 5, 7, 0), (2, 100, 0, 1, 1, 0), (3, 199, 63, 64, 32, 0),
    (0, 639, 1, 1, 1, 0), (2, 0, 5, 3, 2, 0)))
write("draw_line", "points", lines((0, 0, 0, 0), (639, 199, 639, 199), (640, 200, 640, 200),
                                   (-1, -1, -1, -1), (5, 5, 5, 5)))
write("draw_line", "steep_flat", lines((10, 10, 11, 190), (10, 10, 630, 11), (100, 199, 101, 0),
                                       (0, 100, 639, 99), (3, 7, 5, 190)))


# display_ops: setup byte (adapter, bit 7 arms the trap), handler plan, key script, steps
def near(v, low, high):
    if v < low:
        return bytes([2, (low - 1 - v) % 4])
    if v > high:
        return bytes([3, (v - high - 1) % 4])
    return bytes([4]) + struct.pack("<H", v - low)


def locate(r, c): return bytes([0]) + near(r, 1, 25) + near(c, 1, 80)
def locate5(r, c, v, s, e):
    return bytes([1]) + near(r, 1, 25) + near(c, 1, 80) + near(v, 0, 1) + near(s, 0, 31) + near(e, 0, 31)
def color(fg=None, bg=None, border=None):
    out = bytes([2])
    for v, high in ((fg, 31), (bg, 15), (border, 15)):
        out += bytes([0]) if v is None else bytes([1]) + near(v, 0, high)
    return out
def text(s, ending): return bytes([3, len(s)]) + s + bytes([ending])
def poke(segment_kind, offset, code, high):
    return bytes([4, segment_kind]) + near(offset, 0, high) + bytes([code])
def bios(address): return bytes([5, 0]) + struct.pack("<H", address - 0x3FC)
CLEAR, TEXT, GRAPHICS, POLL, TRAP, RESUME = bytes([6]), bytes([7]), bytes([8]), bytes([10]), bytes([11]), bytes([12])
def wait(seconds): return bytes([9, 1]) + near(seconds, 0, 32767)
def line(*c): return bytes([13]) + struct.pack("<4h", *c)
END = bytes([14, 0])
def script(batches):
    out = bytes([len(batches)])
    for delay, presses in batches:
        out += struct.pack("<H", delay) + bytes([len(presses)])
        for kind, code in presses:
            out += bytes([kind, code])
    return out
def ops(name, adapter, trap, plan, batches, steps):
    write("display_ops", name, bytes([adapter | (0x80 if trap else 0), plan]) + script(batches) + b"".join(steps))

keys = [(2, ord("a")), (1, 0x3B), (0, 0), (2, 27)]  # a, F1, a modifier, Esc
panel_row = b"\xb0" * 78
ops("cga_trap_menu_like", 0, True, 0, [(10, keys), (100, [(2, ord("q"))])],
    [CLEAR, TEXT, locate(1, 1)] + [text(panel_row, 0)] * 23 +
    [text(panel_row, 1), POLL, POLL, POLL, wait(0), POLL, bios(0x461), locate5(3, 20, 1, 6, 6),
     text(b"Thank you", 0)])
ops("cga_trap_out_of_range", 0, True, 0, [(5, keys)],
    [locate(0, 1), locate(26, 1), locate(1, 81), locate5(1, 1, 2, 0, 0), locate5(1, 1, 1, 32, 0),
     color(32, 0), color(None, 16), color(None, None, None), color(0, 0, 16),
     poke(0, 16384, 1, 16383), poke(1, 4096, 1, 4095), bytes([4, 2, 0, 0x80]) + near(0, 0, 1) + bytes([1]),
     bios(0x3FF), bios(0x500), wait(-1), RESUME, GRAPHICS, text(b"x", 0)])
ops("mda_no_trap_graphics", 3, False, 0, [], [TEXT, text(b"hello", 0), GRAPHICS, text(b"never", 0)])
ops("ega_mono_fail_inside", 4, True, 6, [], [color(0, 7), color(7, 0), GRAPHICS, CLEAR])
ops("vga_forget_resume", 2, True, 7, [], [locate(25, 80), text(b"ab", 2), locate(26, 1)])
ops("ega_graphics_text", 1, False, 0, [(0, keys)],
    [GRAPHICS, locate(25, 79), text(bytes(range(200)), 0), text(b"zone", 2), line(-5, -5, 700, 300),
     wait(1), CLEAR, TEXT, poke(0, 4000, 65, 16383), poke(0, 16383, 66, 16383), END])
ops("cga_scrolls", 0, False, 0, [],
    [locate(24, 1)] + [text(b"row", 0)] * 30 + [locate(25, 1), text(b"x" * 90, 0), text(b"", 2),
                                                locate(1, 57), text(b"", 2)])
ops("mda_trap_later", 3, False, 0, [(40000, keys)],
    [locate(1, 1), TRAP, GRAPHICS, wait(30), GRAPHICS, POLL, poke(1, 3998, 188, 4095),
     poke(0, 0, 201, 16383)])


# terminal_decoder: a step byte (bit 7: Expire; bit 6: a long gap; bits 0-4: a short gap),
# then for Feed a length byte and the bytes
def feed(data, gap=0):
    assert len(data) <= 96
    return bytes([gap & 0x1F, len(data)]) + data
def expire(gap=0x1F): return bytes([0x80 | gap])
def long_gap_expire(): return bytes([0xC0])

write("terminal_decoder", "keys_and_sequences",
      feed(b"acq") + feed(b"\x1b") + expire(0x1F) + expire(0x1F) + feed(b"\x1b[A\x1bOP\x1b[15~\x1b[1;5C") +
      feed(b"\x1bc\x1b\x1b[A\x1b[[A\x1b[Z\x03\x00\x7f\r\t"))
write("terminal_decoder", "split_sequences",
      feed(b"\x1b") + feed(b"[", 2) + feed(b"1", 2) + feed(b";", 2) + feed(b"3", 2) + feed(b"B", 2) +
      feed(b"\x1bO") + long_gap_expire())
write("terminal_decoder", "utf8_good_and_bad",
      feed("\u263a\u2591\u00e9\u20ac".encode()) + feed(b"\xc0\x80\xe0\x80\x80\xf0\x80\x80\x80\xf5\x80\xed\xa0\x80") +
      feed(b"\xe2\x96") + feed(b"\x91", 3) + feed(b"\xf0\x9f") + long_gap_expire())
write("terminal_decoder", "endless_csi",
      feed(b"\x1b[" + b"1;" * 40) + feed(b"2;" * 40) + feed(b"~") + feed(b"\x1b[?1;2c\x1b[200~pasted\x1b[201~"))
# Overlong sequences cut at and around their 32nd byte, with and without an ESC before them,
# with intermediate bytes and a broken end: in pieces they must decode as they do whole.
write("terminal_decoder", "overlong_cut_anywhere",
      feed(b"\x1b\x1b[" + b"1;" * 14 + b"1") + feed(b"\x1b\x1b\x1b\x1b[1;2") +
      feed(b"\x1b[" + b"1;" * 15) + feed(b"/;1;0D") + feed(b"\x1bO" + b"1" * 40) + feed(b"2q") +
      feed(b"\x1b\x1b[" + b"2;" * 14 + b"\x01"))
write("terminal_decoder", "pasted_text",
      feed(b"The quick brown fox jumps over the lazy dog. " * 2) + feed(bytes(range(32, 127))[:96]))
# Mouse reports in each form, the strings of replies with either terminator (and cut inside
# them), the 8-bit controls that a single-byte locale reads, and the kitty keyboard's reports.
write("terminal_decoder", "mouse_reports",
      feed(b"\x1b[M !!\x1b[M#Q3q\x1b[M \xc2\x80\xc3\x80") + feed(b"\x1b[<0;41;12M\x1b[<0;41;12m") +
      feed(b"\x1b[<64;1;1M\x1b[32;41;12M\x1b[I\x1b[O") + feed(b"\x1b[M") + feed(b" ", 1) +
      feed(b"!!x") + feed(b"\x1b[M!") + long_gap_expire() + feed(b"q"))
write("terminal_decoder", "strings",
      feed(b"\x1b]11;rgb:dddd/dddd/dddd\x1b\\\x1b]11;rgb:dddd/dddd/dddd\x07") +
      feed(b"\x1bP1+r436f=323536\x1b\\\x1b_Gi=31;OK\x1b\\\x1b^qd\x1b\\\x1bXqd\x07") +
      feed(b"\x1b]2;" + b"d" * 80) + feed(b"q\x1b") + feed(b"\\x") + feed(b"\x1b]") + expire() +
      feed(b"\x1bP") + feed(b"qqq") + feed(b"\x1b") + feed(b"[A") + feed(b"\x1b_") + long_gap_expire() +
      feed(b"q") + feed(b"\x1b\x1b]11;rgb:dd\x07\x1b\x1b") + expire() + feed(b"\x1b\x1b\x1b\x1bq"))
write("terminal_decoder", "eight_bit_controls",
      feed(b"\x9bA\x9b1;5D\x8fP\x9d11;rgb:dddd\x9cx\x901$r0m\x1b\\x\x9fGi=31;OK\x07x") +
      feed(b"\x9eq\x9c\x98q\x9cx\x9bM !!q\x85\x8e\x9aq\xe9\xa3\xbd\xdf\xa0\xc3\xbc") + feed(b"\x9b") +
      expire() + feed(b"\x9d") + feed(b"dd") + feed(b"\x9c") + feed("\u00d1\u00dc".encode()))
write("terminal_decoder", "kitty_keyboard",
      feed(b"\x1b[97u\x1b[97;;97u\x1b[49:33;2;33u\x1b[97:65;2;65u\x1b[99;5u\x1b[97;5u\x1b[97;3u") +
      feed(b"\x1b[27u\x1b[27;3u\x1b[13u\x1b[13;5u\x1b[9;2u\x1b[127;5u\x1b[57441;2u\x1b[57441;1:3u") +
      feed(b"\x1b[57448;5u\x1b[57358;65u\x1b[97;1:3u\x1b[97;1:2u\x1b[1;2P\x1b[1;1:3P\x1b[13~") +
      feed(b"\x1b[15;1:3~\x1b[1;5:2A\x1b[57406;129;55u\x1b[57423u\x1b[57414u\x1b[246::59;;246u") +
      feed(b"\x1b[101;;8364u\x1b[57376u\x1b[1;2R\x1b[0;;97:98:99:100:101u\x1b[1114112;99999999u") +
      feed(b"\x1b[57441") + feed(b";2u", 1) + feed(b"\x1b[57427~\x1b[1E\x1b[99;5:2u"))

#!/usr/bin/env python3
"""Checks make_assets.py: what it writes, that it writes it the same way every time, and that
faults end it with a message and leave earlier output alone.

    test_make_assets.py VE3DPACK_PATH
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import zlib

SAMPLE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VE3DPACK = None

EXPECTED_FILES = [
    "audio/chord.wav", "audio/crack.wav", "audio/lose.wav", "audio/tap.wav", "audio/whoosh.wav",
    "audio/win.wav", "fonts/small.dat", "fonts/small.png", "fonts/title.dat",
    "fonts/title.png", "images/sprites.dat", "images/sprites.png", "localization/TEXTS_BASIC.dat",
]


def run_make_assets(out_dir, ve3dpack=None, script_dir=SAMPLE_DIR):
    return subprocess.run([sys.executable, os.path.join(script_dir, "make_assets.py"), out_dir,
                           ve3dpack or VE3DPACK], capture_output=True, text=True, timeout=120)


def read_png(path):
    """(width, height, RGBA rows) of a PNG as make_assets writes it; checks every CRC."""
    with open(path, "rb") as source:
        data = source.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    position, chunks = 8, {}
    while position < len(data):
        length, tag = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        crc, = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        assert crc == zlib.crc32(tag + body), f"bad CRC in {tag}"
        chunks[tag] = chunks.get(tag, b"") + body
        position += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour_type) == (8, 6), "not 8-bit RGBA"
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = 1 + 4 * width
    assert len(raw) == height * stride, "pixel data of the wrong size"
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


class Container:
    """Reads the chunks of a VE3D container: big-endian, int16-length UTF-8 strings."""

    def __init__(self, path):
        with open(path, "rb") as source:
            self.data = source.read()
        assert self.data[:4] == b"VE3D", "no VE3D magic"
        assert struct.unpack(">i", self.data[4:8])[0] == len(self.data) - 8, "wrong length"

    def chunks(self):
        position = 8
        while position < len(self.data):
            tag, size = struct.unpack(">4si", self.data[position:position + 8])
            yield tag.decode(), Reader(self.data[position + 8:position + 8 + size])
            position += 8 + size


class Reader:
    def __init__(self, data):
        self.data, self.position = data, 0

    def short(self):
        value, = struct.unpack(">h", self.data[self.position:self.position + 2])
        self.position += 2
        return value

    def string(self):
        length = self.short()
        text = self.data[self.position:self.position + length].decode("utf-8")
        self.position += length
        return text


def pixel(rows, x, y):
    return tuple(rows[y][4 * x:4 * x + 4])


class MakeAssetsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.out = os.path.join(cls.work, "data")
        result = run_make_assets(cls.out)
        assert result.returncode == 0, result.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def path(self, relative):
        return os.path.join(self.out, relative)

    def test_writes_exactly_the_expected_files(self):
        written = sorted(os.path.relpath(os.path.join(folder, name), self.out)
                         for folder, _, names in os.walk(self.out) for name in names)
        self.assertEqual(written, EXPECTED_FILES)

    def test_same_bytes_every_run_and_unchanged_files_untouched(self):
        before = {name: os.stat(self.path(name)).st_mtime_ns for name in EXPECTED_FILES}
        again = os.path.join(self.work, "again")
        self.assertEqual(run_make_assets(again).returncode, 0)
        self.assertEqual(run_make_assets(self.out).returncode, 0)
        for name in EXPECTED_FILES:
            with open(self.path(name), "rb") as first, open(os.path.join(again, name), "rb") as second:
                self.assertEqual(first.read(), second.read(), name)
            self.assertEqual(os.stat(self.path(name)).st_mtime_ns, before[name], name)

    def test_sprites_lie_inside_the_sheet_and_show_their_colours(self):
        width, height, rows = read_png(self.path("images/sprites.png"))
        (tag, body), = Container(self.path("images/sprites.dat")).chunks()
        self.assertEqual((tag, body.short(), body.string()), ("SPRT", 1, "sprites.png"))
        sprites = {}
        for _ in range(body.short()):
            name = body.string()
            sprites[name] = [body.short() for _ in range(6)]
        for name, (x, y, w, h, _, _) in sprites.items():
            self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height, name)
        # Stretched panels must be one colour up to and around their edges.
        x, y, w, h, _, _ = sprites["sky"]
        for px, py in ((x - 1, y - 1), (x + w // 2, y + h // 2), (x + w, y + h)):
            self.assertEqual(pixel(rows, px, py), (40, 110, 200, 255))
        x, y, w, h, _, _ = sprites["banner"]
        self.assertEqual(pixel(rows, x + w // 2, y + h // 2), (250, 200, 30, 255))
        x, y, w, h, _, _ = sprites["pebble"]
        self.assertEqual(pixel(rows, x, y)[3], 0, "the pebble's corner is not transparent")

    def test_tiled_theme_strips_join_up_side_by_side(self):
        width, height, rows = read_png(self.path("images/sprites.png"))
        sprites = self.sprite_rectangles()

        def clear_rows_above(column, top, h):
            return next((row for row in range(h) if pixel(rows, column, top + row)[3]), h)
        for name in ("theme_far_hills", "theme_near_hills", "theme_grass_edge"):
            x, y, w, h, _, _ = sprites[name]
            outline = [clear_rows_above(x + column, y, h) for column in range(w)]
            steps = [abs(a - b) for a, b in zip(outline, outline[1:])]
            self.assertLessEqual(abs(outline[0] - outline[-1]), max(steps) + 1, name)
            # The padding repeats the edge: a copy beside it blends with nothing else.
            for row in range(h):
                self.assertEqual(pixel(rows, x - 1, y + row), pixel(rows, x, y + row), name)
                self.assertEqual(pixel(rows, x + w, y + row), pixel(rows, x + w - 1, y + row), name)
            self.assertEqual(pixel(rows, x, y + h - 1)[3], 255, f"{name} does not reach its bottom")

    def sprite_rectangles(self):
        (_, body), = Container(self.path("images/sprites.dat")).chunks()
        body.short(), body.string()
        return {body.string(): [body.short() for _ in range(6)] for _ in range(body.short())}

    def test_fonts_hold_a_glyph_for_every_text_character(self):
        characters = set()
        with open(os.path.join(SAMPLE_DIR, "art", "texts.txt"), encoding="utf-8") as texts:
            for line in texts:
                words = line.rstrip("\n").split(" ", 3)
                if words[0] == "text":
                    characters |= set(words[3])
        for font in ("title", "small"):
            width, height, rows = read_png(self.path(f"fonts/{font}.png"))
            (tag, body), = Container(self.path(f"fonts/{font}.dat")).chunks()
            self.assertEqual((tag, body.short(), body.string()), ("FONT", 1, f"{font}.png"))
            body.short(), body.short()  # leading, tracking
            codes, covered, margins = set(), set(), set()
            for _ in range(body.short()):
                code, x, y, w, h, baseline = [body.short() for _ in range(6)]
                codes.add(chr(code))
                self.assertTrue(x + w <= width and y + h <= height and 0 < baseline <= h, (font, chr(code)))
                box = {(px, py) for px in range(x, x + w) for py in range(y, y + h)}
                # Glyphs keep a pixel apart: each one's box grown by a pixel touches no other box.
                self.assertFalse(box & margins, (font, chr(code)))
                margins |= {(px, py) for px in range(x - 1, x + w + 1) for py in range(y - 1, y + h + 1)}
                covered |= box
            self.assertLessEqual(characters, codes, font)
            ink = {(x, y): pixel(rows, x, y) for y in range(height) for x in range(width)
                   if pixel(rows, x, y)[3]}
            self.assertIn((255, 255, 255, 255), ink.values(), f"{font} has no white ink")
            self.assertLessEqual(set(ink), covered, f"{font} has ink outside its glyphs")

    def test_sounds_are_short_mono_16_bit_and_audible(self):
        for name in ("tap", "chord", "whoosh", "crack", "win", "lose"):
            with wave.open(self.path(f"audio/{name}.wav"), "rb") as sound:
                self.assertEqual((sound.getnchannels(), sound.getsampwidth(), sound.getframerate()),
                                 (1, 2, 22050))
                frames = sound.readframes(sound.getnframes())
            samples = struct.unpack(f"<{len(frames) // 2}h", frames)
            self.assertTrue(0 < len(samples) <= 22050, name)
            self.assertGreater(max(abs(s) for s in samples), 4000, name)
            self.assertLess(max(abs(s) for s in samples), 32767, f"{name} clips")


def line_of(art_file, text):
    with open(os.path.join(SAMPLE_DIR, "art", art_file), encoding="utf-8") as source:
        return next(number for number, line in enumerate(source, 1) if line.startswith(text))


class FailureTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.out = os.path.join(self.work, "data")

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_missing_packer_is_an_error(self):
        result = run_make_assets(self.out, ve3dpack=os.path.join(self.work, "no-such-tool"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("not an executable file", result.stderr)

    def test_usage(self):
        result = subprocess.run([sys.executable, os.path.join(SAMPLE_DIR, "make_assets.py")],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage", result.stderr)

    def broken_copy(self, art_file, old, new):
        """A copy of the generator whose art file has old replaced by new."""
        copy = os.path.join(self.work, "sample")
        shutil.copytree(os.path.join(SAMPLE_DIR, "art"), os.path.join(copy, "art"))
        shutil.copy(os.path.join(SAMPLE_DIR, "make_assets.py"), copy)
        path = os.path.join(copy, "art", art_file)
        with open(path, encoding="utf-8") as source:
            text = source.read()
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text.replace(old, new, 1))
        return copy

    def test_faults_in_the_art_name_their_line_and_keep_earlier_output(self):
        self.assertEqual(run_make_assets(self.out).returncode, 0)
        with open(os.path.join(self.out, "localization/TEXTS_BASIC.dat"), "rb") as texts:
            before = texts.read()
        faults = [
            ("texts.txt", "TAP TO START", "tap to start", "art/texts.txt:"),
            ("texts.txt", "text TITLE fi_FI TOPPLE TOWN\n", "", "ve3dpack failed for TEXTS_BASIC.dat"),
            ("font.txt", "glyph A\n.XXX.", "glyph A\n.XXX",
             f"art/font.txt:{line_of('font.txt', 'glyph A')}: glyph 'A'"),
            ("sprites.txt", "fill 40 110 200", "fill 40 110 300", "art/sprites.txt:"),
            ("sprites.txt", "disc 220 60 60", "blob 220 60 60", "unknown shape"),
            ("sprites.txt", "sprite sky 8 8", "sprite sky 300 8", "does not fit"),
        ]
        for art_file, old, new, message in faults:
            with self.subTest(art_file=art_file, new=new):
                result = run_make_assets(self.out, script_dir=self.broken_copy(art_file, old, new))
                shutil.rmtree(os.path.join(self.work, "sample"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
        with open(os.path.join(self.out, "localization/TEXTS_BASIC.dat"), "rb") as texts:
            self.assertEqual(texts.read(), before)
        leftovers = [name for _, _, names in os.walk(self.out) for name in names if name.startswith(".tmp")]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: test_make_assets.py VE3DPACK_PATH", file=sys.stderr)
        sys.exit(2)
    VE3DPACK = os.path.abspath(sys.argv.pop(1))
    unittest.main()

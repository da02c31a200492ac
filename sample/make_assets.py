#!/usr/bin/env python3
"""Builds the sample game's non-script assets from the readable sources in sample/art.

    make_assets.py OUT_DATA_DIR VE3DPACK_PATH
    make_assets.py --icon OUT_PNG

The first form writes under OUT_DATA_DIR:
    images/sprites.png, images/sprites.dat          the sprite sheet (art/sprites.txt)
    fonts/title.png, fonts/title.dat                the pixel font of art/font.txt, large
    fonts/small.png, fonts/small.dat                the same font, small
    localization/TEXTS_BASIC.dat                    the localized texts (art/texts.txt)
    audio/*.wav                                     the synthesised sounds (SOUNDS)

The second writes the program's icon for the desktop: the sky with a wooden block and the pebble
(art/sprites.txt's), ICON_SIZE pixels square.

The output is the same bytes on every run. Each file is written to a temporary name in its
own folder and renamed over the old one only when complete; a file whose bytes have not
changed is left alone, so build systems see nothing new. Any failure exits with status 1.
"""

import io
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

ART_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "art")

TRANSPARENT = (0, 0, 0, 0)
SHEET_SIZE = 256
FONT_SHEET_WIDTH = 256
FONT_ROWS = 7
# Transparent pixels between the glyphs of a font's sheet, so that a text drawn larger than its
# pixels never blends in the edge of a neighbouring glyph.
FONT_GLYPH_GAP = 1
SAMPLE_RATE = 22050

# Temporary files are created private; finished ones get the usual permissions.
UMASK = os.umask(0)
os.umask(UMASK)


class AssetError(Exception):
    """A fault in the sources or in building from them, reported as one line."""


# ---------------------------------------------------------------------------------------------
# Files


def write_if_changed(path, data):
    """Replaces path with data through a temporary file, unless it already holds exactly data."""
    try:
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    except FileNotFoundError:
        pass
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".tmp-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temp, 0o666 & ~UMASK)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def read_art(name):
    try:
        with open(os.path.join(ART_DIR, name), encoding="utf-8") as source:
            return source.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise AssetError(f"cannot read art/{name}: {error}") from error


def statements(name):
    """Yields (line number, words) of the non-empty, non-comment lines of an art file."""
    for number, line in enumerate(read_art(name), 1):
        words = line.split()
        if words and not words[0].startswith("#"):
            yield number, words


def pack_container(ve3dpack, description, path):
    """Runs ve3dpack on description and installs its output at path."""
    with tempfile.TemporaryDirectory() as work:
        description_file = os.path.join(work, "description.txt")
        output_file = os.path.join(work, "output.dat")
        with open(description_file, "w", encoding="utf-8") as out:
            out.write(description)
        try:
            result = subprocess.run([ve3dpack, description_file, output_file],
                                    capture_output=True, text=True, timeout=60)
        except (OSError, subprocess.SubprocessError) as error:
            raise AssetError(f"cannot run {ve3dpack}: {error}") from error
        if result.returncode != 0:
            raise AssetError(f"ve3dpack failed for {os.path.basename(path)}: "
                             f"{result.stderr.strip() or 'exit status ' + str(result.returncode)}")
        with open(output_file, "rb") as packed:
            write_if_changed(path, packed.read())


# ---------------------------------------------------------------------------------------------
# Images


class Canvas:
    """An RGBA picture, transparent at first."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(TRANSPARENT) * (width * height))

    def fill(self, x, y, width, height, colour):
        row = bytes(colour) * width
        for top in range(y, y + height):
            start = (top * self.width + x) * 4
            self.pixels[start:start + len(row)] = row

    def copy_pixel(self, from_x, from_y, to_x, to_y):
        start, target = (from_y * self.width + from_x) * 4, (to_y * self.width + to_x) * 4
        self.pixels[target:target + 4] = self.pixels[start:start + 4]

    def png(self):
        """The picture as a PNG file: 8-bit RGBA, no filtering, maximum compression."""
        stride = self.width * 4
        raw = b"".join(b"\0" + bytes(self.pixels[y * stride:(y + 1) * stride])
                       for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
                + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def png_chunk(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))


def darker(colour, amount=0.6):
    return tuple(int(channel * amount) for channel in colour[:3]) + (255,)


class ShelfPacker:
    """Places boxes left to right in rows of a fixed-width sheet."""

    def __init__(self, width, height, what):
        self.width, self.height, self.what = width, height, what
        self.x = self.y = self.row_height = 0

    def place(self, width, height):
        if width > self.width:
            raise AssetError(f"{self.what}: a {width} pixel wide box does not fit the sheet")
        if self.x + width > self.width:
            self.x, self.y, self.row_height = 0, self.y + self.row_height, 0
        if self.y + height > self.height:
            raise AssetError(f"{self.what}: the sheet of {self.width}x{self.height} is full")
        position = (self.x, self.y)
        self.x += width
        self.row_height = max(self.row_height, height)
        return position


# ---------------------------------------------------------------------------------------------
# Sprite sheet


# Pixels of room around each sprite in the sheet. Flat panels and tiled strips repeat their edge
# pixels into it, so that drawing them stretched or side by side never blends in a neighbour.
SPRITE_PADDING = {"fill": 4, "crate": 2, "disc": 2, "hills": 2, "cloud": 2, "clouds": 2, "tufts": 2, "tree": 2,
                  "roof": 2, "puff": 1, "dot": 1, "ring": 1, "splinter": 1, "shard": 1, "star": 1, "podium": 1,
                  "cup": 1}
EDGE_REPEATING_SHAPES = {"fill", "hills", "tufts"}


def read_sprites():
    sprites = []
    for number, words in statements("sprites.txt"):
        if words[0] != "sprite" or len(words) != 10:
            raise AssetError(f"art/sprites.txt:{number}: expected 'sprite <name> <width> <height> "
                             "<pivotX> <pivotY> <shape> <red> <green> <blue>'")
        name, shape = words[1], words[6]
        if shape not in SPRITE_PADDING:
            raise AssetError(f"art/sprites.txt:{number}: unknown shape '{shape}'")
        try:
            width, height, pivot_x, pivot_y, red, green, blue = map(int, words[2:6] + words[7:10])
        except ValueError as error:
            raise AssetError(f"art/sprites.txt:{number}: {error}") from error
        if width <= 0 or height <= 0 or not all(0 <= c <= 255 for c in (red, green, blue)):
            raise AssetError(f"art/sprites.txt:{number}: sizes must be positive, colours 0-255")
        sprites.append({"name": name, "size": (width, height), "pivot": (pivot_x, pivot_y),
                        "shape": shape, "colour": (red, green, blue, 255)})
    if not sprites:
        raise AssetError("art/sprites.txt holds no sprite")
    return sprites


def with_alpha(colour, alpha):
    return tuple(colour[:3]) + (max(0, min(255, round(alpha))),)


def lighter(colour, amount=0.35):
    return tuple(int(channel + (255 - channel) * amount) for channel in colour[:3]) + (255,)


def unit_distance(column, row, width, height):
    """How far a pixel's centre lies from the middle of a width x height box: 1 on the ellipse
    that touches the box's sides."""
    return math.hypot((column + 0.5 - width / 2) / (width / 2), (row + 0.5 - height / 2) / (height / 2))


def draw_shaded(canvas, x, y, width, height, shade):
    """Sets each pixel for which shade(column, row) gives a colour."""
    for row in range(height):
        for column in range(width):
            colour = shade(column, row)
            if colour:
                canvas.fill(x + column, y + row, 1, 1, colour)


def draw_crate(canvas, x, y, width, height, colour):
    frame = darker(colour)
    canvas.fill(x, y, width, height, frame)
    canvas.fill(x + 2, y + 2, width - 4, height - 4, colour)
    for step in range(2, min(width, height) - 2):
        canvas.fill(x + step, y + step, 1, 1, frame)
        canvas.fill(x + width - 1 - step, y + step, 1, 1, frame)


def draw_disc(canvas, x, y, width, height, colour):
    rim = darker(colour)

    def shade(column, row):
        distance = unit_distance(column, row, width, height)
        return None if distance > 1.0 else colour if distance < 0.7 else rim
    draw_shaded(canvas, x, y, width, height, shade)


def ridge(column, width, height, waves):
    """Height of a ridge whose outline repeats every width pixels: a sum of whole sine waves."""
    rise = sum(amplitude * math.sin(2 * math.pi * count * column / width + phase)
               for count, amplitude, phase in waves)
    return height * (0.55 + rise)


def draw_hills(canvas, x, y, width, height, colour):
    """A range of hills standing on the bottom edge; its outline joins up side by side."""
    crest = lighter(colour, 0.2)
    waves = ((1, 0.25, 0.0), (2, 0.12, 1.3), (5, 0.04, 0.4))

    def shade(column, row):
        top = height - ridge(column, width, height, waves)
        return None if row < top else crest if row < top + 2 else colour
    draw_shaded(canvas, x, y, width, height, shade)


def draw_cloud(canvas, x, y, width, height, colour):
    """A few round puffs on a flat base; the base's underside is a shade darker."""
    puffs = ((0.3, 0.6, 0.28), (0.5, 0.45, 0.4), (0.72, 0.62, 0.26))
    shadow = darker(colour, 0.9)

    def shade(column, row):
        u, v = (column + 0.5) / width, (row + 0.5) / height
        inside = any(math.hypot((u - cx) * width / height, v - cy) < r for cx, cy, r in puffs)
        inside = inside or (0.15 < u < 0.85 and 0.6 < v < 0.85)
        return None if not inside else shadow if v > 0.75 else colour
    draw_shaded(canvas, x, y, width, height, shade)


def draw_clouds(canvas, x, y, width, height, colour):
    """A large cloud high on the left and a small one lower on the right, so that a row of them
    does not look like one cloud repeated."""
    draw_cloud(canvas, x, y, width * 11 // 20, height * 3 // 4, colour)
    draw_cloud(canvas, x + width * 13 // 20, y + height // 2, width * 3 // 10, height // 2, colour)


def draw_tufts(canvas, x, y, width, height, colour):
    """A strip of turf: blades of uneven height over a solid band; it repeats every width pixels."""
    blade = darker(colour, 0.8)
    band_top = height // 2

    def shade(column, row):
        if row >= band_top:
            return colour
        tallest = (column * 7 + 3) % 5 + band_top - 5
        return (blade if column % 2 else colour) if row >= band_top - tallest else None
    draw_shaded(canvas, x, y, width, height, shade)


def draw_tree(canvas, x, y, width, height, colour):
    """A round crown over a trunk that stands on the bottom edge."""
    trunk = (110, 72, 40, 255)
    trunk_width = max(2, width // 6)
    crown_height = height * 2 // 3
    canvas.fill(x + (width - trunk_width) // 2, y + crown_height // 2, trunk_width,
                height - crown_height // 2, trunk)
    draw_disc(canvas, x, y, width, crown_height, colour)


def draw_roof(canvas, x, y, width, height, colour):
    """A triangle with its apex at the top middle and a darker rim."""
    rim = darker(colour)

    def shade(column, row):
        half = (row + 0.5) / height * width / 2
        offset = abs(column + 0.5 - width / 2)
        if offset > half:
            return None
        return rim if half - offset < 2 or row >= height - 2 else colour
    draw_shaded(canvas, x, y, width, height, shade)


def draw_puff(canvas, x, y, width, height, colour):
    """A soft round cloud of dust or smoke, fading out towards its edge."""
    def shade(column, row):
        distance = unit_distance(column, row, width, height)
        return None if distance > 1.0 else with_alpha(colour, 230 * (1 - distance * distance))
    draw_shaded(canvas, x, y, width, height, shade)


def draw_dot(canvas, x, y, width, height, colour):
    """A solid round dot with an anti-aliased edge."""
    def shade(column, row):
        distance = unit_distance(column, row, width, height)
        return None if distance > 1.0 else with_alpha(colour, 255 * min(1.0, (1 - distance) * 4))
    draw_shaded(canvas, x, y, width, height, shade)


def draw_ring(canvas, x, y, width, height, colour):
    """A thin circle, open in the middle."""
    def shade(column, row):
        distance = unit_distance(column, row, width, height)
        return colour if 0.6 <= distance <= 1.0 else None
    draw_shaded(canvas, x, y, width, height, shade)


def draw_splinter(canvas, x, y, width, height, colour):
    """A thin chip of wood, darker along its lower side."""
    grain = darker(colour, 0.75)
    canvas.fill(x, y, width, height, colour)
    canvas.fill(x, y + height - 1, width, 1, grain)


def draw_shard(canvas, x, y, width, height, colour):
    """A sharp fragment: a triangle leaning to the right, its long side lighter."""
    edge = lighter(colour)

    def shade(column, row):
        reach = (row + 0.5) / height * width
        return None if column + 0.5 > reach else edge if reach - column < 1.5 else colour
    draw_shaded(canvas, x, y, width, height, shade)


def draw_star(canvas, x, y, width, height, colour):
    """A five-pointed star, point up, with a darker rim."""
    rim = darker(colour)

    def inside(px, py, shrink):
        # The star's edge at this angle: between the outer points and the inner corners.
        dx, dy = px / (width / 2), py / (height / 2)
        angle = math.atan2(dx, -dy) % (2 * math.pi / 5)
        corner = abs(angle - math.pi / 5) / (math.pi / 5)
        return math.hypot(dx, dy) <= (0.45 + 0.55 * corner ** 2) * shrink

    def shade(column, row):
        px, py = column + 0.5 - width / 2, row + 0.5 - height / 2
        if not inside(px, py, 1.0):
            return None
        return colour if inside(px, py, 0.8) else rim
    draw_shaded(canvas, x, y, width, height, shade)


def draw_outlined(canvas, x, y, width, height, fill, inside):
    """Sets each pixel for which inside(column, row) holds: to the darker rim where a neighbour
    beside, above or below it lies outside, else to fill(column, row)."""
    rim = darker(fill(width // 2, height - 1))

    def shade(column, row):
        if not inside(column, row):
            return None
        neighbours = ((column - 1, row), (column + 1, row), (column, row - 1), (column, row + 1))
        if any(not (0 <= c < width and 0 <= r < height and inside(c, r)) for c, r in neighbours):
            return rim
        return fill(column, row)
    draw_shaded(canvas, x, y, width, height, shade)


# The podium's three steps, left to right: their heights as shares of the sprite's, and how much
# lighter (above 1) or darker (below) each is than the colour.
PODIUM_STEPS = ((0.65, 1.25), (1.0, 1.0), (0.45, 0.8))


def draw_podium(canvas, x, y, width, height, colour):
    """A winners' podium: the tallest step in the middle, the second on the left, the third on the
    right, with a darker rim."""
    def step(column):
        return PODIUM_STEPS[min(2, column * 3 // width)]

    def inside(column, row):
        return row + 0.5 >= height * (1 - step(column)[0])

    def fill(column, row):
        share = step(column)[1]
        return lighter(colour, share - 1) if share > 1 else darker(colour, share)
    draw_outlined(canvas, x, y, width, height, fill, inside)


def draw_cup(canvas, x, y, width, height, colour):
    """A trophy cup: a round bowl with a handle on each side, on a stem and a foot, with a darker
    rim."""
    def inside(column, row):
        u, v = (column + 0.5) / width * 2 - 1, (row + 0.5) / height
        bowl = v < 0.55 and abs(u) <= 0.62 * math.sqrt(1 - (v / 0.55) ** 2)
        handle = abs(u) > 0.55 and 0.1 <= math.hypot((abs(u) - 0.62) * width / height / 2, v - 0.2) <= 0.19
        stem = 0.5 <= v < 0.8 and abs(u) <= 0.14
        foot = v >= 0.8 and abs(u) <= 0.5
        return bowl or handle or stem or foot
    draw_outlined(canvas, x, y, width, height, lambda column, row: colour, inside)


def repeat_edges(canvas, x, y, width, height, pad):
    """Copies the sprite's outer rows and columns into its padding."""
    for column in range(1, pad + 1):
        for row in range(height):
            canvas.copy_pixel(x, y + row, x - column, y + row)
            canvas.copy_pixel(x + width - 1, y + row, x + width - 1 + column, y + row)
    for row in range(1, pad + 1):
        for column in range(-pad, width + pad):
            canvas.copy_pixel(x + column, y, x + column, y - row)
            canvas.copy_pixel(x + column, y + height - 1, x + column, y + height - 1 + row)


SHAPES = {"fill": lambda canvas, x, y, w, h, colour: canvas.fill(x, y, w, h, colour),
          "crate": draw_crate, "disc": draw_disc, "hills": draw_hills, "cloud": draw_cloud,
          "clouds": draw_clouds, "tufts": draw_tufts, "tree": draw_tree, "roof": draw_roof, "puff": draw_puff,
          "dot": draw_dot, "ring": draw_ring, "splinter": draw_splinter, "shard": draw_shard,
          "star": draw_star, "podium": draw_podium, "cup": draw_cup}


def draw_sprite(canvas, sprite, x, y):
    width, height = sprite["size"]
    SHAPES[sprite["shape"]](canvas, x, y, width, height, sprite["colour"])
    if sprite["shape"] in EDGE_REPEATING_SHAPES:
        repeat_edges(canvas, x, y, width, height, SPRITE_PADDING[sprite["shape"]])


ICON_SIZE = 64


def build_icon(path):
    sprites = {sprite["name"]: sprite for sprite in read_sprites()}
    canvas = Canvas(ICON_SIZE, ICON_SIZE)
    # name, then the box it is drawn into: left, top, width, height
    for name, box in (("sky", (0, 0, 64, 64)), ("grass", (0, 52, 64, 12)), ("block_wood", (34, 20, 26, 32)),
                      ("pebble", (6, 24, 28, 28))):
        if name not in sprites:
            raise AssetError(f"art/sprites.txt has no sprite '{name}' for the icon")
        left, top, width, height = box
        draw_sprite(canvas, dict(sprites[name], size=(width, height)), left, top)
    write_if_changed(path, canvas.png())


def build_sprite_sheet(out_dir, ve3dpack):
    canvas = Canvas(SHEET_SIZE, SHEET_SIZE)
    packer = ShelfPacker(SHEET_SIZE, SHEET_SIZE, "art/sprites.txt")
    lines = ["sheet sprites.png"]
    # Tallest first: the rows of the sheet then waste little height.
    for sprite in sorted(read_sprites(), key=lambda sprite: -sprite["size"][1]):
        width, height = sprite["size"]
        pad = SPRITE_PADDING[sprite["shape"]]
        left, top = packer.place(width + 2 * pad, height + 2 * pad)
        x, y = left + pad, top + pad
        draw_sprite(canvas, sprite, x, y)
        lines.append("sprite {} {} {} {} {} {} {}".format(sprite["name"], x, y, width, height,
                                                         *sprite["pivot"]))
    images = os.path.join(out_dir, "images")
    write_if_changed(os.path.join(images, "sprites.png"), canvas.png())
    pack_container(ve3dpack, "\n".join(lines) + "\n", os.path.join(images, "sprites.dat"))


# ---------------------------------------------------------------------------------------------
# Fonts


# name: (scale, ink, shadow)
FONTS = {
    "title": (4, (255, 255, 255, 255), (110, 50, 10, 255)),
    "small": (2, (255, 255, 255, 255), (20, 30, 80, 255)),
}


def read_glyph_table():
    """Maps each character of art/font.txt to its rows of 'X' and '.'."""
    glyphs, current, start, rows = {}, None, 0, []

    def close():
        if current is None:
            return
        if len(rows) != FONT_ROWS or len({len(row) for row in rows}) != 1:
            raise AssetError(f"art/font.txt:{start}: glyph '{current}' needs {FONT_ROWS} rows "
                             "of one width")
        glyphs[current] = rows

    for number, words in statements("font.txt"):
        if words[0] == "glyph":
            close()
            if len(words) != 2 or (len(words[1]) != 1 and words[1] != "space"):
                raise AssetError(f"art/font.txt:{number}: expected 'glyph <character>'")
            current, start, rows = (" " if words[1] == "space" else words[1]), number, []
            if current in glyphs:
                raise AssetError(f"art/font.txt:{number}: glyph '{current}' given twice")
        elif current is None or len(words) != 1 or set(words[0]) - set("X."):
            raise AssetError(f"art/font.txt:{number}: expected a row of 'X' and '.'")
        else:
            rows.append(words[0])
    close()
    return glyphs


def build_font(out_dir, ve3dpack, name, glyphs):
    scale, ink, shadow = FONTS[name]
    offset = max(1, scale // 2)
    cell_height = FONT_ROWS * scale + offset
    cells = [(char, len(rows[0]) * scale + offset) for char, rows in sorted(glyphs.items())]
    # Rows are added as the glyphs need them; the picture is then cut to a power of two.
    packer = ShelfPacker(FONT_SHEET_WIDTH, 1 << 15, f"font {name}")
    places = [packer.place(width + FONT_GLYPH_GAP, cell_height + FONT_GLYPH_GAP) for _, width in cells]
    height = 1
    while height < packer.y + cell_height + FONT_GLYPH_GAP:
        height *= 2
    canvas = Canvas(FONT_SHEET_WIDTH, height)
    lines = [f"font {name}.png {2 * scale} {scale // 2}"]
    for (char, width), (x, y) in zip(cells, places):
        for colour, shift in ((shadow, offset), (ink, 0)):
            for row, pattern in enumerate(glyphs[char]):
                for column, mark in enumerate(pattern):
                    if mark == "X":
                        canvas.fill(x + shift + column * scale, y + shift + row * scale,
                                    scale, scale, colour)
        lines.append(f"glyph {ord(char)} {x} {y} {width} {cell_height} {FONT_ROWS * scale}")
    fonts = os.path.join(out_dir, "fonts")
    write_if_changed(os.path.join(fonts, f"{name}.png"), canvas.png())
    pack_container(ve3dpack, "\n".join(lines) + "\n", os.path.join(fonts, f"{name}.dat"))


# ---------------------------------------------------------------------------------------------
# Texts


def build_texts(out_dir, ve3dpack, glyphs):
    lines = read_art("texts.txt")
    for number, line in enumerate(lines, 1):
        words = line.split(" ", 3)
        if words[0] == "text" and len(words) == 4:
            # Escapes stand for line breaks and tabs, which are not drawn.
            missing = sorted(set(re.sub(r"\\[nt\\]", "", words[3])) - set(glyphs))
            if missing:
                raise AssetError(f"art/texts.txt:{number}: no glyph for {' '.join(missing)!r}")
    pack_container(ve3dpack, "\n".join(lines) + "\n",
                   os.path.join(out_dir, "localization", "TEXTS_BASIC.dat"))


# ---------------------------------------------------------------------------------------------
# Sounds


def wav_bytes(samples):
    """Mono 16-bit PCM at SAMPLE_RATE from floats in [-1, 1]."""
    frames = b"".join(struct.pack("<h", round(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(frames)
    return buffer.getvalue()


def tap_sound():
    """A short falling blip."""
    count = int(SAMPLE_RATE * 0.09)
    phase, samples = 0.0, []
    for i in range(count):
        t = i / count
        phase += 2 * math.pi * (1200 - 500 * t) / SAMPLE_RATE
        samples.append(0.5 * math.exp(-5 * t) * math.sin(phase))
    return samples


def chord_sound():
    """A soft major chord that rises in and fades away."""
    notes = (261.63, 329.63, 392.00)
    count = int(SAMPLE_RATE * 0.7)
    samples = []
    for i in range(count):
        seconds = i / SAMPLE_RATE
        envelope = min(1.0, seconds / 0.03) * math.exp(-4 * seconds)
        samples.append(0.25 * envelope * sum(math.sin(2 * math.pi * f * seconds) for f in notes))
    return samples


def noise(seed):
    """Repeatable white noise in [-1, 1] from a linear congruential generator."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state / 0x3FFFFFFF - 1.0


def whoosh_sound():
    """The launch: a breath of noise that swells and fades, smoothed more as it goes."""
    count = int(SAMPLE_RATE * 0.35)
    source, smooth, samples = noise(7), 0.0, []
    for i in range(count):
        t = i / count
        smooth += (0.5 - 0.4 * t) * (next(source) - smooth)
        samples.append(0.8 * math.sin(math.pi * t) * smooth)
    return samples


def crack_sound():
    """A block breaking: a sharp burst of noise over a low knock."""
    count = int(SAMPLE_RATE * 0.18)
    source, samples = noise(11), []
    for i in range(count):
        t = i / count
        seconds = i / SAMPLE_RATE
        knock = math.sin(2 * math.pi * 140 * seconds)
        samples.append(math.exp(-9 * t) * (0.45 * next(source) + 0.3 * knock))
    return samples


def notes_sound(notes, note_seconds):
    """Notes one after the other, each a soft sine with its own rise and fall."""
    count = int(SAMPLE_RATE * note_seconds)
    samples = []
    for frequency in notes:
        for i in range(count):
            seconds = i / SAMPLE_RATE
            envelope = min(1.0, seconds / 0.01) * math.exp(-5 * seconds)
            samples.append(0.4 * envelope * math.sin(2 * math.pi * frequency * seconds))
    return samples


# Each sound of the game: its file under audio/ and how it is made.
SOUNDS = {
    "tap.wav": tap_sound,
    "chord.wav": chord_sound,
    "whoosh.wav": whoosh_sound,
    "crack.wav": crack_sound,
    # A rising major arpeggio for a level won, two falling tones for a level lost.
    "win.wav": lambda: notes_sound((523.25, 659.25, 783.99, 1046.50), 0.16),
    "lose.wav": lambda: notes_sound((392.00, 293.66), 0.3),
}


def build_sounds(out_dir):
    audio = os.path.join(out_dir, "audio")
    for name, make in SOUNDS.items():
        write_if_changed(os.path.join(audio, name), wav_bytes(make()))


# ---------------------------------------------------------------------------------------------


def build_data(out_dir, ve3dpack):
    if not (os.path.isfile(ve3dpack) and os.access(ve3dpack, os.X_OK)):
        raise AssetError(f"{ve3dpack} is not an executable file")
    glyphs = read_glyph_table()
    build_sprite_sheet(out_dir, ve3dpack)
    for name in FONTS:
        build_font(out_dir, ve3dpack, name, glyphs)
    build_texts(out_dir, ve3dpack, glyphs)
    build_sounds(out_dir)


def main(argv):
    if len(argv) != 3:
        print("usage: make_assets.py OUT_DATA_DIR VE3DPACK_PATH | --icon OUT_PNG", file=sys.stderr)
        return 2
    try:
        if argv[1] == "--icon":
            build_icon(argv[2])
        else:
            build_data(argv[1], os.path.abspath(argv[2]))
    except (AssetError, OSError) as error:
        print(f"make_assets: error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

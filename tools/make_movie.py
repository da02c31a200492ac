#!/usr/bin/env python3
"""Makes small movie files from pictures and a tone drawn here, encoded by Debian's ffmpeg command.

    make_movie.py colours OUT.(mp4|webm|avi|mkv) WIDTHxHEIGHT FPS SECONDS_PER_COLOUR [--silent]
        one flat colour after another (red, green, blue, white), each for SECONDS_PER_COLOUR, over
        a 440 Hz tone: the test clips and the fuzzing seeds
    make_movie.py intro OUT.mp4
        the sample game's 3-second intro: a pebble flies over the title screen's meadow and a
        chord sounds

The codec follows the file name: H.264 and AAC in .mp4, VP8 and Vorbis in .webm, MPEG-4 part 2
and PCM in .avi, lossless FFV1 and PCM in .mkv. The output is the same bytes on every
run (one encoding thread, no time stamps or tool names written) and replaces OUT only when
complete. Exits with status 1 and a message when ffmpeg is missing or fails.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

SOUND_RATE = 44100
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]

CODECS = {
    ".mp4": ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k"],
    ".webm": ["-c:v", "libvpx", "-b:v", "200k", "-c:a", "libvorbis"],
    ".avi": ["-c:v", "mpeg4", "-q:v", "4", "-c:a", "pcm_s16le"],
    ".mkv": ["-c:v", "ffv1", "-c:a", "pcm_s16le"],
}


class Frame:
    """An RGB picture drawn with flat shapes."""

    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.rows = [bytearray(bytes(colour) * width) for _ in range(height)]

    def rect(self, left, top, width, height, colour):
        left, right = max(0, left), min(self.width, left + width)
        for y in range(max(0, top), min(self.height, top + height)):
            self.rows[y][3 * left:3 * right] = bytes(colour) * max(0, right - left)

    def disc(self, cx, cy, radius, colour):
        for y in range(int(cy - radius), int(cy + radius) + 1):
            half = radius * radius - (y + 0.5 - cy) ** 2
            if half > 0:
                span = math.sqrt(half)
                self.rect(int(round(cx - span)), y, int(round(2 * span)), 1, colour)

    def bytes(self):
        return b"".join(self.rows)


def colour_frames(width, height, fps, seconds_each):
    for colour in COLOURS:
        for _ in range(round(fps * seconds_each)):
            yield Frame(width, height, colour).bytes()


def intro_frames(width, height, fps, seconds):
    """The title screen's sky, grass and tower; a pebble flies in an arc into the tower."""
    ground = int(0.8 * height)
    count = round(fps * seconds)
    for i in range(count):
        t = i / (count - 1)
        frame = Frame(width, height, (40, 110, 200))
        frame.rect(0, ground, width, height - ground, (70, 170, 60))
        sun = int(0.15 * height + 0.1 * height * (1 - t))
        frame.disc(0.85 * width, sun, 0.08 * height, (255, 230, 90))
        tower_x = int(0.72 * width)
        for level, colour in enumerate([(180, 120, 60), (140, 140, 150), (170, 220, 240)]):
            frame.rect(tower_x - 12, ground - 24 * (level + 1), 24, 24, colour)
        x = 0.1 * width + t * (tower_x - 16 - 0.1 * width)
        y = ground - 10 - 4 * t * (1 - t) * 0.5 * height
        frame.disc(x, y, 10, (220, 60, 60))
        yield frame.bytes()


def tone(seconds, pitches, volume):
    """Mono 16-bit samples: the pitches together, faded in and out."""
    count = int(seconds * SOUND_RATE)
    fade = int(0.05 * SOUND_RATE)
    samples = []
    for n in range(count):
        envelope = min(1.0, n / fade, (count - 1 - n) / fade)
        value = sum(math.sin(2 * math.pi * p * n / SOUND_RATE) for p in pitches) / len(pitches)
        samples.append(int(32767 * volume * envelope * value))
    return struct.pack("<%dh" % count, *samples)


def wave_file(pcm):
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(pcm), b"WAVE", b"fmt ", 16, 1, 1, SOUND_RATE,
                         2 * SOUND_RATE, 2, 16, b"data", len(pcm))
    return header + pcm


def encode(out, width, height, fps, frames, pcm):
    extension = os.path.splitext(out)[1]
    if extension not in CODECS:
        raise SystemExit(f"make_movie.py: {out}: the name must end in one of {', '.join(CODECS)}")
    folder = os.path.dirname(os.path.abspath(out))
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=folder) as scratch:
        command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                   "-s", f"{width}x{height}", "-r", str(fps), "-i", "-"]
        if pcm is not None:
            sound = os.path.join(scratch, "tone.wav")
            with open(sound, "wb") as f:
                f.write(wave_file(pcm))
            command += ["-i", sound]
        temp = os.path.join(scratch, "movie" + extension)
        command += CODECS[extension] + ["-threads", "1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                                        "-flags:a", "+bitexact", "-map_metadata", "-1", "-shortest", temp]
        try:
            encoder = subprocess.Popen(command, stdin=subprocess.PIPE)
        except OSError as error:
            raise SystemExit(f"make_movie.py: cannot run ffmpeg: {error}")
        try:
            for frame in frames:
                encoder.stdin.write(frame)
            encoder.stdin.close()
        except BrokenPipeError:
            pass
        if encoder.wait() != 0:
            raise SystemExit(f"make_movie.py: ffmpeg failed making {out}")
        os.replace(temp, out)


def size_of(text):
    width, _, height = text.partition("x")
    return int(width), int(height)


def main(args):
    if len(args) >= 5 and args[0] == "colours":
        out, (width, height), fps, each = args[1], size_of(args[2]), int(args[3]), float(args[4])
        pcm = None if "--silent" in args[5:] else tone(each * len(COLOURS), [440], 0.5)
        encode(out, width, height, fps, colour_frames(width, height, fps, each), pcm)
    elif len(args) == 2 and args[0] == "intro":
        width, height, fps, seconds = 480, 320, 30, 3.0
        chord = tone(seconds, [261.63, 329.63, 392.0], 0.4)
        encode(args[1], width, height, fps, intro_frames(width, height, fps, seconds), chord)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])

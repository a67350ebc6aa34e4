#!/usr/bin/env python3
"""Writes into each PNG where its picture is opaque, so that a decoder that keeps the pixels from
the CPU (the browser's) still lets the engine draw opaque bands without blending.

    write_opacity.py FILE.png...

The chunk "opAQ" (ancillary, private, unsafe to copy: an editor that changes the pixels drops it)
goes right after IHDR. Its data, row by row from the top: the number of runs of alpha-255 pixels,
then for each run the gap since the previous run's end and its length, all as LEB128 varints. The
pixel data is left byte for byte as it was.
"""
import struct
import sys
import zlib

from PIL import Image

CHUNK = b"opAQ"
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def varint(value, out):
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return


def opacity_runs(path):
    with Image.open(path) as picture:
        width, height = picture.size
        alpha = picture.convert("RGBA").tobytes()[3::4]
    out = bytearray()
    for y in range(height):
        row = alpha[y * width:(y + 1) * width]
        runs = []
        x = 0
        while x < width:
            while x < width and row[x] != 255:
                x += 1
            begin = x
            while x < width and row[x] == 255:
                x += 1
            if x > begin:
                runs.append((begin, x))
        varint(len(runs), out)
        end = 0
        for begin, stop in runs:
            varint(begin - end, out)
            varint(stop - begin, out)
            end = stop
    return bytes(out)


def chunks(data):
    at = len(SIGNATURE)
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at:at + 12 + length]
        at += 12 + length


def with_opacity(path):
    data = open(path, "rb").read()
    if not data.startswith(SIGNATURE):
        sys.exit(f"{path}: not a PNG")
    body = opacity_runs(path)
    chunk = struct.pack(">I", len(body)) + CHUNK + body + struct.pack(">I", zlib.crc32(CHUNK + body))
    out = bytearray(SIGNATURE)
    for kind, raw in chunks(data):
        if kind == CHUNK:
            continue
        out += raw
        if kind == b"IHDR":
            out += chunk
    return bytes(out)


def main(paths):
    for path in paths:
        rewritten = with_opacity(path)
        with open(path, "wb") as out:
            out.write(rewritten)


if __name__ == "__main__":
    main(sys.argv[1:])

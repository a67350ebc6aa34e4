#!/usr/bin/python3
"""Checks that each music loop comes back out of its MP3 gap-free.

usage: check_loops.py WAV_DIR MP3_DIR [--sdl LOOPCHECK_BINARY]

An MP3 encoder adds about 1105 samples of delay in front and pads the end to
a whole frame; lame records both in its LAME tag, and decoders that read the
tag (lame's own, libmpg123 as SDL_mixer uses it) drop them. For each loop this
decodes the MP3, demands exactly the source's sample count, and compares the
join (last samples running into the first ones) with the middle of the loop.
With --sdl it also plays the file as looping music through SDL_mixer into
SDL's disk audio driver (loopcheck.c) and measures where the second pass
starts in what was really mixed.
"""

import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

LOOPS = ["BGM_Title", "BGM_InGame", "BGM_Result"]


MIXER_RATE = 44100  # loopcheck.c's


def read_wav(path, channel=0):
    """The samples of one channel and the rate."""
    with wave.open(path) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float) / 32768
        return data.reshape(-1, w.getnchannels())[:, channel], w.getframerate()


def at_rate(loop, rate, new_rate):
    """The loop resampled as one period of a repeating signal."""
    n = len(loop) * new_rate // rate
    spectrum = np.zeros(n // 2 + 1, complex)
    source = np.fft.rfft(loop)
    spectrum[:min(len(source), len(spectrum))] = source[:len(spectrum)]
    return np.fft.irfft(spectrum, n) * (n / len(loop))


def join_error(loop, ref):
    """Largest error against the source in a window around the join of two
    passes, and the same in the middle of the loop (the codec's own error)."""
    two = np.concatenate([loop, loop])
    ideal = np.concatenate([ref, ref])
    n, w = len(ref), 2048
    err = np.abs(two - ideal)
    return err[n - w:n + w].max(), err[n // 2 - w:n // 2 + w].max()


def find(raw, probe, lo, hi):
    best, at = -1.0, lo
    for o in range(lo, hi):
        c = float(np.dot(raw[o:o + len(probe)], probe))
        if c > best:
            best, at = c, o
    return at


def sdl_period(binary, mp3, ref):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.raw")
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=out, SDL_DISKAUDIODELAY="0")
        need = (2 * len(ref) + 44100) * 4
        subprocess.run([binary, mp3, str(need)], env=env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        raw = np.fromfile(out, dtype="<i2").reshape(-1, 2)[:, 0].astype(float) / 32768
    probe = ref[:22050]
    first = find(raw, probe, 0, 8000)
    second = find(raw, probe, first + len(ref) - 3000, first + len(ref) + 3000)
    return second - first


def main():
    wav_dir, mp3_dir = sys.argv[1], sys.argv[2]
    sdl = sys.argv[sys.argv.index("--sdl") + 1] if "--sdl" in sys.argv else None
    failed = False
    for name in LOOPS:
        ref, rate = read_wav(os.path.join(wav_dir, name + ".wav"))
        mp3 = os.path.join(mp3_dir, name + ".mp3")
        with tempfile.TemporaryDirectory() as tmp:
            dec = os.path.join(tmp, "d.wav")
            subprocess.run(["lame", "--quiet", "--decode", mp3, dec], check=True)
            got, got_rate = read_wav(dec)
        line = "%s: source %d samples at %d Hz, decoded %d at %d Hz" % (name, len(ref), rate, len(got), got_rate)
        if len(got) != len(ref) or got_rate != rate:
            failed = True
            line += "  LENGTH DIFFERS"
        else:
            at_join, mid = join_error(got, ref)
            line += ", error at the join %.4f vs mid-loop %.4f" % (at_join, mid)
            if at_join > 2 * mid + 0.01:
                failed = True
                line += "  JOIN IS WORSE"
        if sdl:
            mixed = at_rate(ref, rate, MIXER_RATE)  # the mixer's output rate
            period = sdl_period(sdl, mp3, mixed)
            line += ", SDL_mixer repeats after %d" % period
            if period != len(mixed):
                failed = True
                line += "  GAP"
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Rolvena's sound effects and music loops, synthesized from nothing.

usage: synth.py OUT_DIR   (writes 16-bit mono WAV files: effects at 44.1 kHz, music at 22.05 kHz)

Music is written on a grid of beats; every note that rings past the end of
the loop is folded back onto its start, so the last sample runs straight into
the first one when the loop repeats. Every result is seeded and deterministic.
"""

import math
import os
import sys
import wave

import numpy as np

RATE = 44100
# The loops are made at RATE and written at half of it: what they lose above 11 kHz is a few per
# cent of their energy (a phone's speaker plays little of it), and the page sends half the bytes.
MUSIC_RATE = 22050
EFFECT_PEAK_DB = -3.0     # effects stay well below -1 dBFS after encoding
MUSIC_RMS_DB = -18.0      # the three loops are levelled to this RMS
MUSIC_PEAK_DB = -2.0      # and limited so they never clip


def db(v):
    return 10 ** (v / 20.0)


def t_of(seconds):
    return np.arange(int(round(seconds * RATE))) / RATE


def env_adsr(n, a=0.005, d=0.08, s=0.6, r=0.1):
    """Attack-decay-sustain-release envelope over n samples."""
    e = np.full(n, s, dtype=np.float64)
    na, nd, nr = int(a * RATE), int(d * RATE), int(r * RATE)
    na = max(1, min(na, n))
    e[:na] = np.linspace(0, 1, na)
    if nd > 0 and na < n:
        k = min(nd, n - na)
        e[na:na + k] = np.linspace(1, s, nd)[:k]
    if nr > 0:
        k = min(nr, n)
        e[n - k:] *= np.linspace(1, 0, k)
    return e


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """'C4', 'F#3', 'Bb5' -> MIDI number."""
    base = NOTE[name[0]]
    i = 1
    if name[i] == "#":
        base += 1
        i += 1
    elif name[i] == "b":
        base -= 1
        i += 1
    return base + 12 * (int(name[i:]) + 1)


# --- instruments: each returns a mono float array ---------------------------

def square(freq, dur, duty=0.5, vol=1.0, env=None):
    t = t_of(dur)
    ph = (t * freq) % 1.0
    w = np.where(ph < duty, 1.0, -1.0)
    # soften the edges a little: blend with a sine so it is not harsh
    w = 0.6 * w + 0.4 * np.sin(2 * np.pi * freq * t)
    return vol * w * (env if env is not None else env_adsr(len(t)))


def pluck(freq, dur, vol=1.0, bright=0.5):
    t = t_of(dur)
    decay = np.exp(-t * (3.0 + freq / 400.0))
    w = np.sin(2 * np.pi * freq * t) + bright * 0.5 * np.sin(4 * np.pi * freq * t) + bright * 0.25 * np.sin(
        6 * np.pi * freq * t)
    return vol * w * decay * env_adsr(len(t), 0.002, 0.0, 1.0, 0.02)


def epiano(freq, dur, vol=1.0):
    t = t_of(dur)
    mod = np.sin(2 * np.pi * freq * 2 * t) * 1.2 * np.exp(-t * 4)
    w = np.sin(2 * np.pi * freq * t + mod)
    return vol * w * np.exp(-t * 1.6) * env_adsr(len(t), 0.004, 0.0, 1.0, 0.08)


def pad(freq, dur, vol=1.0):
    t = t_of(dur)
    w = sum(np.sin(2 * np.pi * freq * (1 + dt) * t + p) for dt, p in ((0, 0), (0.004, 1.0), (-0.005, 2.0)))
    return vol * w / 3 * env_adsr(len(t), 0.3, 0.2, 0.8, 0.4)


def bass(freq, dur, vol=1.0):
    t = t_of(dur)
    w = np.sin(2 * np.pi * freq * t) + 0.35 * np.sin(4 * np.pi * freq * t) + 0.15 * np.sign(
        np.sin(2 * np.pi * freq * t))
    return vol * w * env_adsr(len(t), 0.004, 0.12, 0.7, 0.04)


def kick(vol=1.0):
    t = t_of(0.28)
    f = 50 + 110 * np.exp(-t * 30)
    ph = 2 * np.pi * np.cumsum(f) / RATE
    return vol * np.sin(ph) * np.exp(-t * 12)


def noise(n, seed):
    return np.random.default_rng(seed).uniform(-1, 1, n)


def hat(vol=1.0, seed=1, length=0.05):
    t = t_of(length)
    n = noise(len(t), seed)
    n = n - np.concatenate(([0], n[:-1]))   # crude high-pass
    return vol * 0.5 * n * np.exp(-t * 70)


def snare(vol=1.0, seed=2):
    t = t_of(0.2)
    n = noise(len(t), seed)
    body = np.sin(2 * np.pi * 190 * t) * np.exp(-t * 25)
    return vol * (0.6 * n * np.exp(-t * 22) + 0.5 * body)


# --- a loop on a beat grid --------------------------------------------------

class Loop:
    def __init__(self, bpm, beats):
        self.beat = 60.0 / bpm
        self.n = int(round(beats * self.beat * RATE))
        self.buf = np.zeros(self.n + 4 * RATE)

    def add(self, at_beat, sound):
        i = int(round(at_beat * self.beat * RATE))
        self.buf[i:i + len(sound)] += sound

    def render(self):
        """Fold everything past the loop end back onto its start."""
        out = self.buf[:self.n].copy()
        tail = self.buf[self.n:]
        k = 0
        while k < len(tail):
            seg = tail[k:k + self.n]
            out[:len(seg)] += seg
            k += self.n
        return out


CHORDS = {
    "C": ["C3", "E3", "G3"], "G": ["G2", "B2", "D3"], "Am": ["A2", "C3", "E3"], "F": ["F2", "A2", "C3"],
    "Dm": ["D3", "F3", "A3"], "Em": ["E3", "G3", "B3"],
    "Fmaj7": ["F3", "A3", "C4", "E4"], "Em7": ["E3", "G3", "B3", "D4"], "Dm7": ["D3", "F3", "A3", "C4"],
    "Cmaj7": ["C3", "E3", "G3", "B3"],
}


def title_music():
    """Friendly: C G Am F at 120 bpm, 16 bars (32 s), bouncy square melody."""
    bars = ["C", "G", "Am", "F"] * 4
    lp = Loop(120, 4 * len(bars))
    melody = [
        ["E5", "G5", "C6", "G5"], ["D5", "G5", "B5", "G5"], ["C5", "E5", "A5", "E5"], ["F5", "A5", "C6", "A5"],
    ]
    tune = ["E5", None, "G5", "A5", "G5", None, "E5", "D5", "C5", None, "D5", "E5", "D5", None, None, None,
            "E5", None, "G5", "A5", "C6", None, "A5", "G5", "A5", None, "G5", "E5", "G5", None, None, None]
    for b, ch in enumerate(bars):
        root = note(CHORDS[ch][0]) - 12
        for q in range(4):
            lp.add(b * 4 + q, bass(midi_hz(root + (7 if q == 2 else 0)), 0.45, 0.55))
            lp.add(b * 4 + q, kick(0.5 if q % 2 == 0 else 0.3))
            lp.add(b * 4 + q + 0.5, hat(0.25, seed=b * 4 + q))
        for q in (1, 3):
            for m in CHORDS[ch]:
                lp.add(b * 4 + q, pluck(midi_hz(note(m) + 12), 0.4, 0.16))
        for k, m in enumerate(melody[b % 4]):
            if b % 8 >= 4:
                lp.add(b * 4 + k, pluck(midi_hz(note(m)), 0.5, 0.12, 0.8))
        # the tune over bars 0-3 and 8-11, eighth notes
        if b % 8 < 4:
            for k in range(8):
                m = tune[(b % 4) * 8 + k]
                if m:
                    lp.add(b * 4 + k * 0.5, square(midi_hz(note(m)), 0.42, 0.25, 0.22,
                                                   env_adsr(int(0.42 * RATE), 0.005, 0.1, 0.5, 0.08)))
    return lp.render()


def ingame_music():
    """Driving: Am F C G at 150 bpm, 16 bars (25.6 s), eighth-note bass."""
    bars = ["Am", "F", "C", "G"] * 4
    lp = Loop(150, 4 * len(bars))
    riff = ["A4", "C5", "E5", "C5", "A4", "E5", "D5", "C5"]
    lead = ["E5", "E5", "D5", "C5", "D5", "E5", "G5", "E5", "C5", "C5", "B4", "A4", "B4", "C5", "D5", "B4"]
    for b, ch in enumerate(bars):
        root = note(CHORDS[ch][0]) - 12
        for e in range(8):
            lp.add(b * 4 + e * 0.5, bass(midi_hz(root + (12 if e % 4 == 3 else 0)), 0.22, 0.5))
            lp.add(b * 4 + e * 0.5, hat(0.3 if e % 2 else 0.18, seed=100 + b * 8 + e))
        for q in range(4):
            lp.add(b * 4 + q, kick(0.6))
            if q in (1, 3):
                lp.add(b * 4 + q, snare(0.35, seed=b * 4 + q))
        for m in CHORDS[ch]:
            lp.add(b * 4, pad(midi_hz(note(m) + 12), 1.6, 0.08))
        if b % 8 < 4:
            for k, m in enumerate(riff):
                lp.add(b * 4 + k * 0.5, pluck(midi_hz(note(m) + (0 if ch == "Am" else note(CHORDS[ch][0]) - note("A2"))), 0.3, 0.11, 0.9))
        else:
            for k in range(4):
                m = lead[(b % 4) * 4 + k]
                lp.add(b * 4 + k, square(midi_hz(note(m)), 0.9, 0.3, 0.2,
                                         env_adsr(int(0.9 * RATE), 0.01, 0.2, 0.6, 0.15)))
    return lp.render()


def result_music():
    """Relaxed: Fmaj7 Em7 Dm7 Cmaj7 at 90 bpm, 12 bars (32 s), soft keys."""
    bars = ["Fmaj7", "Em7", "Dm7", "Cmaj7"] * 3
    lp = Loop(90, 4 * len(bars))
    tune = ["A5", "G5", "E5", None, "G5", "E5", "D5", None, "F5", "E5", "C5", None, "E5", "D5", "C5", "G4"]
    for b, ch in enumerate(bars):
        root = note(CHORDS[ch][0]) - 12
        lp.add(b * 4, bass(midi_hz(root), 1.8, 0.45))
        lp.add(b * 4 + 2.5, bass(midi_hz(root + 7), 1.2, 0.35))
        for m in CHORDS[ch]:
            lp.add(b * 4, pad(midi_hz(note(m) + 12), 3.8, 0.09))
        for k, m in enumerate(CHORDS[ch] + CHORDS[ch][1:3]):
            lp.add(b * 4 + k * 0.75 + 0.5, epiano(midi_hz(note(m) + 12), 1.2, 0.09))
        if b >= 4:
            for k in range(4):
                m = tune[(b % 4) * 4 + k]
                if m:
                    lp.add(b * 4 + k, epiano(midi_hz(note(m)), 1.6, 0.17))
        lp.add(b * 4 + 1, hat(0.12, seed=300 + b, length=0.04))
        lp.add(b * 4 + 3, hat(0.12, seed=400 + b, length=0.04))
    return lp.render()


# --- effects ----------------------------------------------------------------

def fx_enter():
    t = t_of(0.09)
    f = 900 + 900 * np.exp(-t * 60)
    w = np.sin(2 * np.pi * np.cumsum(f) / RATE)
    return w * np.exp(-t * 45) * env_adsr(len(t), 0.001, 0, 1, 0.01)


def fx_jump():
    t = t_of(0.32)
    f = 220 + 700 * (t / 0.32) + 40 * np.sin(2 * np.pi * 28 * t)
    w = np.sin(2 * np.pi * np.cumsum(f) / RATE)
    w = w + 0.3 * np.sign(w) * np.abs(w) ** 3
    return w * np.exp(-t * 7) * env_adsr(len(t), 0.003, 0, 1, 0.04)


def fx_gameover():
    t = t_of(1.1)
    n = noise(len(t), 7)
    # low-passed crash: a running mean widens as it decays
    k = 12
    lp = np.convolve(n, np.ones(k) / k, mode="same")
    crash = lp * np.exp(-t * 5) * 1.6
    thump = np.sin(2 * np.pi * np.cumsum(70 + 90 * np.exp(-t * 20)) / RATE) * np.exp(-t * 9)
    f = 520 * np.exp(-t * 1.6)
    fall = 0.35 * np.sign(np.sin(2 * np.pi * np.cumsum(f) / RATE)) * np.exp(-t * 2.2) * (t > 0.15)
    bounce = np.zeros_like(t)
    for at, v in ((0.33, 0.5), (0.55, 0.3)):
        i = int(at * RATE)
        b = kick(v)[: len(t) - i]
        bounce[i:i + len(b)] += b
    w = crash + thump + fall + bounce
    return w * env_adsr(len(t), 0.001, 0, 1, 0.2)


def fx_coin():
    a = square(midi_hz(note("B5")), 0.08, 0.5, 1.0, env_adsr(int(0.08 * RATE), 0.002, 0.02, 0.8, 0.005))
    b = square(midi_hz(note("E6")), 0.3, 0.5, 1.0, env_adsr(int(0.3 * RATE), 0.002, 0.05, 0.7, 0.2))
    return np.concatenate([a, b])


# --- output -----------------------------------------------------------------

def normalise_peak(x, peak_db):
    return x * (db(peak_db) / np.max(np.abs(x)))


def level_music(x):
    """Bring the loop to the common RMS, then soft-limit the peaks."""
    rms = math.sqrt(float(np.mean(x * x)))
    x = x * (db(MUSIC_RMS_DB) / rms)
    lim = db(MUSIC_PEAK_DB)
    over = np.abs(x) > lim * 0.7
    knee = lim * 0.7
    x = np.where(over, np.sign(x) * (knee + (lim - knee) * np.tanh((np.abs(x) - knee) / (lim - knee))), x)
    return x


def resample_loop(x, rate):
    """The loop at `rate` by cutting its spectrum: resampled as one period of a repeating signal,
    so its last sample still runs into its first. Its length must come out whole."""
    n = len(x) * rate // RATE
    assert n * RATE == len(x) * rate, "the loop is no whole number of samples at %d Hz" % rate
    spectrum = np.fft.rfft(x)[:n // 2 + 1]
    if n % 2 == 0:
        spectrum[-1] = spectrum[-1].real  # the new Nyquist bin of a real signal
    return np.fft.irfft(spectrum, n) * (n / len(x))


def write_wav(path, x, rate=RATE):
    data = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    effects = {"SE_Enter": fx_enter, "SE_Jump": fx_jump, "SE_GameOver": fx_gameover, "SE_Coin": fx_coin}
    for name, make in effects.items():
        write_wav(os.path.join(out, name + ".wav"), normalise_peak(make(), EFFECT_PEAK_DB))
    music = {"BGM_Title": title_music, "BGM_InGame": ingame_music, "BGM_Result": result_music}
    for name, make in music.items():
        x = resample_loop(level_music(make()), MUSIC_RATE)
        write_wav(os.path.join(out, name + ".wav"), x, MUSIC_RATE)
        print("%s: %d samples (%.3f s)" % (name, len(x), len(x) / MUSIC_RATE))


if __name__ == "__main__":
    main()

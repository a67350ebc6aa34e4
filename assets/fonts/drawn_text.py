"""The characters the game can draw: printable ASCII (numbers, names, host notices, URLs) and
every character of the string literals in its C++ sources, comments and character literals skipped.
A literal that never reaches a label costs a glyph or two; a text that does is never missed."""
import re
from pathlib import Path

ASCII = {chr(c) for c in range(0x20, 0x7F)}
SOURCE_SUFFIXES = (".cpp", ".h")
_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'"}


def _unescape(text):
    def one(match):
        body = match.group(1)
        if body[0] in "uU":
            return chr(int(body[1:], 16))
        if body[0] == "x":
            return chr(int(body[1:], 16))
        return _ESCAPES.get(body, body)

    return re.sub(r"\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]{1,2}|.)", one, text)


def literals(code):
    """(line, text) of each string literal in one C++ source."""
    i, n, line = 0, len(code), 1
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            end = code.find("\n", i)
            i = n if end < 0 else end
        elif code.startswith("/*", i):
            end = code.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += code.count("\n", i, end)
            i = end
        elif code.startswith('R"', i) and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            open_at = code.find("(", i + 2)
            close = ")" + code[i + 2:open_at] + '"'
            end = code.find(close, open_at)
            yield line, code[open_at + 1:end]
            line += code.count("\n", i, end)
            i = end + len(close)
        elif c in "\"'":
            start = i + 1
            i = start
            while i < n and code[i] != c and code[i] != "\n":
                i += 2 if code[i] == "\\" else 1
            if c == '"':
                yield line, _unescape(code[start:i])
            i += 1
        else:
            if c == "\n":
                line += 1
            i += 1


def sources(dirs):
    for folder in dirs:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path


def drawn_characters(dirs):
    """{character: first place it appears ("file:line", or "ASCII")}"""
    found = {ch: "ASCII" for ch in ASCII}
    for path in sources(dirs):
        for line, text in literals(path.read_text(encoding="utf-8")):
            for ch in text:
                if ch.isprintable() or ord(ch) >= 0x80:
                    found.setdefault(ch, f"{path}:{line}")
    return found

#!/usr/bin/env python3
"""Checks the include rules of the layers; prints FILE:LINE: what is wrong, exits 1 on any.

  tests/check_includes.py [SOURCE_ROOT]

- The game (Classes/) includes no SDL, GL, EGL, SQLite or JNI header (jni.h only in its JNI
  bridge, Classes/Platform/jni/), no engine backend, and names its own headers by their path
  from Classes/ ("Game/GameWorld.h").
- An engine module or backend includes only the modules and backends its library links in
  engine/CMakeLists.txt, and a library header (SDL, GL, SQLite, ...) only when it links that
  library: the build's table is the one the includes must follow.
- The engine includes nothing of the game or the apps.
- Backends are reached from apps/, tests/, bench/ and other backends only.
- The table has no cycle: the modules and backends depend downwards only. A cycle is named with a
  path round it.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".mm")

# Library headers by the CMake target that brings them.
LIBRARY_HEADERS = [
    ("PkgConfig::SDL2_TTF", re.compile(r"^(SDL2/)?SDL_ttf\.h$")),
    ("PkgConfig::SDL2_MIXER", re.compile(r"^(SDL2/)?SDL_mixer\.h$")),
    ("PkgConfig::SDL2", re.compile(r"^(SDL2/)?SDL[_.]")),
    ("PkgConfig::GLESV2", re.compile(r"^(GLES2?|GLES3|GL|EGL|KHR)/")),
    ("PkgConfig::SQLITE3", re.compile(r"^sqlite3\.h$")),
    ("PkgConfig::PUGIXML", re.compile(r"^pugixml\.hpp$")),
    ("${STB_LIBRARY}", re.compile(r"^stb_")),
]
# The browser's toolchain headers: for its backends only.
EMSCRIPTEN_HEADER = re.compile(r"^emscripten[./]")
# Never in the game, whatever it links.
GAME_FORBIDDEN = re.compile(r"^((SDL2/)?SDL[_.]|SDL_ttf|SDL_mixer|GLES2?/|GLES3/|GL/|EGL/|KHR/|sqlite3\.h|jni(_md)?\.h)")
JNI_HEADER = re.compile(r"^jni(_md)?\.h$")


def parse_engine_libraries(cmake_path):
    """{library name: (source directory, set of linked names)} from the module and backend calls."""
    text = open(cmake_path, encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    libraries = {}
    for kind, body in re.findall(r"\brolvena_engine_(module|backend)\s*\(([^)]*)\)", text):
        words = body.split()
        if kind == "module":
            name, directory, rest = "rolvena_engine_" + words[0], "engine/" + words[0], words[1:]
        else:
            name = "rolvena_%s_%s" % (words[0], words[1])
            directory, rest = "engine/%s/backends/%s" % (words[0], words[1]), words[2:]
        libraries[name] = (directory, {w for w in rest if w not in ("PUBLIC", "PRIVATE", "INTERFACE")})
    if libraries:
        libraries["rolvena_simmath"] = ("engine/simmath", set())  # a library of its own, below every module
    return libraries


def library_of_path(path, libraries):
    """The engine library whose sources hold `path` (relative to the root), or None."""
    for name, (directory, _) in libraries.items():
        if path.startswith(directory + "/") and "/" not in path[len(directory) + 1:]:
            return name
    return None


def engine_target_of_include(include, libraries):
    """The library an "engine/..." include belongs to, or None when no such file is known."""
    for name, (directory, _) in libraries.items():
        if include.startswith(directory + "/") and "/" not in include[len(directory) + 1:]:
            return name
    return None


def sources(top):
    for directory, subdirs, files in os.walk(os.path.join(ROOT, top)):
        subdirs[:] = sorted(d for d in subdirs if d not in ("corpus", "data", "node_modules"))
        for f in sorted(files):
            if f.endswith(SOURCES):
                path = os.path.join(directory, f)
                yield os.path.relpath(path, ROOT)


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == "<", match.group(2)


def check_engine(libraries, problems):
    engine_headers = {os.path.basename(p): p for p in sources("engine") if p.endswith(".h")}
    for path in sources("engine"):
        own = library_of_path(path, libraries)
        if own is None:
            continue
        linked = libraries.get(own, ("", set()))[1]
        for number, system, include in includes(path):
            where = "%s:%d: " % (path, number)
            if include.startswith(("Classes/", "apps/")) or (
                not system and not include.startswith("engine/") and os.path.exists(os.path.join(ROOT, "Classes", include))
            ):
                problems.append(where + "the engine includes the game or an app: " + include)
                continue
            if include.startswith("engine/"):
                target = engine_target_of_include(include, libraries)
                if target is None:
                    if not os.path.exists(os.path.join(ROOT, include)):
                        problems.append(where + "no such engine header: " + include)
                    continue
                if target != own and target not in linked:
                    problems.append("%s%s includes %s, which %s does not link" % (where, own, include, own))
                continue
            if not system and include in engine_headers and not os.path.exists(
                os.path.join(ROOT, os.path.dirname(path), include)
            ):
                problems.append(where + "name the engine header by its path: " + engine_headers[include])
                continue
            if EMSCRIPTEN_HEADER.match(include):
                if not own.endswith("_web"):
                    problems.append(where + "a browser header outside the browser's backends: " + include)
                continue
            for target, header in LIBRARY_HEADERS:
                if header.match(include):
                    if target not in linked:
                        problems.append("%s%s includes %s without linking %s" % (where, own, include, target))
                    break


def path_round(group, links):
    """The shortest path from the group's first library round to it again, within the group."""
    start = min(group)
    came_from = {start: None}
    frontier = [start]
    while frontier:
        following = []
        for name in frontier:
            for other in links[name]:
                if other == start:
                    path = [start]
                    while name is not None:
                        path.append(name)
                        name = came_from[name]
                    return path[::-1]
                if other in group and other not in came_from:
                    came_from[other] = name
                    following.append(other)
        frontier = following
    return [start, start]


def check_cycles(libraries, problems):
    """Strongly connected groups of libraries that link each other, by Tarjan's algorithm."""
    links = {name: sorted(l for l in linked if l in libraries) for name, (_, linked) in libraries.items()}
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(name):
        index[name] = low[name] = len(index)
        stack.append(name)
        on_stack.add(name)
        for other in links[name]:
            if other not in index:
                visit(other)
                low[name] = min(low[name], low[other])
            elif other in on_stack:
                low[name] = min(low[name], index[other])
        if low[name] == index[name]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == name:
                    break
            groups.append(group)

    for name in sorted(links):
        if name not in index:
            visit(name)
    for group in groups:
        if len(group) > 1:
            problems.append("engine/CMakeLists.txt: a cycle among %s: %s" %
                            (", ".join(sorted(group)), " -> ".join(path_round(group, links))))


def check_game(problems):
    for path in sources("Classes"):
        in_jni = path.startswith("Classes/Platform/jni/")
        for number, system, include in includes(path):
            where = "%s:%d: " % (path, number)
            if JNI_HEADER.match(include):
                if not in_jni:
                    problems.append(where + "JNI outside the bridge: " + include)
                continue
            if GAME_FORBIDDEN.match(include):
                problems.append(where + "the game includes a platform library header: " + include)
                continue
            if system:
                continue
            if "/backends/" in include:
                problems.append(where + "the game reaches an engine backend: " + include)
            elif include.startswith("engine/"):
                if not os.path.exists(os.path.join(ROOT, include)):
                    problems.append(where + "no such engine header: " + include)
            elif not os.path.exists(os.path.join(ROOT, "Classes", include)):
                problems.append(where + "not a path from Classes/: " + include)


def check_callers(problems):
    """apps/, tests/ and bench/ may reach backends; they too name game headers from Classes/."""
    game_headers = {}
    for path in sources("Classes"):
        game_headers.setdefault(os.path.basename(path), os.path.relpath(path, "Classes"))
    for top in ("apps", "tests", "bench"):
        for path in sources(top):
            beside = os.path.dirname(os.path.join(ROOT, path))
            for number, system, include in includes(path):
                if system or "/" in include or game_headers.get(include, include) == include:
                    continue
                if os.path.exists(os.path.join(beside, include)):
                    continue
                problems.append("%s:%d: name the game header by its path from Classes/: %s" %
                                (path, number, game_headers[include]))


def main():
    libraries = parse_engine_libraries(os.path.join(ROOT, "engine", "CMakeLists.txt"))
    if not libraries:
        print("check_includes: no engine libraries found in engine/CMakeLists.txt")
        return 1
    problems = []
    check_engine(libraries, problems)
    check_cycles(libraries, problems)
    check_game(problems)
    check_callers(problems)
    for problem in problems:
        print(problem)
    checked = sum(1 for top in ("engine", "Classes", "apps", "tests", "bench") for _ in sources(top))
    print("check_includes: %d files, %d problems" % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The include check on a small tree of its own: each wrong include is named with its file and
line, and a tree that keeps the rules passes."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

CMAKE = """
rolvena_engine_module(base)
rolvena_engine_module(render PUBLIC rolvena_engine_base)
rolvena_engine_module(scene PUBLIC rolvena_engine_base PRIVATE rolvena_engine_render)
rolvena_engine_backend(render gles2 PUBLIC rolvena_engine_render PRIVATE PkgConfig::GLESV2)
"""

GOOD = {
    "engine/base/Log.h": "",
    "engine/render/Renderer.h": '#include "engine/base/Log.h"\n',
    "engine/scene/Node.cpp": '#include "engine/render/Renderer.h"\n',
    "engine/render/backends/gles2/Gles2.cpp": "#include <GLES2/gl2.h>\n",
    "Classes/Game/World.h": '#include "engine/scene/Node.h"\n',
    "engine/scene/Node.h": "",
    "Classes/Game/World.cpp": '#include "Game/World.h"\n#include <box2d/box2d.h>\n',
    "Classes/Platform/jni/Bridge.cpp": "#include <jni.h>\n",
    "tests/WorldTest.cpp": '#include "Game/World.h"\n#include "engine/render/backends/gles2/Gles2.h"\n',
}

# (file, its text, what the check must say about its second line)
WRONG = [
    ("engine/render/Texture.cpp", "// up\n#include \"engine/scene/Node.h\"\n",
     "engine/render/Texture.cpp:2: rolvena_engine_render includes engine/scene/Node.h"),
    ("engine/scene/Label.cpp", "\n#include <SDL_ttf.h>\n",
     "engine/scene/Label.cpp:2: rolvena_engine_scene includes SDL_ttf.h without linking PkgConfig::SDL2_TTF"),
    ("engine/scene/Sprite.cpp", "\n#include \"engine/render/backends/gles2/Gles2.h\"\n",
     "engine/scene/Sprite.cpp:2: rolvena_engine_scene includes engine/render/backends/gles2/Gles2.h"),
    ("engine/base/Ref.cpp", "\n#include \"Game/World.h\"\n",
     "engine/base/Ref.cpp:2: the engine includes the game"),
    ("Classes/Game/Draw.cpp", "\n#include <GLES2/gl2.h>\n",
     "Classes/Game/Draw.cpp:2: the game includes a platform library header: GLES2/gl2.h"),
    ("Classes/Game/Store.cpp", "\n#include <sqlite3.h>\n",
     "Classes/Game/Store.cpp:2: the game includes a platform library header: sqlite3.h"),
    ("Classes/Game/Host.cpp", "\n#include <jni.h>\n", "Classes/Game/Host.cpp:2: JNI outside the bridge"),
    ("Classes/Game/Ride.cpp", "\n#include \"engine/render/backends/gles2/Gles2.h\"\n",
     "Classes/Game/Ride.cpp:2: the game reaches an engine backend"),
    ("Classes/Game/Road.cpp", "\n#include \"World.h\"\n", "Classes/Game/Road.cpp:2: not a path from Classes/: World.h"),
    ("tests/RoadTest.cpp", "\n#include \"World.h\"\n",
     "tests/RoadTest.cpp:2: name the game header by its path from Classes/: Game/World.h"),
]


# Tables with a cycle, which fails whatever the includes: (what it is, the table, what the check says).
CYCLES = [
    ("render and assets linking each other",
     CMAKE.replace("rolvena_engine_module(render PUBLIC rolvena_engine_base)",
                   "rolvena_engine_module(render PUBLIC rolvena_engine_base PRIVATE rolvena_engine_assets)") +
     "rolvena_engine_module(assets PUBLIC rolvena_engine_base PRIVATE rolvena_engine_render)\n",
     "engine/CMakeLists.txt: a cycle among rolvena_engine_assets, rolvena_engine_render: "
     "rolvena_engine_assets -> rolvena_engine_render -> rolvena_engine_assets"),
    ("nodes that ask the Director, which runs actions, which step nodes",
     CMAKE.replace("PRIVATE rolvena_engine_render)", "PRIVATE rolvena_engine_render rolvena_engine_core)", 1) +
     "rolvena_engine_module(action PRIVATE rolvena_engine_scene)\n"
     "rolvena_engine_module(core PUBLIC rolvena_engine_base PRIVATE rolvena_engine_action)\n",
     "engine/CMakeLists.txt: a cycle among rolvena_engine_action, rolvena_engine_core, rolvena_engine_scene: "
     "rolvena_engine_action -> rolvena_engine_scene -> rolvena_engine_core -> rolvena_engine_action"),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(root, dict(GOOD, **{"engine/CMakeLists.txt": CMAKE}))
        status, out = run(root)
        if status != 0 or "0 problems" not in out:
            failures.append("a tree that keeps the rules fails:\n" + out)
        for path, text, expected in WRONG:
            write(root, {path: text})
            status, out = run(root)
            os.remove(os.path.join(root, path))
            if status != 1 or expected not in out or ", 1 problems" not in out:
                failures.append("%s: expected %r, got status %d:\n%s" % (path, expected, status, out))
        for what, cmake, expected in CYCLES:
            write(root, {"engine/CMakeLists.txt": cmake})
            status, out = run(root)
            if status != 1 or expected not in out or ", 1 problems" not in out:
                failures.append("%s: expected %r, got status %d:\n%s" % (what, expected, status, out))
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (len(WRONG) + len(CYCLES) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

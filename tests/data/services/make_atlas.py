#!/usr/bin/python3
"""Writes the small atlas of the services tests: eight 4x4 effect frames and three 40x20 button frames."""
from PIL import Image, ImageDraw

EFFECT_FRAMES = 8
BUTTON_STATES = ["normal", "selected", "disabled"]


def frame_entry(name, x, y, w, h):
    return f"""        <key>{name}</key>
        <dict>
            <key>frame</key><string>{{{{{x},{y}}},{{{w},{h}}}}}</string>
            <key>offset</key><string>{{0,0}}</string>
            <key>rotated</key><false/>
            <key>sourceColorRect</key><string>{{{{0,0}},{{{w},{h}}}}}</string>
            <key>sourceSize</key><string>{{{w},{h}}}</string>
        </dict>"""


def main():
    image = Image.new("RGBA", (128, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    entries = []
    for i in range(EFFECT_FRAMES):
        draw.rectangle([4 * i, 0, 4 * i + 3, 3], fill=(30 * i, 200, 255 - 30 * i, 255))
        entries.append(frame_entry(f"svc_effect_{i + 1}.png", 4 * i, 0, 4, 4))
    colours = [(40, 160, 60, 255), (20, 90, 30, 255), (128, 128, 128, 255)]
    for i, state in enumerate(BUTTON_STATES):
        draw.rectangle([40 * i, 8, 40 * i + 39, 27], fill=colours[i])
        entries.append(frame_entry(f"svc_btn_{state}.png", 40 * i, 8, 40, 20))
    image.save("services_atlas.png")
    body = "\n".join(entries)
    with open("services_atlas.plist", "w") as plist:
        plist.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
{body}
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>size</key><string>{{128,32}}</string>
        <key>textureFileName</key><string>services_atlas.png</string>
    </dict>
</dict>
</plist>
""")


if __name__ == "__main__":
    main()

#!/usr/bin/env node
// Packs the rendered 2x pictures into the game's sprite atlases.
//
//   node pack.js PNG_DIR OUT_DIR [ROAD_DIR]
//
// PNG_DIR holds one PNG per frame, at the path of its frame name
// ("new/ending_back.png"); atlases.json says which frames go where. Each atlas
// becomes OUT_DIR/<atlas>.plist and OUT_DIR/<atlas>.png, one texture of at most
// 2048 x 2048; an atlas that does not fit is an error, never a second sheet.
// The road pieces are taken from ROAD_DIR (default PNG_DIR) as far as they
// exist there.
//
// What the plist files mean (the game's atlas reader relies on this):
// - All numbers are texture pixels (2 per point). "frame" {{x,y},{w,h}} is the
//   frame's rectangle in the texture, x right and y DOWN from the texture's
//   top-left corner; w and h are the trimmed picture's size as it is seen on
//   screen, i.e. before any rotation.
// - "rotated" true: the picture is stored turned 90 degrees CLOCKWISE, so in
//   the texture it covers {x, y, h, w} (width and height swapped), and the
//   picture's top-left pixel sits at the texture's (x + h - 1, y). To draw it,
//   turn it back 90 degrees counter-clockwise.
// - "sourceColorRect" {{x,y},{w,h}}: where the trimmed rectangle sits in the
//   untrimmed picture, x right and y DOWN from its top-left corner.
// - "sourceSize" {w,h}: the untrimmed picture's size; the sprite's content size
//   is this divided by 2.
// - "offset" {x,y}: centre of the trimmed rectangle minus centre of the
//   untrimmed picture, in pixels, x right and y UP (so a picture trimmed only
//   at its top has a negative y offset). It may end in .5.
// - Each frame has 1 pixel of its own edge pixels copied around it (only on
//   sides where the picture was not trimmed, e.g. the edges of strips and
//   backgrounds) and then at least 2 fully transparent pixels, against
//   bleeding under linear filtering.
// - Textures are RGBA PNGs with premultiplied colours (metadata premultiplyAlpha
//   true), rounded as (c * a + 127) / 255, so the game uploads them as they are.

"use strict";

const fs = require("fs");
const path = require("path");
const { packAsync } = require("free-tex-packer-core");
const { Jimp } = require("jimp");

const MAX_SIDE = 2048;
const PADDING = 2;   // transparent pixels around each frame
const EXTRUDE = 1;   // edge pixels repeated around each frame (written by extrudeFrames)

const exporter = {
  fileExt: "plist",
  template: path.join(__dirname, "plist.mst"),
  predefined: false,
  allowTrim: true,
  allowRotation: true,
};

function readPng(dir, name) {
  return { path: name, contents: fs.readFileSync(path.join(dir, name)) };
}

function pngSize(buf) {
  return { w: buf.readUInt32BE(16), h: buf.readUInt32BE(20) };
}

/// The atlas's pictures as files to pack: its named frames from pngDir, then the road pieces
/// it takes from roadDir as far as they exist there.
function filesOf(atlas, pngDir, roadDir) {
  const files = (atlas.frames || []).map((f) => readPng(pngDir, f));
  if (!atlas.roads) return files;
  for (let n = atlas.roads[0]; n <= atlas.roads[1]; n++) {
    const name = `main_road_${n}.png`;
    if (fs.existsSync(path.join(roadDir, name))) files.push(readPng(roadDir, name));
    else console.warn(`pack: ${name} is missing, left out`);
  }
  return files;
}

async function packAtlas(name, atlas, pngDir, roadDir, outDir) {
  const files = filesOf(atlas, pngDir, roadDir);
  if (files.length === 0) {
    console.warn(`pack: ${name} has no frames, not written`);
    return null;
  }
  for (const f of files) {
    const s = pngSize(f.contents);
    const need = 2 * (PADDING + EXTRUDE);
    if (Math.min(s.w, s.h) + need > MAX_SIDE || Math.max(s.w, s.h) + need > MAX_SIDE) {
      throw new Error(`${f.path} (${s.w}x${s.h}) cannot fit a ${MAX_SIDE} texture`);
    }
  }
  const base = path.basename(name);
  const result = await packAsync(files, {
    textureName: base,
    width: atlas.size ? atlas.size[0] : MAX_SIDE,
    height: atlas.size ? atlas.size[1] : MAX_SIDE,
    // The packer's own extrude fills the ring with the picture's average colour on every
    // side, which shows as a faint box around each sprite once the texture is magnified.
    // It only reserves the space here; extrudeFrames writes the ring.
    padding: PADDING + EXTRUDE,
    extrude: 0,
    allowRotation: !!atlas.rotate,
    detectIdentical: false,
    allowTrim: true,
    trimMode: "trim",
    packer: "MaxRectsBin",
    packerMethod: "BestShortSideFit",
    exporter,
    removeFileExtension: false,
    prependFolderName: true,
  });
  const sheets = result.filter((f) => f.name.endsWith(".png"));
  if (sheets.length !== 1) {
    throw new Error(`${name}: frames need ${sheets.length} textures of ${MAX_SIDE}; move some elsewhere`);
  }
  const plist = result.find((f) => f.name.endsWith(".plist")).buffer.toString();
  sheets[0].buffer = await extrudeFrames(sheets[0].buffer, plist);
  const plistFile = result.find((f) => f.name.endsWith(".plist"));
  plistFile.buffer = Buffer.from(
    plist.replace(/(<key>premultiplyAlpha<\/key>\s*)<false\/>/, "$1<true/>"));
  const target = path.join(outDir, path.dirname(name));
  fs.mkdirSync(target, { recursive: true });
  for (const f of result) {
    const ext = path.extname(f.name);
    fs.writeFileSync(path.join(target, base + ext), f.buffer);
  }
  const size = /<key>size<\/key>\s*<string>\{(\d+),(\d+)\}/.exec(plist);
  return { name, frames: files.length, size: `${size[1]}x${size[2]}` };
}

function numbers(text) {
  return text.match(/-?\d+(\.\d+)?/g).map(Number);
}

/// The frames of a plist written from plist.mst: texture rectangle, rotation and which sides
/// of the picture were trimmed.
function framesOfPlist(plist) {
  const out = [];
  const re = /<key>frame<\/key>\s*<string>([^<]*)<\/string>[\s\S]*?<(true|false)\/>\s*<key>sourceColorRect<\/key>\s*<string>([^<]*)<\/string>\s*<key>sourceSize<\/key>\s*<string>([^<]*)<\/string>/g;
  let m;
  while ((m = re.exec(plist)) !== null) {
    const [x, y, w, h] = numbers(m[1]);
    const [sx, sy, sw, sh] = numbers(m[3]);
    const [ow, oh] = numbers(m[4]);
    const trimmed = { left: sx > 0, top: sy > 0, right: sx + sw < ow, bottom: sy + sh < oh };
    out.push({ x, y, w, h, rotated: m[2] === "true", trimmed });
  }
  return out;
}

/// Repeats each frame's edge pixels EXTRUDE pixels outwards on the sides where the picture
/// goes on to its border (strips, backgrounds), so that linear filtering at a sprite's edge
/// or between two strips samples the picture itself; on trimmed sides the ring stays clear,
/// as the picture was there.
async function extrudeFrames(png, plist) {
  const image = await Jimp.read(png);
  const { data, width } = image.bitmap;
  for (const f of framesOfPlist(plist)) {
    // In the texture a rotated picture lies turned clockwise: its left side on top, its
    // top on the right, its right side at the bottom, its bottom on the left.
    const tw = f.rotated ? f.h : f.w;
    const th = f.rotated ? f.w : f.h;
    const t = f.trimmed;
    const clear = f.rotated
      ? { top: t.left, right: t.top, bottom: t.right, left: t.bottom }
      : t;
    for (let py = f.y - EXTRUDE; py < f.y + th + EXTRUDE; py++) {
      for (let px = f.x - EXTRUDE; px < f.x + tw + EXTRUDE; px++) {
        const outside = { left: px < f.x, right: px >= f.x + tw, top: py < f.y, bottom: py >= f.y + th };
        if (!outside.left && !outside.right && !outside.top && !outside.bottom) continue;
        const keep = Object.keys(outside).every((side) => !outside[side] || !clear[side]);
        const cx = Math.min(Math.max(px, f.x), f.x + tw - 1);
        const cy = Math.min(Math.max(py, f.y), f.y + th - 1);
        const to = (py * width + px) * 4;
        const from = (cy * width + cx) * 4;
        for (let c = 0; c < 4; c++) data[to + c] = keep ? data[from + c] : 0;
      }
    }
  }
  premultiply(data);
  return image.getBuffer("image/png");
}

/// Colours times alpha, as the game would do at load otherwise.
function premultiply(data) {
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3];
    if (a === 255) continue;
    for (let c = 0; c < 3; c++) data[i + c] = Math.floor((data[i + c] * a + 127) / 255);
  }
}

async function main() {
  const [pngDir, outDir, roadArg] = process.argv.slice(2);
  const roadDir = roadArg || pngDir;
  if (!pngDir || !outDir) {
    console.error("usage: node pack.js PNG_DIR OUT_DIR [ROAD_DIR]");
    process.exit(2);
  }
  const config = JSON.parse(fs.readFileSync(path.join(__dirname, "atlases.json"), "utf8"));
  for (const [name, atlas] of Object.entries(config.atlases)) {
    const r = await packAtlas(name, atlas, pngDir, roadDir, outDir);
    if (r) console.log(`pack: ${r.name}: ${r.frames} frames, ${r.size}`);
  }
  for (const name of config.loose) {
    fs.mkdirSync(path.join(outDir, path.dirname(name)), { recursive: true });
    fs.copyFileSync(path.join(pngDir, name), path.join(outDir, name));
    console.log(`pack: ${name} copied`);
  }
}

main().catch((e) => {
  console.error(`pack: ${e.message}`);
  process.exit(1);
});

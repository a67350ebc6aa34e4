#!/usr/bin/python3
"""Writes the new-record confetti shower: make_particle.py OUT.plist

A gravity-mode emitter that the result screen places 150 pt above the top
centre of the screen: white stars, tinted in random bright colours, spread
over the screen width, emitted for two seconds, tumbling down past the
bottom of a 568 pt screen before they fade. Sizes and speeds in points,
angles in degrees (0 = +x, 90 = up), colours 0..1.
"""

import plistlib
import sys

GL_ONE = 1
GL_ONE_MINUS_SRC_ALPHA = 771   # the confetti texture is premultiplied

SHOWER = {
    "maxParticles": 160,
    "duration": 2.0,
    "emitterType": 0,
    "emissionRate": 70.0,
    "particleLifespan": 4.2,
    "particleLifespanVariance": 0.6,
    "angle": 270.0,
    "angleVariance": 25.0,
    "speed": 150.0,
    "speedVariance": 60.0,
    "gravityx": 0.0,
    "gravityy": -90.0,
    "sourcePositionx": 0.0,
    "sourcePositiony": 0.0,
    "sourcePositionVariancex": 190.0,
    "sourcePositionVariancey": 20.0,
    "startParticleSize": 16.0,
    "startParticleSizeVariance": 6.0,
    "finishParticleSize": 12.0,
    "finishParticleSizeVariance": 4.0,
    "rotationStart": 0.0,
    "rotationStartVariance": 180.0,
    "rotationEnd": 360.0,
    "rotationEndVariance": 360.0,
    "startColorRed": 0.65, "startColorGreen": 0.6, "startColorBlue": 0.55, "startColorAlpha": 1.0,
    "startColorVarianceRed": 0.35, "startColorVarianceGreen": 0.4, "startColorVarianceBlue": 0.45,
    "startColorVarianceAlpha": 0.0,
    "finishColorRed": 0.65, "finishColorGreen": 0.6, "finishColorBlue": 0.55, "finishColorAlpha": 0.0,
    "finishColorVarianceRed": 0.35, "finishColorVarianceGreen": 0.4, "finishColorVarianceBlue": 0.45,
    "finishColorVarianceAlpha": 0.0,
    "blendFuncSource": GL_ONE,
    "blendFuncDestination": GL_ONE_MINUS_SRC_ALPHA,
    "textureFileName": "particle_confetti.png",
}

if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        plistlib.dump(SHOWER, f, sort_keys=True)

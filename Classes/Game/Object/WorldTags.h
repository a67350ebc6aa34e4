#pragma once

/// Z-order and tag of each kind of child of the game world; the contact rules test these tags.
enum WorldTag : int {
    kTagCar = 5,
    kTagRearWheel = 6,
    kTagFrontWheel = 7,
    kTagFill = 8,
    kTagRoad = 9,
    kTagRock = 11,
    kTagBestMarker = 12,
    kTagSmoke = 1000,
};

#pragma once

#include "Game/Autopilot.h"

class GameWorld;

/// What a player sees of a run in one frame, read off the world: the bicycle's angle, its rate
/// and speed, which wheels touch the road, the road ahead and the next rock.
RideView buildRideView(const GameWorld& world, int frame);

/// Road surface height at world x (points), the highest piece there; -inf where there is none.
float roadSurfaceAt(const GameWorld& world, float x);

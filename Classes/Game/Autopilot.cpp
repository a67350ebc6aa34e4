/*
 * Picks the rider for a skill: Novice gets the beginner, anything else the expert.
 */
#include "Game/Autopilot.h"

#include "Game/ExpertRider.h"
#include "Game/NoviceRider.h"

std::unique_ptr<Autopilot> Autopilot::create(Skill skill, uint32_t seed)
{
    if (skill == Skill::Novice) return std::make_unique<NoviceRider>(seed);
    return std::make_unique<ExpertRider>(seed);
}

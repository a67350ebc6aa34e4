/*
 * Holds the table of best distances against its stored replays. A filled place must name a run
 * that loads and whose recorded metres equal the table's; only then is it ridden again, which
 * gives the final verdict.
 */
#include "Game/BestReplayCheck.h"

#include <optional>

#include "Game/ReplayRider.h"
#include "Game/RunReplay.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RunArchive.h"

bool verifyBestReplays(const std::function<void(const std::string& line)>& print)
{
    int checked = 0;
    int failed = 0;
    for (int place = 1; place <= RunArchive::kBestPlaces; ++place) {
        const long long metres = PrivateUserDefault::getNormalBestScore(place);
        // A place under 1 m is empty: it counts as neither checked nor failed.
        if (metres < 1) continue;
        ++checked;
        const std::string head = "best " + std::to_string(place) + ": ";
        const std::string distance = std::to_string(metres) + " m: ";
        const std::optional<RunReplay> replay = RunArchive::loadRun(RunArchive::getBestRun(place));
        if (!replay) {
            print(head + distance + "no replay stored");
        } else if (replay->metres != metres) {
            print(head + distance + "its replay ends at " + std::to_string(replay->metres) + " m");
        } else {
            const ReplayRider::Verdict verdict = ReplayRider::verify(*replay);
            print(head + (verdict.verified ? "" : distance) + verdict.line);
            // Jumps over the count below, which a missing, mismatched or unverified replay
            // reaches.
            if (verdict.verified) continue;
        }
        ++failed;
    }
    if (checked == 0) print("no best distances stored");
    return failed == 0;
}

// ridesim: rides the game's bicycle over the game's roads with the autopilot, in bare Box2D.
//   ridesim --autopilot expert|novice --seed S --runs K [--no-rocks] [--piece N --tries T]
//           [--data DIR] [--frames F]
#include "Autopilot.h"
#include "RideModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ridesim;

namespace {

struct Args {
    Autopilot::Skill skill = Autopilot::Skill::Expert;
    uint32_t seed = 1;
    int runs = 1;
    bool rocks = true;
    // Zero selects runMode; 1 to 30 selects pieceMode.
    int piece = 0;
    int tries = 20;
    int maxFrames = 60 * 600;
    bool trace = false;
    std::string data = ROLVENA_DATA_DIR;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: ridesim --autopilot expert|novice --seed S --runs K [--no-rocks]\n"
                 "               [--piece N --tries T] [--data DIR] [--frames F]\n");
    std::exit(2);
}

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        // Moves i on to the option's value, so the loop does not read that value as another
        // option; a missing value ends in usage.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (k == "--autopilot") {
            std::string v = next();
            if (v == "expert") a.skill = Autopilot::Skill::Expert;
            else if (v == "novice") a.skill = Autopilot::Skill::Novice;
            else usage();
        } else if (k == "--seed") a.seed = static_cast<uint32_t>(std::strtoul(next(), nullptr, 10));
        else if (k == "--runs") a.runs = std::atoi(next());
        else if (k == "--no-rocks") a.rocks = false;
        else if (k == "--piece") a.piece = std::atoi(next());
        else if (k == "--tries") a.tries = std::atoi(next());
        else if (k == "--frames") a.maxFrames = std::atoi(next());
        else if (k == "--data") a.data = next();
        else if (k == "--trace") a.trace = true;
        else usage();
    }
    // atoi gives 0 for text that is not a number, so such a --runs or --tries ends here as well.
    // At least one run also keeps dist non-empty for the median in runMode.
    if (a.runs < 1 || a.tries < 1 || a.piece < 0 || a.piece > 30) usage();
    return a;
}

bool loadShapes(const std::string& dir, ShapeLibrary& shapes) {
    for (const char* f : {"player.plist", "road_1.plist", "road_2.plist", "road_3.plist"}) {
        std::string error;
        if (!shapes.addFile(dir + "/" + f, error)) {
            std::fprintf(stderr, "ridesim: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

struct Outcome {
    int64_t metres = 0;
    int frames = 0;
    CrashReason reason = CrashReason::None;
    float crashX = 0.0f;
    float joinOffset = 0.0f;  // crash x minus the nearest join
    int pieceId = 0;          // the piece under the bicycle at the crash
    int rockHits = 0;
    int rockSurvived = 0;
};

constexpr int kRockSurviveFrames = 180;  // a hit counts as survived when the run goes on 3 s more

bool gTrace = false;

// Plays one ride until a crash, the frame limit or a position past stopAtX, where zero means no
// such limit, then reads the outcome from the model.
Outcome ride(const ShapeLibrary& shapes, const RideOptions& opt, Autopilot& pilot, int maxFrames,
             float stopAtX = 0.0f) {
    RideModel model(shapes, opt);
    bool down = false;
    while (!model.isDead() && model.frame() < maxFrames) {
        const RideView v = model.view();
        bool want = pilot.decide(v);
        if (gTrace)
            std::fprintf(stderr, "f %d x %.0f ang %.1f rate %.0f v %.1f F%d R%d %s ahead %.0f %.0f %.0f %.0f rock %.0f\n",
                         v.frame, model.carX(), v.angleDeg, v.rateDegPerSec, v.speed, v.frontOnGround,
                         v.rearOnGround, want ? "DOWN" : "up", v.aheadPt[1], v.aheadPt[2], v.aheadPt[3],
                         v.aheadPt[4], v.rockAheadPt);
        // The model is told only of changes, so holding for ten frames is one touchBegan, then one
        // touchEnded when the pilot lets go. This comes before step so that the choice acts on the
        // frame it was made for.
        if (want != down) {
            down = want;
            if (down) model.touchBegan();
            else model.touchEnded();
        }
        model.step();
        if (stopAtX > 0.0f && model.carX() > stopAtX) break;
    }
    Outcome o;
    o.metres = model.score();
    o.frames = model.frame();
    o.reason = model.crashReason();
    o.crashX = model.isDead() ? model.crashX() : model.carX();
    // Keeps the signed distance of smallest size: for a crash at 1000 and joins at 639 and 1278
    // the offsets are 361 and -278, so -278 stays. The last listed join at or left of the crash
    // names the piece, which relies on joins running from left to right.
    float best = 1e9f;
    for (const auto& [x, id] : model.joins()) {
        if (std::fabs(o.crashX - x) < std::fabs(best)) best = o.crashX - x;
        if (x <= o.crashX) o.pieceId = id;
    }
    o.joinOffset = best;
    for (const RockHit& h : model.rockHits()) {
        ++o.rockHits;
        // A ride that ends without a crash survives all its hits, however late. Otherwise a hit at
        // frame 400 counts when the crash comes at frame 580 or later.
        if (!model.isDead() || model.frame() - h.frame >= kRockSurviveFrames) ++o.rockSurvived;
    }
    return o;
}

int runMode(const ShapeLibrary& shapes, const Args& a) {
    std::vector<int64_t> dist;
    int hits = 0, survived = 0, nearJoin = 0, crashes = 0;
    for (int i = 0; i < a.runs; ++i) {
        RideOptions opt;
        // Consecutive seeds let one run be repeated alone: with --seed 5 the third run uses 7, so
        // --seed 7 --runs 1 starts from the same road and pilot seeds.
        opt.seed = a.seed + static_cast<uint32_t>(i);
        opt.rocks = a.rocks;
        Autopilot pilot(a.skill, opt.seed * 7919u + 17u);
        Outcome o = ride(shapes, opt, pilot, a.maxFrames);
        std::printf("run %d: %lld m in %d frames (%s)", i + 1, static_cast<long long>(o.metres), o.frames,
                    crashName(o.reason));
        if (o.reason != CrashReason::None) {
            ++crashes;
            if (std::fabs(o.joinOffset) < 24.0f) ++nearJoin;
            std::printf("  [piece %d, %+.0f pt from a join", o.pieceId, o.joinOffset);
            if (o.rockHits) std::printf(", rock hits %d survived %d", o.rockHits, o.rockSurvived);
            std::printf("]");
        }
        std::printf("\n");
        hits += o.rockHits;
        survived += o.rockSurvived;
        dist.push_back(o.metres);
    }
    std::sort(dist.begin(), dist.end());
    size_t n = dist.size();
    // Needs the sorted order. Four runs of 10, 20, 40 and 90 m give (20 + 40) / 2 = 30; three runs
    // give the middle one.
    double median = n % 2 ? static_cast<double>(dist[n / 2]) : 0.5 * static_cast<double>(dist[n / 2 - 1] + dist[n / 2]);
    std::printf("runs: %d, median %g m, best %lld m\n", a.runs, median, static_cast<long long>(dist.back()));
    std::printf("crashes within 24 pt of a join: %d of %d\n", nearJoin, crashes);
    if (hits) std::printf("rock hits: %d, survived %d (%.0f %%)\n", hits, survived, 100.0 * survived / hits);
    return 0;
}

// Crosses one piece from a steady wheelie: three level pieces to settle, then the piece,
// then level road. A try succeeds when the bicycle rides one piece past it.
int pieceMode(const ShapeLibrary& shapes, const Args& a) {
    int ok = 0, before = 0;
    std::vector<float> local;
    std::vector<std::string> reasons;
    for (int t = 0; t < a.tries; ++t) {
        RideOptions opt;
        opt.seed = a.seed + static_cast<uint32_t>(t);
        opt.rocks = false;
        opt.forcedPieces = {1, 1, 1, a.piece, 1, 1, 1};
        Autopilot pilot(a.skill, opt.seed * 7919u + 17u);
        // pieces: start piece 1 at x 0, 639, 1278, then 1916.5, the test piece at ~2555
        const float pieceLeft = 1278.0f + 2.0f * 638.5f;
        // With pieceLeft at 2555 the ride is stopped past 3835, so the bicycle also has to hold on
        // over level road after the test piece.
        Outcome o = ride(shapes, opt, pilot, a.maxFrames, pieceLeft + 640.0f * 2.0f);
        if (o.reason == CrashReason::None) {
            ++ok;
        } else if (o.crashX < pieceLeft - 40.0f) {
            // A crash more than 40 pt short of the piece says nothing about it, so it leaves the
            // totals. One at 2530 is only 25 pt short and still counts against the piece, listed
            // as -25.
            ++before;
        } else {
            local.push_back(o.crashX - pieceLeft);
            reasons.push_back(crashName(o.reason));
        }
    }
    // 20 tries with 2 early crashes and 9 crossings read as 9 of 18, 50 %; when every try fell
    // early the rate prints as 0 instead of dividing by zero.
    int counted = a.tries - before;
    std::printf("piece %d: crossed %d of %d (%.0f %%)", a.piece, ok, counted, counted ? 100.0 * ok / counted : 0.0);
    if (before) std::printf(", %d crashed before reaching it", before);
    std::printf("\n");
    for (size_t i = 0; i < local.size(); ++i)
        std::printf("  crash at %+.0f pt from the piece's left join (%s)\n", local[i], reasons[i].c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args a = parse(argc, argv);
    gTrace = a.trace;
    ShapeLibrary shapes;
    // The exit code is 1 when a shape file fails to load, against 2 from usage. The shapes are
    // read once and shared, as const, by every ride.
    if (!loadShapes(a.data, shapes)) return 1;
    return a.piece ? pieceMode(shapes, a) : runMode(shapes, a);
}

#pragma once

#include <cstdint>
#include <string>

#include "Game/RunLog.h"
#include "Game/TouchRecording.h"

/// Plays a recorded file of seeds and touches into the page's game, frame by frame as the
/// desktop's --replay does, and says when its last run has been reported.
class WebReplay {
public:
    /// False, with `error` set, when the file cannot be read.
    bool load(const std::string& path, std::string& error);
    /// Before each update: the seeds and touches recorded for it.
    void beforeFrame();
    /// After each update; true once the replay is over (its last touch played, its run reported).
    bool isOver(const RunLog& runs) const;

private:
    TouchReplayer replayer_;
};

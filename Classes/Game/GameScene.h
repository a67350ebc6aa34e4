#pragma once

#include "engine/scene/Scene.h"

class GameLayer;
class InputLayer;
struct RunReplay;
namespace engine {
class Label;
class Menu;
class Ref;
}  // namespace engine

/// The mode a run is played in; it selects the table of best distances.
enum class GameMode : int { Normal = 0, Premium = 1 };

/// Commands of the pause overlay, answered by the play scene.
class PauseDelegate {
public:
    virtual ~PauseDelegate() = default;
    virtual void restartTouched() {}
    virtual void titleTouched() {}
    virtual void moreAppsTouched() {}
    virtual void playTouched() {}
};

/// The play screen: score display, pause button, tap-to-start, run flow and the best distances.
class GameScene : public engine::Scene, public PauseDelegate {
public:
    enum Tag {
        kTagGameLayer = 1,
        kTagScoreFrame = 6,
        kTagScoreLabel = 7,
        kTagPauseMenu = 8,
        kTagDimmer = 9,
        kTagTapToStart = 200,
        kTagHelp = 302,
        kTagPauseLayer = 303,
    };

    static GameScene* sceneWithGameMode(GameMode mode);
    static GameScene* createWithGameMode(GameMode mode);
    ~GameScene() override;
    bool initWithGameMode(GameMode mode);

    void onEnter() override;

    void gameTapStart();
    void gameStart();
    void gameEnd(bool flag);
    void gameClear();
    void pauseGame(bool flag);
    void pauseTouched(engine::Ref* sender);

    void restartTouched() override;
    void titleTouched() override;
    void moreAppsTouched() override;

    void updateScore(long long distance);
    void addScore(long long delta);

    virtual GameMode getGameMode() const { return gameMode_; }
    virtual long long getScore() const { return score_; }
    virtual void setScore(long long score) { score_ = score; }
    virtual bool getIsGameStart() const { return isGameStart_; }
    virtual void setIsGameStart(bool start) { isGameStart_ = start; }
    virtual bool getIsGameOver() const { return isGameOver_; }
    virtual void setIsGameOver(bool over) { isGameOver_ = over; }

    GameLayer* getGameLayer() const;
    InputLayer* getInputLayer() const;
    engine::Label* getScoreLabel() const;
    engine::Menu* getPauseMenu() const;

    /// Stores a finished run, its replay (when it has one), the best table it changes and, with
    /// `countsPlay`, one more play, as one change of the store: kept in memory at once, and in the
    /// file at once or, when the file is busy or failing, at the next chance (the next launch too).
    /// Returns the play count with this play, when it counts one.
    static int keepRun(GameMode mode, long long score, const RunReplay* replay, bool countsPlay = false);
    /// Defines the store's change that keepRun makes; the app does it before anything is stored,
    /// so that a run an earlier launch could not write is written too.
    static void defineStoreChanges();

    /// Stored best distance at `index` (1 = best) of the mode's table; 0 for a mode without one.
    static long long getBestPoint(GameMode mode, int index);
    static void setBestPoint(GameMode mode, int index, long long distance);

private:
    GameScene() = default;
    friend struct engine::AutoreleasedAccess;
    void showScore();
    void setPauseMenuEnabled(bool enabled);
    void setInputTouchEnabled(bool enabled);
    /// keepRun for this scene's run, once: at the crash, so that nothing after it (a quit, a
    /// kill, the end of the frames) can lose the run.
    void keepRun();
    /// Puts `score`, ridden as stored run `run` (0: none), into the mode's top three; true when
    /// the table changed. Call inside a transaction: the list is read, then written whole.
    static bool insertBestScore(GameMode mode, long long score, int run);

    GameMode gameMode_ = GameMode::Normal;
    long long score_ = 0;
    bool isGameStart_ = false;
    bool isGameOver_ = false;
    bool runKept_ = false;
    int countedPlay_ = 0;  // the play count with this run, kept with it at the crash
};

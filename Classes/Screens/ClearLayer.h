#pragma once

#include "engine/base/MathTypes.h"
#include "engine/scene/Layer.h"

enum class GameMode : int;
namespace engine {
class Label;
class Ref;
class Scene;
}  // namespace engine

/// The result screen after every run: the distance and the best on a panel, a new-record badge
/// with particles and a review request, and the title, retry and share buttons.
class ClearLayer : public engine::Layer {
public:
    enum Tag {
        kTagBackground = 1,
        kTagPanel = 4,
        kTagScoreCaption = 8,
        kTagScoreBlock = 9,
        kTagScoreNumber = 10,
        kTagScoreUnit = 11,
        kTagBestBlock = 12,
        kTagBestCaption = 13,
        kTagBestNumber = 14,
        kTagBestUnit = 15,
        kTagNewRecord = 21,
        kTagButtonMenu = 24,
        kTagParticles = 30,
    };

    /// A plain scene holding the result layer (tag 1); without the layer if it fails to build.
    /// `countedPlay`: the play count that the play scene kept with the run (0: the screen counts it).
    static engine::Scene* sceneWithResult(GameMode mode, long long score, int countedPlay = 0);
    static ClearLayer* createWithResult(GameMode mode, long long score);
    bool initWithResult(GameMode mode, long long score);
    ~ClearLayer() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    virtual GameMode getGameMode() const { return gameMode_; }
    virtual long long getScorePoint() const { return score_; }
    virtual void setScorePoint(long long score) { score_ = score; }
    virtual engine::Label* getScoreTitleLabel() const { return scoreTitleLabel_; }
    virtual engine::Label* getScoreLabel() const { return scoreLabel_; }
    virtual engine::Label* getScorePtLabel() const { return scorePtLabel_; }
    virtual engine::Label* getBestTitleLabel() const { return bestTitleLabel_; }
    virtual engine::Label* getBestLabel() const { return bestLabel_; }
    virtual engine::Label* getBestPtLabel() const { return bestPtLabel_; }

    void initPortraitLayoutNew();
    /// `bottom` is the y of the result panel's bottom edge.
    void setScoreLabelNew(float bottom);
    void setBestScoreLabelNew(float bottom);
    void particleEnding();
    void callReviewPopup(float dt);
    /// Counts this play (unless the run was kept with its count) and hands the count to the
    /// host's advertising.
    void showInterstitialAd();
    /// Adds one play to the stored count, in one transaction so that copies of the game on one
    /// data directory count every play; stays at INT32_MAX once there. Returns the new count.
    static int countPlay();

    void titleTouched(engine::Ref* sender);
    void retryTouched(engine::Ref* sender);
    void twitterTouched(engine::Ref* sender);

private:
    ClearLayer();
    int countedPlay_ = 0;
    friend struct engine::AutoreleasedAccess;
    float addButtonMenu();
    engine::Rect addPanel(float buttonsTop);
    void addNewRecordBadge(const engine::Rect& panel);
    void showNewRecord();

    GameMode gameMode_{};
    long long score_ = 0;
    // Owned by the blocks that hold them.
    engine::Label* scoreTitleLabel_ = nullptr;
    engine::Label* scoreLabel_ = nullptr;
    engine::Label* scorePtLabel_ = nullptr;
    engine::Label* bestTitleLabel_ = nullptr;
    engine::Label* bestLabel_ = nullptr;
    engine::Label* bestPtLabel_ = nullptr;
    engine::Size winSize_;
    engine::Vec2 centre_;
    float buttonScale_ = 1.0f;
};

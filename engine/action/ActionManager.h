#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;

/// Steps the actions of every target once per frame. Safe against actions and targets that are
/// added or removed while it steps: removals mark entries, which are swept after the walk.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /// Retains the action and the target; `paused` when the target is not running yet.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Element {
        Node* target = nullptr;
        std::vector<Action*> actions;  // retained; nullptr once removed
        bool paused = false;
        bool marked = false;
    };
    Element* find(const Node* target) const;
    /// Takes the action out of its slot; released now, or after the walk while updating.
    void detach(Element* element, std::size_t slot);
    void removeElementIfEmpty(Element* element);
    void sweep();

    std::vector<Element*> elements_;  // in order of first action per target
    std::unordered_map<const Node*, Element*> index_;
    std::vector<Action*> detached_;  // removed during the walk, released by sweep()
    bool updating_ = false;
};

}  // namespace engine

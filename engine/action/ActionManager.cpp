/*
 * Keeps one entry per target that has actions, reachable in order of creation through elements_
 * and by target through index_, and steps the unpaused ones in update(). While that walk runs,
 * removals only empty slots and park the actions in detached_; sweep() then drops empty slots and
 * entries and gives up the references. Outside a walk, removals take effect at once. Only an
 * action that finishes in update() gets stop(); one that is removed is just released.
 */
#include "engine/action/ActionManager.h"

#include <algorithm>
#include <cassert>

#include "engine/action/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::~ActionManager()
{
    // With the flag down, removals act immediately; sweep() then releases whatever is still parked
    // in detached_.
    updating_ = false;
    removeAllActions();
    sweep();
}

ActionManager::Element* ActionManager::find(const Node* target) const
{
    const auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second;
}

// `paused` counts only for a new or revived entry; a live entry keeps its own pause state. The
// action is started even when the target is paused, only its stepping waits.
void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    assert(action && target && "addAction needs an action and a target");
    if (!action || !target) return;
    Element* element = find(target);
    if (!element) {
        element = new Element();
        element->target = target;
        element->paused = paused;
        // One reference per entry, not per action; it is given back when the entry is dropped.
        target->retain();
        elements_.push_back(element);
        index_[target] = element;
    } else if (element->marked) {
        // Every action of this target was removed earlier in this walk: start over.
        element->marked = false;
        element->paused = paused;
    }
    assert(std::find(element->actions.begin(), element->actions.end(), action) == element->actions.end() &&
           "action added twice");
    action->retain();
    element->actions.push_back(action);
    // The list already holds the action here, so a lookup made from inside startWithTarget finds
    // it.
    action->startWithTarget(target);
}

void ActionManager::detach(Element* element, std::size_t slot)
{
    Action* action = element->actions[slot];
    if (!action) return;
    if (updating_) {
        // The slot stays so that the walk's indexes keep their meaning, and the reference is kept
        // because this may be the very action whose step() is running.
        element->actions[slot] = nullptr;
        detached_.push_back(action);
        return;
    }
    element->actions.erase(element->actions.begin() + static_cast<std::ptrdiff_t>(slot));
    action->release();
}

void ActionManager::removeElementIfEmpty(Element* element)
{
    if (updating_) return;  // sweep() takes it once the walk is over
    const bool empty = std::all_of(element->actions.begin(), element->actions.end(),
                                   [](const Action* action) { return action == nullptr; });
    if (!empty) return;
    // Both containers forget the entry before it is deleted, so no lookup can reach freed memory.
    elements_.erase(std::find(elements_.begin(), elements_.end(), element));
    index_.erase(element->target);
    Node* target = element->target;
    delete element;
    target->release();  // last: the node's destructor may call back into this manager
}

void ActionManager::removeAllActions()
{
    const std::vector<Element*> elements = elements_;
    for (Element* element : elements) removeAllActionsFromTarget(element->target);
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    Element* element = find(target);
    if (!element) return;
    if (updating_) {
        // Ends the stepping of this target in the current walk, and lets addAction revive the
        // entry.
        element->marked = true;
        for (std::size_t i = 0; i < element->actions.size(); ++i) detach(element, i);
        return;
    }
    // Emptying the list first lets the entry go right away; the actions are then released from a
    // local list that no callback can change.
    std::vector<Action*> actions;
    actions.swap(element->actions);
    removeElementIfEmpty(element);
    for (Action* action : actions) {
        if (action) action->release();
    }
}

// Searches the entries of all targets in turn, since the caller gives no target; an unknown action
// is ignored.
void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    for (Element* element : elements_) {
        const auto it = std::find(element->actions.begin(), element->actions.end(), action);
        if (it == element->actions.end()) continue;
        detach(element, static_cast<std::size_t>(it - element->actions.begin()));
        removeElementIfEmpty(element);
        return;
    }
}

// Takes out only the first match in the order added; later actions with the same tag keep running.
void ActionManager::removeActionByTag(int tag, Node* target)
{
    Element* element = find(target);
    if (!element) return;
    for (std::size_t i = 0; i < element->actions.size(); ++i) {
        // A slot can be null here when the call comes from inside a step.
        if (element->actions[i] && element->actions[i]->getTag() == tag) {
            detach(element, i);
            removeElementIfEmpty(element);
            return;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    const Element* element = find(target);
    if (!element) return nullptr;
    for (Action* action : element->actions) {
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

// Skips emptied slots: three actions with one removed during the walk count as two.
std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    const Element* element = find(target);
    if (!element) return 0;
    return static_cast<std::size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                                  [](const Action* action) { return action != nullptr; }));
}

// Does nothing for a target without an entry, and the request is not remembered: its next
// addAction decides the pause state.
void ActionManager::pauseTarget(Node* target)
{
    if (Element* element = find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = find(target)) element->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    const Element* element = find(target);
    return element && element->paused;
}

void ActionManager::update(float dt)
{
    updating_ = true;
    // Elements and actions added during the walk are stepped from the next frame on.
    const std::size_t elementCount = elements_.size();
    // Indexes rather than iterators, because an action may add a target and make the vector
    // reallocate. Entries are not erased while updating_ is set.
    for (std::size_t i = 0; i < elementCount; ++i) {
        Element* element = elements_[i];
        const std::size_t actionCount = element->actions.size();
        // Pause and mark are checked again before each action, since the previous step may have
        // changed either.
        for (std::size_t j = 0; j < actionCount && !element->paused && !element->marked; ++j) {
            Action* action = element->actions[j];
            if (!action) continue;
            action->step(dt);
            // A step may remove its own action; the slot is then null and the action must not be
            // detached twice. The pointer is still valid, as detached_ holds the reference.
            if (element->actions[j] == action && action->isDone()) {
                action->stop();
                detach(element, j);
            }
        }
    }
    updating_ = false;
    sweep();
}

void ActionManager::sweep()
{
    std::vector<Action*> detached;
    detached.swap(detached_);
    std::vector<Node*> targets;
    for (auto it = elements_.begin(); it != elements_.end();) {
        Element* element = *it;
        auto& actions = element->actions;
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
        if (!actions.empty()) {
            ++it;
            continue;
        }
        index_.erase(element->target);
        targets.push_back(element->target);
        delete element;
        it = elements_.erase(it);
    }
    // References go last, once elements_ and index_ agree again, because a destructor may call
    // back into this manager.
    for (Action* action : detached) action->release();
    for (Node* target : targets) target->release();
}

}  // namespace engine

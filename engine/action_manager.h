#pragma once
// Runs the actions of every node; the director's scheduler steps it once per frame
// before any selector. A node with actions is retained until its last action ends
// or is removed. Actions added during a frame start on the next frame.
#include <memory>
#include <unordered_map>
#include <vector>

namespace eng {

class Action;
class Node;

class ActionManager {
 public:
  ActionManager();
  ~ActionManager();
  ActionManager(const ActionManager&) = delete;
  ActionManager& operator=(const ActionManager&) = delete;

  // `paused` applies when the node has no actions yet (a node outside a running
  // scene holds its actions until it enters one).
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  // The first running action with that tag.
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsFromTarget(Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, const Node* target) const;
  std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;

  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  bool isTargetPaused(const Node* target) const;

  void update(float dt);

 private:
  struct Record {
    Action* action;
    bool removed = false;
    bool fresh = true;
  };
  struct Entry {
    Node* target;
    std::vector<Record> actions;
    bool paused = false;
    bool live = true;
  };
  Entry* find(const Node* target) const;
  void compact();

  std::unordered_map<const Node*, std::unique_ptr<Entry>> entries_;
  std::vector<Node*> order_;  // targets in order of their first action
  int updating_ = 0;
};

}  // namespace eng

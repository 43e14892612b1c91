#pragma once
// Message boxes and two-button dialogs drawn over the scene, modal: while one
// is up, clicks and keys go to it and not to the game. Boxes wait in a queue and
// show one at a time, oldest first. Built from engine nodes in design units and
// drawn after the scene, in the game's panel and button pictures; buttons that
// the caller leaves unnamed get the string tables' "OK" and "Cancel".
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/ref.h"

namespace host {

class Overlay {
 public:
  // Called with a dialog's handle and its answer (0: first button, 1: second).
  using Answer = std::function<void(uint64_t handle, int result)>;

  explicit Overlay(Answer answer);
  ~Overlay();

  void showMessage(const std::string& title, const std::string& message);
  void showDialog(uint64_t handle, const std::string& title, const std::string& message,
                  const std::string& button1, const std::string& button2);

  bool active() const { return !queue_.empty(); }
  std::size_t pending() const { return queue_.size(); }
  // A click at a design point. True when the overlay took it (always while one
  // is up; a click beside the buttons does nothing).
  bool click(const eng::Point& designPoint);
  // Return answers the first button, Escape the second (a message box closes).
  bool pressReturn();
  bool pressEscape();

  // The shown box's buttons in design space (for tests and drawing).
  std::vector<eng::Rect> buttonRects() const;
  const std::string& shownTitle() const;

  // The design size the box is laid out in (the director's window size).
  void layout(const eng::Size& design);
  eng::Node* root() const { return root_.get(); }

 private:
  struct Box {
    bool dialog = false;
    uint64_t handle = 0;
    std::string title, message, button1, button2;
  };
  void answer(int result);
  void rebuild();

  Answer answer_;
  std::deque<Box> queue_;
  eng::Size design_{640, 960};
  eng::RefPtr<eng::Node> root_;
  std::vector<eng::Rect> buttons_;
};

}  // namespace host

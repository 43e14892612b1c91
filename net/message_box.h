#pragma once
// The online framework's alert: shows the engine's message box at once and keeps its texts.
#include <string>

#include "engine/ref.h"

class TQMessageBox : public eng::Ref {
 public:
  static TQMessageBox* create(const std::string& title, const std::string& message);
  void showMsg();
  const std::string& getTitle() const { return title_; }
  const std::string& getMessage() const { return message_; }

 private:
  std::string title_;
  std::string message_;
};

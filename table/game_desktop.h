#pragma once
// The play area of an online table. The framework's defaults do nothing; a game module derives
// its own desktop and overrides what it shows.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/layer.h"

class TQGamePanel;
class TQGameUser;

class TQGameDesktop : public eng::Layer {
 public:
  explicit TQGameDesktop(TQGamePanel* panel) : panel_(panel) {}

  TQGamePanel* getGamePanel() const { return panel_; }

  virtual void lookerIn(uint32_t /*userId*/, bool /*arrived*/) {}
  virtual void userArrived(uint32_t /*userId*/, uint8_t /*seat*/) {}
  virtual void gameInfo(const std::vector<uint8_t>& /*data*/) {}
  virtual void gameWait(uint16_t /*mask*/, uint8_t /*status*/, uint16_t /*seconds*/) {}
  virtual void gameTrace(const uint8_t* /*head*/, size_t /*size*/) {}
  virtual void magicResult(const uint8_t* /*result*/, size_t /*size*/) {}
  virtual void gameOver(const uint8_t* /*record*/, size_t /*size*/) {}
  virtual void relocateAndRepaintAll() {}
  virtual bool isCloseable() { return true; }
  virtual std::string playerItemNameSuffix(TQGameUser* /*user*/) { return ""; }

 private:
  TQGamePanel* panel_;  // not owned: the panel owns the desktop as its child
};

#pragma once
// The help pages: three illustrated pages swiped sideways, each with a short
// tip, and a start button on the last. Shown as a scene of its own on a
// phone's first run, or over another screen (the title) whose menu it disables
// while it shows.
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/scroll_layer.h"
#include "shell/title_routes.h"

class HelpLayer : public eng::LayerColor {
 public:
  static constexpr int kPageCount = 3;
  static constexpr float kTipFontSize = 35;
  // Tags of its nodes, apart from those of the screens it opens over.
  enum ItemTag {
    kTagBackground = 201,
    kTagPages,
    kTagPicture,
    kTagTipBar,
    kTagTip,
    kTagMenu,
    kTagStart,
  };

  // The pages as a scene of their own (first run on a phone); closing them
  // leads to the title with `routes`.
  static eng::Scene* scene(const TitleRoutes& routes);
  static HelpLayer* create();

  HelpLayer() = default;
  bool init() override;

  // True when opened over another screen; the user data then holds that
  // screen's menu, disabled while the help shows.
  virtual bool getFromGame() const { return fromGame_; }
  virtual void setFromGame(bool fromGame) { fromGame_ = fromGame; }
  // The back key closes the pages opened over another screen, as the start
  // button does; the first run's pages stay.
  bool keyBackClicked() override;

  // The paged scroll layer holding the pages.
  eng::ScrollLayer* pages() const { return scroller_; }
  // The page layers, first to last.
  eng::Layer* page(int index) const;
  // Puts the tip of page `index` (0..2) onto `page`, in its bar, shrunk to
  // fit between the bar's rounded ends when it is wider.
  void addTips(int index, eng::Node* page);
  // The start button: plays the click, then leaves the pages.
  void menuStartGame(eng::Ref* sender);
  // Over another screen: gives its menu back and goes; as a scene of its own:
  // through a splash scene to the title.
  void close();

 private:
  TitleRoutes routes_;  // of the pages as a scene of their own
  bool fromGame_ = false;
  eng::ScrollLayer* scroller_ = nullptr;  // a child
  eng::Layer* pages_[kPageCount] = {};    // pages of the scroll layer
};

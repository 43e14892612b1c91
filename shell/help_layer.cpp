/*
 * Builds the swiped help pages and decides where closing them leads. The same layer serves two
 * uses: standing alone it goes on to a splash scene with its routes, and over another screen it
 * removes itself and enables that screen's menu again. The opener chooses the second use by
 * calling setFromGame and setUserData after create, since init starts from the first. The start
 * button and the back key share one way out, through menuStartGame and close.
 */
#include "shell/help_layer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/scroll_layer.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "shell/splash_scene.h"

eng::Scene* HelpLayer::scene(const TitleRoutes& routes) {
  HelpLayer* help = create();
  // init does not read the routes, so they can be set once the layer exists; close needs them
  // later.
  if (help) help->routes_ = routes;
  return sceneHolding(help);
}

HelpLayer* HelpLayer::create() { return eng::createWith(&HelpLayer::init); }

bool HelpLayer::init() {
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;
  if (!initWithColor(eng::Color4B(195, 195, 195, 255), W, H)) return false;
  fromGame_ = false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("helpscene.plist");

  addScreenBackground(this, kTagBackground);

  std::vector<eng::Layer*> pages;
  for (int i = 0; i < kPageCount; ++i) {
    eng::Layer* page = eng::Layer::create();
    char name[16];
    // Picture names count from 1 and tip keys from 0: the first page pairs help01.png with
    // msgHelpTips_00, the last help03.png with msgHelpTips_02.
    std::snprintf(name, sizeof name, "help%02d.png", i + 1);
    eng::Sprite* picture = frameSpriteOrBlank(name);
    picture->setPosition(0.5f * W, 0.6f * H);
    page->addChild(picture, 0, kTagPicture);
    addTips(i, page);
    pages.push_back(page);
    pages_[i] = page;
  }

  eng::MenuItem* start = localisedItem("btnStart", [this](eng::Ref* sender) { menuStartGame(sender); });
  start->setPosition(0.5f * W, 0.18f * H);
  start->setTag(kTagStart);
  eng::Menu* menu = eng::Menu::create({start});
  menu->setPosition(0, 0);
  // As a child of the last page, the button moves with it when the pages are swiped.
  pages_[kPageCount - 1]->addChild(menu, 5, kTagMenu);

  eng::ScrollLayer* scroller = eng::ScrollLayer::create(pages);
  if (!scroller) return false;
  scroller->setPosition(0, 0);
  scroller->setPagesIndicatorPosition(eng::Point(0.5f * W, 20));
  scroller->setPagesIndicatorNormalColor(eng::Color4B(0, 90, 140, 255));
  scroller->setPagesIndicatorSelectedColor(eng::Color4B(30, 255, 0, 255));
  addChild(scroller, 1, kTagPages);
  scroller_ = scroller;

  // The pages cover the window: what lies below (the title's drop-down panel)
  // takes no touches through them. Registered before the page menu, at the
  // menus' priority, so the start button and the swipes still come first.
  takeTouchesBelow(eng::kMenuHandlerPriority);
  return true;
}

bool HelpLayer::keyBackClicked() {
  if (!fromGame_) return false;
  menuStartGame(nullptr);
  return true;
}

eng::Layer* HelpLayer::page(int index) const {
  return index >= 0 && index < kPageCount ? pages_[index] : nullptr;
}

void HelpLayer::addTips(int index, eng::Node* page) {
  if (index < 0 || index >= kPageCount || !page) return;
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  eng::Sprite* bar = frameSpriteOrBlank("bg_hint.png");
  bar->setPosition(0.5f * win.width, 0.65f * win.height);
  page->addChild(bar, 1, kTagTipBar);

  char key[32];
  std::snprintf(key, sizeof key, "msgHelpTips_%02d", index);
  eng::Label* tip = eng::Label::create(Settings::getUTF8LocaleString(key), layout().fontName, kTipFontSize);
  tip->setColor(eng::Color3B(0, 90, 140));
  const eng::Size barSize = bar->getContentSize();
  // The tip is a child of the bar, so its centre is given in the bar's own coordinates, not the
  // window's.
  tip->setPosition(0.5f * barSize.width, 0.5f * barSize.height);
  // The bar's ends are rounded: a tip as wide as the whole bar runs over them.
  const float room = std::max(1.0f, barSize.width - barSize.height);
  // Example: a bar of 500 by 60 leaves room for 440, so a tip 550 wide is scaled by 0.8. The lower
  // limit of 1 on the room keeps the scale above zero even for a bar without a size.
  const float width = tip->getContentSize().width;
  if (width > room) tip->setScale(room / width);
  bar->addChild(tip, 1, kTagTip);
}

void HelpLayer::menuStartGame(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  close();
}

void HelpLayer::close() {
  if (fromGame_) {
    eng::RefPtr<HelpLayer> hold(this);  // the parent may hold the last reference
    // The user data carries no type, so the opener must store an eng::Menu pointer there, or null
    // when there is no menu to enable.
    if (auto* below = static_cast<eng::Menu*>(getUserData())) below->setEnabled(true);
    removeFromParent();
    return;
  }
  // If no splash scene can be made, the help pages stay on screen.
  if (eng::Scene* next = SplashScene::scene(routes_)) eng::Director::getInstance()->replaceScene(next);
}

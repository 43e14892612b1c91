/*
 * Shows the title screen and leads on from it to the other screens. Its buttons and the drop-down
 * panel work from the routes given at creation: a missing route leaves its click without effect or
 * its entry out of the panel. Scene changes pass through a splash scene that takes the routes
 * along. The drop button's user value records whether the panel is open, so the back key and the
 * last-games list close it through the same handler as a tap. Entering the title may also offer a
 * saved game, whose answer comes back through a receiver the title owns.
 */
#include "shell/line_scene.h"

#include "engine/action.h"
#include "engine/director.h"
#include "engine/message_box.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "shell/help_layer.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"

namespace {

const char* kClick = "click.m4a";

// The picture with the forbid sign laid over its centre.
eng::Sprite* crossedSprite(const std::string& name) {
  eng::Sprite* s = frameSpriteOrBlank(name);
  eng::Sprite* sign = frameSpriteOrBlank("btnForbidSign.png");
  const eng::Size& size = s->getContentSize();
  // The sign is a child of the picture, so half the picture's size is its centre wherever the
  // picture is placed.
  sign->setPosition(size.width / 2, size.height / 2);
  s->addChild(sign);
  return s;
}

// A switch showing the plain picture when on and the crossed one when off.
eng::MenuItemToggle* switchItem(const std::string& normal, const std::string& hover, bool on,
                                eng::MenuCallback callback) {
  // Both faces have an empty callback of their own; the one given to the toggle does the work.
  eng::MenuItemSprite* plain = imageItem(normal, hover, {});
  eng::MenuItemSprite* crossed =
      eng::MenuItemSprite::create(crossedSprite(normal), crossedSprite(hover), eng::MenuCallback{});
  eng::MenuItemToggle* toggle = eng::MenuItemToggle::create({plain, crossed}, std::move(callback));
  // The index follows the order in the list above: 0 is the plain picture, 1 the crossed one.
  toggle->setSelectedIndex(on ? 0 : 1);
  return toggle;
}

}  // namespace

eng::Scene* LineScene::scene(const TitleRoutes& routes) { return sceneHolding(create(routes)); }

LineScene* LineScene::create(const TitleRoutes& routes) {
  return eng::createWith(&LineScene::initWithRoutes, routes);
}

bool LineScene::initWithRoutes(const TitleRoutes& routes) {
  if (!eng::Layer::init()) return false;
  routes_ = routes;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("linescene.plist");
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;

  addScreenBackground(this, kTagBackground);
  eng::Sprite* title = frameSpriteOrBlank(Settings::getLocalizedFileName("bg_title", "png"));
  title->setPosition(0.5f * W, 0.7f * H);
  addChild(title, 0, kTagTitle);

  // Wraps a member handler as a menu callback. It keeps a plain `this`, so an item must not call
  // back after the title is gone.
  auto on = [this](void (LineScene::*handler)(eng::Ref*)) {
    return [this, handler](eng::Ref* sender) { (this->*handler)(sender); };
  };
  eng::MenuItemSprite* hall = localisedItem("btnGameHall", on(&LineScene::clickGameHall));
  hall->setPosition(0.5f * W, 0.45f * H);
  hall->setTag(kTagGameHall);

  eng::MenuItemSprite* single = localisedItem("btnGameSingle", on(&LineScene::clickGameSingle));
  single->setPosition(0.5f * W, 0.25f * H);
  single->setTag(kTagGameSingle);

  eng::MenuItemSprite* exit = imageItem("btnClose.png", "btnClose_hover.png", on(&LineScene::exitGame));
  const eng::Size exitSize = exit->getContentSize();
  exit->setPosition(0.5f * exitSize.width, H - 0.5f * exitSize.height);
  exit->setTag(kTagExit);
  // The exit button works on Android alone. Elsewhere it stays in the menu but is both hidden and
  // disabled, so it cannot be tapped unseen.
  if (!OSNative::isAndroid()) {
    exit->setEnabled(false);
    exit->setVisible(false);
  }

  eng::MenuItemSprite* drop = imageItem("btnDrop.png", "btnDrop_hover.png", on(&LineScene::showDrops));
  const eng::Size dropSize = drop->getContentSize();
  drop->setPosition(W - 0.64f * dropSize.width, H - 0.6f * dropSize.height);
  drop->setTag(kTagDrop);
  // 0 means the panel is closed, 1 open. showDrops switches the value, and keyBackClicked and
  // showLastGames read it.
  drop->setUserValue(0);

  titleMenu_ = eng::Menu::create({hall, single, exit, drop});
  if (!OSNative::isIPad()) {
    eng::MenuItemSprite* help = imageItem("btnhelp.png", "btnhelp_hover.png", on(&LineScene::showHelp));
    // Uses the drop button's height rather than its own, which puts both centres on the same line.
    help->setPosition(0.75f * W, H - 0.6f * dropSize.height);
    help->setTag(kTagHelp);
    titleMenu_->addChild(help);
  }
  titleMenu_->setPosition(0, 0);
  addChild(titleMenu_, 1, kTagMenu);
  // The layer has to listen to the keypad for keyBackClicked to be reached.
  setKeypadEnabled(true);
  return true;
}

bool LineScene::keyBackClicked() {
  auto* drop = titleMenu_ ? dynamic_cast<eng::MenuItemSprite*>(titleMenu_->getChildByTag(kTagDrop)) : nullptr;
  // As a tap on the drop button would, which only a working title menu takes.
  if (!drop || drop->getUserValue() == 0 || !titleMenu_->isEnabled()) return false;
  showDrops(drop);
  return true;
}

void LineScene::onEnter() {
  eng::Layer::onEnter();
  // Runs each time the title is entered, not just once after it is built.
  if (routes_.purge) routes_.purge();
  SoundApp::playBackMusic(kMusic);
  const TitleRoutes::SavedGame& saved = routes_.saved;
  // The order of the tests matters: takeSavedGameOffer is called only when the routes can both
  // find and resume a game, and pending() only after it has said yes.
  if (saved.pending && saved.resume && Settings::takeSavedGameOffer() && saved.pending()) {
    // Asked once the title stands, so that the answer finds it still shown.
    runAction(eng::Sequence::createWith(eng::DelayTime::create(kOfferDelay),
                                        eng::CallFunc::create(this, &LineScene::offerSavedGame)));
  }
}

namespace {

// Carries the dialog's answer to the title. The title owns it through offer_, and it points back
// without a reference, so the two do not keep each other alive.
class SavedGameOffer : public eng::Ref, public DialogCallBack {
 public:
  explicit SavedGameOffer(LineScene* title) : title_(title) {}
  // Only while the title still holds this receiver (the dialog checks), so the title is there.
  void dialogCallBackWithReturnValue(int result) override { title_->answerSavedGame(result); }

 private:
  LineScene* title_;
};

}  // namespace

void LineScene::offerSavedGame() {
  auto* offer = new SavedGameOffer(this);
  // reset must come before release: it takes the title's own reference, and release then gives up
  // the one from new. The other way round the object would be destroyed before the title held it.
  // A later offer replaces this one.
  offer_.reset(offer);
  offer->release();  // held by the title alone
  OSNative::showOptionDialog(offer, offer, Settings::getUTF8LocaleString("msgContinueTitle"),
                             Settings::getUTF8LocaleString("msgContinueGame"),
                             Settings::getUTF8LocaleString("msgYes"), Settings::getUTF8LocaleString("msgNo"));
}

void LineScene::answerSavedGame(int result) {
  // A copy: the scene change below may let the title go.
  const TitleRoutes routes = routes_;
  const TitleRoutes::SavedGame& saved = routes.saved;
  // 0 is the answer that resumes the game. Any other result discards the saved game, if the routes
  // can do that, and the title stays.
  if (result != 0) {
    if (saved.discard) saved.discard();
    return;
  }
  if (!saved.resume) return;
  // The resume route is given to the splash scene as the place to go next; if no scene can be
  // made, the title remains.
  if (eng::Scene* next = SplashScene::scene(routes, saved.resume)) eng::Director::getInstance()->replaceScene(next);
}

void LineScene::clickGameHall(eng::Ref*) {
  SoundApp::playEffect(kClick);
  // Checked before the nick is asked for, so a player without a network is not sent through the
  // box for nothing.
  if (!OSNative::isNetworkOpen(true)) return;
  if (!routes_.login) return;
  const TitleRoutes::NickName& nick = routes_.nick;
  // The box may call back after this title has gone: the routes go with it.
  auto open = [routes = routes_] {
    if (eng::Scene* next = SplashScene::scene(routes, routes.login))
      eng::Director::getInstance()->replaceScene(next);
  };
  // Other players should not all see the same device name: the first visit asks for a nick.
  if (nick.chosen && nick.ask && !nick.chosen()) {
    // From here the scene change is left to the box, which gets `open` as its callback; hence the
    // return before the direct call.
    nick.ask(this, open);
    return;
  }
  open();
}

void LineScene::changeNick(eng::Ref*) {
  SoundApp::playEffect(kClick);
  // Null in place of a callback: unlike the first visit to the hall, no scene change follows a
  // change of nick.
  if (routes_.nick.ask) routes_.nick.ask(this, nullptr);
}

void LineScene::clickGameSingle(eng::Ref*) {
  SoundApp::playEffect(kClick);
  // Without a set-up menu the title stays.
  if (!routes_.menu) return;
  if (eng::Scene* next = SplashScene::scene(routes_, routes_.menu)) eng::Director::getInstance()->replaceScene(next);
}

void LineScene::exitGame(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* button = dynamic_cast<eng::Node*>(sender);
  // With no button to turn, as when the sender is null, the program ends without the animation.
  if (!button) {
    do_exitGame();
    return;
  }
  // The button makes a full turn in half a second and rests for a tenth, so do_exitGame runs about
  // 0.6 seconds after the tap.
  button->runAction(eng::Sequence::createWith(eng::RotateBy::create(0.5f, 360), eng::DelayTime::create(0.1f),
                                              eng::CallFunc::create(this, &LineScene::do_exitGame)));
}

void LineScene::do_exitGame() {
  // Preferences are flushed before the director is told to end, so that changed settings are not
  // left unwritten.
  eng::Preferences::shared().flush();
  eng::Director::getInstance()->end();
}

void LineScene::showHelp(eng::Ref*) {
  SoundApp::playEffect(kClick);
  HelpLayer* help = HelpLayer::create();
  if (!help) return;
  // Comes after the null check, because HelpLayer::close is what enables the menu again; without a
  // help layer the title would stay dead to taps.
  if (titleMenu_) titleMenu_->setEnabled(false);
  // This flag and the user data belong together. Without the flag, close would replace the whole
  // scene instead of removing the layer; without the menu, the title's buttons would stay
  // disabled.
  help->setFromGame(true);
  help->setUserData(titleMenu_);
  addChild(help, 15, kTagHelpLayer);
}

void LineScene::showGames(eng::Ref*) {
  SoundApp::playEffect(kClick);
  OSNative::showGames();
}

void LineScene::showRank(eng::Ref*) {
  SoundApp::playEffect(kClick);
  OSNative::showRank();
}

void LineScene::showLastGames(eng::Ref*) {
  SoundApp::playEffect(kClick);
  // The tag shows whether a list is already open, so a second tap does not stack another one on
  // top.
  if (!routes_.lastGames || getChildByTag(kTagLastGamesLayer)) return;
  // The drop-down closes as a tap on its button would close it.
  auto* drop = titleMenu_ ? dynamic_cast<eng::MenuItemSprite*>(titleMenu_->getChildByTag(kTagDrop)) : nullptr;
  // showDrops switches between open and closed, so it may be called here only while the panel is
  // open; otherwise it would open it.
  if (drop && drop->getUserValue() != 0) showDrops(drop);
  // The route may return null, and then nothing is added.
  if (eng::Layer* list = routes_.lastGames()) addChild(list, 15, kTagLastGamesLayer);
}

void LineScene::toggleMusic(eng::Ref*) {
  SoundApp::playEffect(kClick);
  // The setting is switched first, so the call to playBackMusic below is made with the new value
  // in place.
  Settings::setMusicOn(!Settings::isMusicOn());
  SoundApp::playBackMusic(kMusic);
}

void LineScene::toggleSound(eng::Ref*) {
  SoundApp::playEffect(kClick);
  Settings::setSoundOn(!Settings::isSoundOn());
  // The click is requested on both sides of the switch, once under the old setting and once under
  // the new.
  SoundApp::playEffect(kClick);
}

void LineScene::showDrops(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* button = dynamic_cast<eng::MenuItemSprite*>(sender);
  if (!button) return;
  float d;
  // The value is still the one from before this tap: 0 opens the panel and 1 closes it. It is
  // switched further down, once both cases have used it.
  if (button->getUserValue() == 0) {
    const eng::Node* face = button->getNormalImage();
    const float h = face ? face->getContentSize().height : button->getContentSize().height;
    const eng::Point at = button->getPosition();
    // The panel hangs from this point. For a button 80 high it lies 48 below the centre, which is
    // 8 under the button's lower edge.
    attachDrops(eng::Point(at.x, at.y - 0.6f * h));
    d = 1;
  } else {
    detachDrops();
    d = -1;
  }
  button->setUserValue(button->getUserValue() == 0 ? 1 : 0);
  // Each tap starts from a fixed angle, so the button ends at 0 or 180
  // however fast it is tapped.
  button->stopAllActions();
  // Opening has d = 1: it starts at 0 and turns by 180, ending at 180. Closing has d = -1: it
  // starts at 180 and turns by -180, ending at 0.
  button->setRotation(90 - 90 * d);
  button->runAction(eng::RotateBy::create(kDropTurnTime, 180 * d));
}

void LineScene::attachDrops(const eng::Point& point) {
  // Sends away a panel that is still open, so that no more than one carries kDropsTag.
  detachDrops();
  eng::Sprite* panel = frameSpriteOrBlank("bg_drop.png");
  // With the anchor at the middle of the top edge, scaling moves the lower edge alone: the panel
  // unrolls downwards from the point and rolls up towards it.
  panel->setAnchorPoint(eng::Point(0.5f, 1.0f));
  panel->setPosition(point);
  panel->setTag(kDropsTag);
  panel->setScale(1.0f, 0.01f);

  const eng::Size size = panel->getContentSize();
  // Heights count from the panel's bottom, so the first row lies kDropFirst below the top edge and
  // each further row another kDropStep lower. The content size ignores the scale set above, so the
  // rows are placed for the fully open panel.
  const float x = 0.5f * size.width, top = size.height - kDropFirst, step = kDropStep;
  auto on = [this](void (LineScene::*handler)(eng::Ref*)) {
    return [this, handler](eng::Ref* sender) { (this->*handler)(sender); };
  };
  eng::MenuItemToggle* music =
      switchItem("btnMusic.png", "btnMusic_hover.png", Settings::isMusicOn(), on(&LineScene::toggleMusic));
  music->setPosition(x, top);
  music->setTag(kTagMusic);
  eng::MenuItemToggle* sound =
      switchItem("btnSound.png", "btnSound_hover.png", Settings::isSoundOn(), on(&LineScene::toggleSound));
  sound->setPosition(x, top - step);
  sound->setTag(kTagSound);
  eng::MenuItemSprite* games = imageItem("moregames.png", "moregames_hover.png", on(&LineScene::showGames));
  games->setPosition(x, top - 2 * step);
  games->setTag(kTagMoreGames);
  eng::MenuItemSprite* rank = imageItem("rank.png", "rank_hover.png", on(&LineScene::showRank));
  rank->setPosition(x, top - 3 * step);
  rank->setTag(kTagRank);

  eng::Menu* menu = eng::Menu::create({music, sound, games, rank});
  // The entries of the routes the title was given follow, without a gap.
  int slot = 4;
  if (routes_.nick.ask) {
    eng::MenuItemSprite* nick = imageItem("btnNick.png", "btnNick_hover.png", on(&LineScene::changeNick));
    // The nick entry, when present, takes slot 4, right after the four fixed rows 0 to 3.
    nick->setPosition(x, top - step * float(slot++));
    nick->setTag(kTagNick);
    menu->addChild(nick);
  }
  if (routes_.lastGames) {
    eng::MenuItemSprite* last = imageItem("btnGames.png", "btnGames_hover.png", on(&LineScene::showLastGames));
    // Slot 5 after a nick entry, or slot 4 without one, so a missing route leaves no empty row.
    last->setPosition(x, top - step * float(slot++));
    last->setTag(kTagLastGames);
    menu->addChild(last);
  }
  // With the menu at the origin, the item positions above are the panel's own coordinates.
  menu->setPosition(0, 0);
  panel->addChild(menu, 5, kTagDropsMenu);

  addChild(panel, 15);
  panel->runAction(eng::ScaleTo::create(kDropScaleTime, 1.0f, 1.0f));
}

void LineScene::detachDrops() {
  eng::Node* panel = getChildByTag(kDropsTag);
  // Having no open panel is normal here, since attachDrops calls this before every opening.
  if (!panel) return;
  // Untagged at once, so a new panel can open while this one shrinks.
  panel->setTag(0);
  // The panel removes itself once it has shrunk, and its menu goes with it as a child; removing it
  // at once would cut the animation off.
  panel->runAction(eng::Sequence::createWith(eng::ScaleTo::create(kDropScaleTime, 1.0f, 0.01f),
                                             eng::RemoveSelf::create()));
}

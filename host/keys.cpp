#include "host/keys.h"

#include <optional>

#include "engine/director.h"
#include "engine/edit_box.h"
#include "engine/scene.h"
#include "host/overlay.h"
#include "host/wheel.h"

namespace host {

namespace {

// +1 for the keys that go to the next page, -1 for the previous one, else 0.
int pageStep(SDL_Keycode k) {
  switch (k) {
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_PAGEDOWN:
      return 1;
    case SDLK_LEFT:
    case SDLK_UP:
    case SDLK_PAGEUP:
      return -1;
    default:
      return 0;
  }
}

// The key's meaning for a screen that steps through something, if it has one.
std::optional<eng::StepKey> stepKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT:
      return eng::StepKey::kPrevious;
    case SDLK_RIGHT:
      return eng::StepKey::kNext;
    case SDLK_HOME:
      return eng::StepKey::kFirst;
    case SDLK_END:
      return eng::StepKey::kLast;
    case SDLK_SPACE:
      return eng::StepKey::kPlayPause;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool pressKey(const SDL_KeyboardEvent& key, Overlay& overlay) {
  const SDL_Keycode k = key.keysym.sym;
  eng::EditBox* box = eng::EditBox::focused();
  eng::Director* d = eng::Director::getInstance();
  // A held Return or Escape answers once, not a box and the one that follows it.
  if (key.repeat && (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE)) return false;
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
    if (overlay.pressReturn()) return true;
    if (!box) return false;
    box->pressReturn();
    return true;
  }
  if (k == SDLK_ESCAPE) {
    if (overlay.pressEscape()) return true;
    if (box) {
      box->endEditing();
      return true;
    }
    return d->handleBackKey();
  }
  // The rest never reaches the game behind a dialog.
  if (overlay.active()) return false;
  if (box) {
    if (k == SDLK_BACKSPACE) {
      box->deleteBackward();
      return true;
    }
    if (k == SDLK_v && (key.keysym.mod & KMOD_CTRL)) {
      if (char* clip = SDL_GetClipboardText()) {
        box->insertText(clip);
        SDL_free(clip);
      }
      return true;
    }
    return false;
  }
  // A screen that steps (a replay) takes its keys before the pages of a scroll layer.
  if (const auto step = stepKey(k); step && d->handleStepKey(*step)) return true;
  if (const int step = pageStep(k)) return turnPage(d->getRunningScene(), step);
  // Plain letters are the screens' shortcuts (H: a hint in a local game).
  if (k >= SDLK_a && k <= SDLK_z && !key.repeat && !(key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)))
    return d->handleLetterKey(static_cast<char>(k));
  return false;
}

bool typeText(const SDL_Event& event, Overlay& overlay) {
  eng::EditBox* box = eng::EditBox::focused();
  if (!box || overlay.active()) return false;
  if (event.type == SDL_TEXTEDITING) {
    box->setComposition(event.edit.text);
    return true;
  }
  if (event.type == SDL_TEXTINPUT) {
    box->insertText(event.text.text);
    return true;
  }
  return false;
}

}  // namespace host

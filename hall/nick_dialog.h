#pragma once
// The box that asks for the nickname other players see: the game's dialog look, an edit box
// and OK / Cancel. Modal over the screen it is added to. OK stores an acceptable nick and
// calls the caller back; Cancel or the back key closes it and nothing is stored.
#include <functional>
#include <string>

#include "engine/edit_box.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/menu.h"

class NickDialog : public eng::Layer, public eng::EditBoxDelegate {
 public:
  static constexpr int kTag = 7301;
  enum ItemTag { kTagField = kTag + 1, kTagOk, kTagCancel, kTagNote };
  static constexpr float kFieldWidth = 440;
  static constexpr float kFieldHeight = 60;

  // `chosen` runs after a nick has been stored (may be empty).
  static NickDialog* create(std::function<void()> chosen);
  // Whether the player has chosen a nick yet (on this device or with --nick).
  static bool nickChosen();
  // What the box starts with: the chosen nick, else the system user's name cut to fit.
  static std::string suggestion();
  // Null when the nick can be stored; else the key of the text saying why not.
  static const char* refusal(const std::string& nick);
  // Shows the box over `parent` (one at a time).
  static void ask(eng::Node* parent, std::function<void()> chosen);

  bool init() override;
  void onEnter() override;
  void accept(eng::Ref* sender);
  void cancel(eng::Ref* sender);
  bool keyBackClicked() override;

  void editBoxTextChanged(eng::EditBox* box, const std::string& text) override;
  void editBoxReturn(eng::EditBox* box) override;

  eng::EditBox* field() const { return field_; }
  eng::Label* note() const { return note_; }

 private:
  void close();
  void say(const char* key, bool warning);

  std::function<void()> chosen_;
  eng::EditBox* field_ = nullptr;  // children
  eng::Label* note_ = nullptr;
};

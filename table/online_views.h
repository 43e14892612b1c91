#pragma once
// What the game controller needs of the screens it creates but that live in areas built on top
// of this one (the room scene with the hall's screens, the chat box in chat/). Those areas derive
// their classes from these; the room scene and the chat box come through the hall's title routes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "protocol/bytes.h"
#include "protocol/chat.h"
#include "shell/title_routes.h"

class TQGameController;

// The room scene's layer (tag kRoomLayerTag in its scene).
class TQRoomView : public eng::Layer {
 public:
  static constexpr int kRoomLayerTag = 6403;

  virtual void setGameController(TQGameController* controller) = 0;
  // The own user entered a room titled `title`: the view shows the title and closes its room
  // list. A view without a title and list does nothing.
  virtual void roomEntered(const std::string& /*title*/) {}
};

// The chat box a controller keeps for the screens that show it. The screens below chat/ call it
// through this interface; the bodies here are those of a box that shows nothing.
class TQChatView : public eng::Node {
 public:
  // Tag and z-order of the box in the screen that shows it.
  static constexpr int kHostTag = 43521;
  static constexpr int kHostZ = 11;

  // The controller the box sends through and whose users it names.
  virtual void setGameController(TQGameController* controller) = 0;
  // A chat line for this game; `code` is the frame's fourth byte (the server marks its tips).
  virtual void receiveChat(const proto::ChatContent& chat, uint8_t code) = 0;
  virtual void show(const eng::Point& /*from*/, const eng::Point& /*to*/) {}
  virtual void hide(const eng::Point& /*to*/) {}
  // The chat buttons of the screens showing the box, the top screen's last.
  virtual void pushChatButton(eng::Node* /*button*/) {}
  virtual void popChatButton(eng::Node* /*button*/) {}
  // Where a line's bubble points while `button`'s screen is on top: the top middle of the
  // speaker's picture (world space), or nothing, and the bubble goes by the button.
  using SpeakerPlace = std::function<std::optional<eng::Point>(uint32_t userId)>;
  virtual void setSpeakerPlace(eng::Node* /*button*/, SpeakerPlace /*place*/) {}
  // A user's description has come (lines he said before it can now carry his nick).
  virtual void userKnown(uint32_t /*userId*/, const std::string& /*nick*/) {}
};

// What the room scene answers when it takes chip purchases; the room scene of this client
// does not.
class TQChipDelegate {
 public:
  virtual void chipsBought(int amount) = 0;

 protected:
  ~TQChipDelegate() = default;
};

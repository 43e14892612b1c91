#pragma once
// The keyboard, which a phone does not have. Return and Escape answer the dialog
// that is up (its first and second button; a message closes). Otherwise Escape
// ends the typing in a text field, or else is the phone's back key; Return ends
// the typing; Backspace and Ctrl+V edit the text field; the arrow keys and Page
// Up / Page Down turn the pages of the paged scroll layer shown (the help pages),
// unless a screen that steps through moves (a replay) takes the arrows, Home, End
// and Space first.
#include <SDL.h>

namespace host {

class Overlay;

// One key press, as the event loop hands it over; true when something took it.
bool pressKey(const SDL_KeyboardEvent& key, Overlay& overlay);
// Text from the keyboard or an input method (SDL_TEXTEDITING: what it still composes;
// SDL_TEXTINPUT: what it commits, UTF-8) for the text field being typed in, unless a dialog
// is up; true when a field took it.
bool typeText(const SDL_Event& event, Overlay& overlay);

}  // namespace host

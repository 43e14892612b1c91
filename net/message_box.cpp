/*
 * Stores an alert's texts, shows them and returns the box autoreleased, so a caller that keeps it
 * must retain it.
 */
#include "net/message_box.h"

#include "engine/message_box.h"

TQMessageBox* TQMessageBox::create(const std::string& title, const std::string& message) {
  auto* box = new TQMessageBox();
  box->title_ = title;
  box->message_ = message;
  box->showMsg();
  box->autorelease();
  return box;
}

void TQMessageBox::showMsg() { eng::showMessageBox(title_, message_); }

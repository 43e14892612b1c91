#pragma once
// The recorded table in play, joined through an online screenshot fixture: the user logs in,
// the scripted server plays the conversation, and the table's desktop is on screen.
#include "online_shot.h"
#include "sternhalma/checkers_desktop.h"
#include "sternhalma/table_recording.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"

namespace onlinetest {

class RecordedTableShotTest : public OnlineShotTest {
 protected:
  using OnlineShotTest::OnlineShotTest;
  // Sets desktop, or fails the test (check with ASSERT_NO_FATAL_FAILURE).
  void joinRecordedTable(CNCheckersDesktop*& desktop) {
    desktop = nullptr;
    login();
    serve(join(table_recording::conversation()));
    TQCell* cell = controller()->cell(table_recording::kTable);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->getGamePanel(), nullptr);
    desktop = dynamic_cast<CNCheckersDesktop*>(cell->getGamePanel()->getGameDesktop());
    ASSERT_NE(desktop, nullptr);
  }
};

}  // namespace onlinetest

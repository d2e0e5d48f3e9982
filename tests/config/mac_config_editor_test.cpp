/*
 * Drives MacConfigEditor against a table of five machines and a MessageLog, in the order the
 * machine window uses it: select a row, then feed it edit texts and list choices, checking both
 * the stored record and the MacEditEffect returned. The tests fix the text of each list column,
 * the range each number edit accepts, and that name, sub station, empty-answer, mode and speed
 * edits apply only with focus and a selection, while the master station edit ignores focus. Add,
 * delete and move are checked to keep the selection inside 1..count.
 */
#include "config/mac_config_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_log.h"

namespace tramsel {
namespace {

// Five machines "A".."E" on stations 10, 20, 30, 40, 50 with sub stations 1..5.
class MacConfigEditorTest : public ::testing::Test {
 protected:
  MacConfigEditorTest() {
    machines.count = 5;
    // Slots 1..5 are filled; slot 0 is not a machine, so the loop starts at 1.
    for (int n = 1; n <= 5; ++n) {
      MacRecord& m = machines.slot(n);
      // n = 1 gives "A", n = 5 gives "E".
      m.name = Text(1, static_cast<char16_t>(u'A' + n - 1));
      m.masterStation = static_cast<uint8_t>(10 * n);
      m.subStation = static_cast<uint8_t>(n);
    }
  }

  // Reads slots 1..count in order, so reordering by delete or move shows up as a changed list.
  std::vector<Text> Names() const {
    std::vector<Text> names;
    for (int n = 1; n <= machines.count; ++n) names.push_back(machines.slot(n).name);
    return names;
  }

  MacTable machines;
  MessageLog ui;
  // Declared after machines and ui, so both exist when the editor is built from them.
  MacConfigEditor editor{machines, ui};
};

TEST_F(MacConfigEditorTest, RowShowsEveryColumnAndLeavesUnknownValuesEmpty) {
  MacRecord& m = machines.slot(2);
  m.downloadMode = LowLevelAck;
  m.syncSpeed = VeryFastPlus;
  m.emptyAnswers = 7;
  m.status = Online;
  // Columns are number, name, mode text, speed text, empty answers, master station, sub station
  // and status.
  EXPECT_EQ(editor.Row(2), (MacListRow{u"2", u"B", u"低电平应答", u"超快+", u"7", u"20", u"2", u"在线"}));

  // Codes outside the known values give empty cells rather than failing.
  m.downloadMode = 9;
  m.syncSpeed = 7;
  m.status = 3;
  const MacListRow row = editor.Row(2);
  EXPECT_EQ(row[2], u"");
  EXPECT_EQ(row[3], u"");
  EXPECT_EQ(row[7], u"");
}

TEST_F(MacConfigEditorTest, EditorTextsOfTheSelection) {
  editor.SelectRowNumber(3);
  machines.slot(3).downloadMode = HighLevelAck;
  machines.slot(3).syncSpeed = Fast;
  const MacEditorTexts texts = editor.EditorTexts();
  EXPECT_EQ(texts.number, u"3");
  EXPECT_EQ(texts.name, u"C");
  // HighLevelAck shows as list item 2 and Fast as item 4; a value with no item gives -1, which
  // leaves the list unselected.
  EXPECT_EQ(texts.modeItem, 2);
  EXPECT_EQ(texts.speedItem, 4);
  // 10 is the default empty-answer count of a fresh record.
  EXPECT_EQ(texts.emptyAnswers, u"10");
  EXPECT_EQ(texts.masterStation, u"30");
  EXPECT_EQ(texts.subStation, u"3");

  machines.slot(3).downloadMode = 0;
  machines.slot(3).syncSpeed = 200;
  EXPECT_EQ(editor.EditorTexts().modeItem, -1);
  EXPECT_EQ(editor.EditorTexts().speedItem, -1);
}

TEST_F(MacConfigEditorTest, NameWithAnAtSignIsRefusedAndTheStoredNameStays) {
  editor.SelectRowNumber(2);
  // '@' separates the fields of a machine line in the settings file, so such a name is refused;
  // RebuildAndLoad makes the window reload the editors from the stored record.
  EXPECT_EQ(editor.NameChanged(u"机@台", true), MacEditEffect::RebuildAndLoad);
  EXPECT_EQ(machines.slot(2).name, u"B");
  EXPECT_EQ(ui.messages, (std::vector<MessageLog::Message>{{u"", u"错误:\r\n名称中不得含有'@'字符"}}));
  // What the reload puts back into the edit is the stored name.
  EXPECT_EQ(editor.EditorTexts().name, u"B");

  // An empty name is accepted, needs only a row redraw and shows no message.
  EXPECT_EQ(editor.NameChanged(u"", true), MacEditEffect::RedrawRow);
  EXPECT_EQ(machines.slot(2).name, u"");
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(MacConfigEditorTest, EditsApplyOnlyWhileLiveWithASelection) {
  editor.SelectRowNumber(2);
  // Passing false means the edit has no focus; these changes come from loading the editors, not
  // from the operator, so nothing is stored.
  EXPECT_EQ(editor.NameChanged(u"X", false), MacEditEffect::None);
  EXPECT_EQ(editor.SubStationChanged(u"0", false), MacEditEffect::None);
  EXPECT_EQ(editor.EmptyAnswersChanged(u"5", false), MacEditEffect::None);
  EXPECT_EQ(editor.ModeChosen(1, false), MacEditEffect::None);
  EXPECT_EQ(editor.SpeedChosen(1, false), MacEditEffect::None);
  EXPECT_EQ(machines.slot(2).name, u"B");
  EXPECT_EQ(machines.slot(2).subStation, 2);
  EXPECT_EQ(machines.slot(2).emptyAnswers, 10);
  EXPECT_EQ(machines.slot(2).downloadMode, HighLevelSync);
  EXPECT_EQ(machines.slot(2).syncSpeed, Standard);
  // The master station rule ignores the focus.
  EXPECT_EQ(editor.MasterStationChanged(u"99"), MacEditEffect::RedrawRow);
  EXPECT_EQ(machines.slot(2).masterStation, 99);

  // Selection 0 means no row, so every edit returns None, the master station one included.
  editor.selection = 0;
  EXPECT_EQ(editor.NameChanged(u"X", true), MacEditEffect::None);
  EXPECT_EQ(editor.MasterStationChanged(u"77"), MacEditEffect::None);
  EXPECT_EQ(machines.slot(2).masterStation, 99);
}

TEST_F(MacConfigEditorTest, ListChoicesSetModeAndSpeed) {
  editor.SelectRowNumber(4);
  EXPECT_EQ(editor.ModeChosen(3, true), MacEditEffect::RedrawRow);
  EXPECT_EQ(editor.SpeedChosen(6, true), MacEditEffect::RedrawRow);
  EXPECT_EQ(machines.slot(4).downloadMode, LowLevelAck);
  EXPECT_EQ(machines.slot(4).syncSpeed, VeryFastPlus);
  // No item chosen (-1) leaves the values.
  EXPECT_EQ(editor.ModeChosen(-1, true), MacEditEffect::None);
  EXPECT_EQ(editor.SpeedChosen(-1, true), MacEditEffect::None);
  EXPECT_EQ(machines.slot(4).downloadMode, LowLevelAck);
}

struct NumberCase {
  const char16_t* text;
  int stored;
};

TEST_F(MacConfigEditorTest, EmptyAnswersRange) {
  editor.SelectRowNumber(1);
  for (const NumberCase c : std::vector<NumberCase>{
           {u"0", 0}, {u"200", 200}, {u"201", 201}, {u"255", 255}, {u"256", 10}, {u"300", 10}, {u"", 0},
           {u"-5", 10}, {u"99999999999", 10}}) {
    editor.EmptyAnswersChanged(c.text, true);
    EXPECT_EQ(machines.slot(1).emptyAnswers, c.stored) << std::u16string(c.text).size();
  }
}

TEST_F(MacConfigEditorTest, SubStationRange) {
  editor.SelectRowNumber(1);
  for (const NumberCase c : std::vector<NumberCase>{
           {u"1", 1}, {u"255", 255}, {u"0", 1}, {u"", 1}, {u"256", 1}, {u"-3", 1}, {u"17", 17}}) {
    editor.SubStationChanged(c.text, true);
    EXPECT_EQ(machines.slot(1).subStation, c.stored);
  }
}

TEST_F(MacConfigEditorTest, MasterStationTypedKeyByKeyTakesTheStatusOfItsTransmitter) {
  // Machine 1 holds station 1 and is offline, machine 4 holds 12 and is online, so the status
  // copied into machine 3 shows which transmitter matched.
  machines.slot(1).masterStation = 1;  // only possible from the file
  machines.slot(1).status = Offline;
  machines.slot(4).masterStation = 12;
  machines.slot(4).status = Online;
  editor.SelectRowNumber(3);
  machines.slot(3).status = Online;

  // "1": station 1 belongs to machine 1, so its status comes along; 1 is
  // stored as 2.
  editor.MasterStationChanged(u"1");
  EXPECT_EQ(machines.slot(3).masterStation, 2);
  EXPECT_EQ(machines.slot(3).status, Offline);
  // "12": machine 4's transmitter.
  editor.MasterStationChanged(u"12");
  EXPECT_EQ(machines.slot(3).masterStation, 12);
  EXPECT_EQ(machines.slot(3).status, Online);
  // The same number again changes nothing.
  machines.slot(3).status = Offline;
  editor.MasterStationChanged(u"12");
  EXPECT_EQ(machines.slot(3).status, Offline);
  // "123": nobody's station.
  editor.MasterStationChanged(u"123");
  EXPECT_EQ(machines.slot(3).masterStation, 123);
  EXPECT_EQ(machines.slot(3).status, Undetermined);
  // Cleared: 0, stored as 2, status unknown.
  machines.slot(3).status = Online;
  editor.MasterStationChanged(u"");
  EXPECT_EQ(machines.slot(3).masterStation, 2);
  EXPECT_EQ(machines.slot(3).status, Undetermined);
  // Beyond a byte.
  editor.MasterStationChanged(u"300");
  EXPECT_EQ(machines.slot(3).masterStation, 2);
}

TEST_F(MacConfigEditorTest, LoadingTheEditorsReappliesTheMasterStationRule) {
  // The window loads the editors by setting their texts, which runs the
  // rules: a station 1 from the file turns into 2 even without focus.
  machines.slot(1).masterStation = 1;
  machines.slot(1).subStation = 0;
  const MacEditorTexts texts = editor.EditorTexts();
  editor.MasterStationChanged(texts.masterStation);
  // Without focus the loaded sub station 0 stays 0, while the master station rule still turns 1
  // into 2.
  editor.SubStationChanged(texts.subStation, false);
  EXPECT_EQ(machines.slot(1).masterStation, 2);
  EXPECT_EQ(machines.slot(1).subStation, 0);
  // A row click loads them with focus: the sub station 0 becomes 1.
  editor.SubStationChanged(editor.EditorTexts().subStation, true);
  EXPECT_EQ(machines.slot(1).subStation, 1);
}

TEST_F(MacConfigEditorTest, AddInsertsAfterTheSelectionAndSelectsIt) {
  editor.SelectRowNumber(3);
  // The new machine goes after row 3 and is selected as row 4, with default values and a name
  // built from its number; the old "D" moves down to row 5.
  editor.AddMachine();
  EXPECT_EQ(editor.selection, 4);
  EXPECT_EQ(machines.count, 6);
  EXPECT_EQ(editor.Row(4), (MacListRow{u"4", u"机台4", u"高电平同步", u"标准", u"10", u"2", u"1", u"未知"}));
  EXPECT_EQ(editor.Row(5)[1], u"D");
}

TEST_F(MacConfigEditorTest, DeleteUpAndDownAtTheEdges) {
  editor.SelectRowNumber(5);
  // Deleting the last row leaves selection 5 past the end until ClampSelection pulls it back to 4.
  editor.DeleteMachine();
  editor.ClampSelection();
  EXPECT_EQ(editor.selection, 4);
  EXPECT_EQ(Names(), (std::vector<Text>{u"A", u"B", u"C", u"D"}));

  editor.MoveDown();  // already last
  EXPECT_EQ(editor.selection, 4);
  // MoveUp swaps the selected row with the one above and follows it, so "C" and "D" change places.
  editor.MoveUp();
  EXPECT_EQ(editor.selection, 3);
  EXPECT_EQ(Names(), (std::vector<Text>{u"A", u"B", u"D", u"C"}));

  editor.SelectRowNumber(1);
  editor.MoveUp();  // already first
  EXPECT_EQ(editor.selection, 1);
  editor.MoveDown();
  EXPECT_EQ(editor.selection, 2);
  EXPECT_EQ(Names(), (std::vector<Text>{u"B", u"A", u"D", u"C"}));

  // With a single machine, delete and both moves change nothing: count and selection stay 1.
  machines.count = 1;
  editor.SelectRowNumber(1);
  editor.DeleteMachine();
  editor.MoveDown();
  editor.MoveUp();
  EXPECT_EQ(machines.count, 1);
  EXPECT_EQ(editor.selection, 1);
}

}  // namespace
}  // namespace tramsel

/*
 * Checks the preview built from an editor's program: a row per move or stop line, shown normalized
 * with its N line number, the mapping between rows, drawn moves and editor lines, the warnings
 * found while tracing, and the grouping of long lists by a thousand. A program that fails to parse
 * shows the same messages as a transfer, keeps them joined as its failure text, and yields no rows
 * or moves.
 */
#include "code3b/code_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code3b/memory_code_editor.h"
#include "code3b/recording_ui.h"

namespace tramsel {
namespace {

CodePreview Build(const std::string& program, RecordingUi& ui, int jumpMode = 0) {
  MemoryCodeEditor editor(FromUtf8(program));
  AppSettings settings;
  settings.jumpCodeProcessType = jumpMode;
  return BuildCodePreview(editor, settings, ui);
}

std::vector<Text> Rows(const CodePreview& preview) {
  std::vector<Text> rows;
  for (size_t row = 0; row < preview.lines.size(); ++row) rows.push_back(preview.RowText(row));
  return rows;
}

TEST(CodePreview, HasARowForEveryLineThatMovesOrStopsAndFindsItsMove) {
  RecordingUi ui;
  // Line 4 is counted on U: a row, but nothing drawn.
  const CodePreview preview = Build(
      "; 样例\nN1: b 5000 b 0 b 5000 gx l1\n\nB0 B0 B3000 GU L2\nD\nB05000 B0 B5000 GX SR3 /J\nDD\nB1 B1 B1 GX L1\n",
      ui, 1);
  ASSERT_TRUE(preview.parsed);
  EXPECT_TRUE(ui.messages.empty());
  // The comment, blank and end lines and the line after the end get no row; each row is the
  // normalized line re-spaced, and mode 1 keeps "/J".
  EXPECT_EQ(Rows(preview), (std::vector<Text>{u"N2: B5000 B0 B5000 GX L1", u"N4: B0 B0 B3000 GU L2", u"N5: D",
                                              u"N6: B05000 B0 B5000 GX SR3 /J"}));
  // Moves 0, 1 and 2 are rows 0, 2 and 3: the GU row has no move, while the stop has one.
  EXPECT_EQ(preview.rowOfMove, (std::vector<size_t>{0, 2, 3}));
  EXPECT_EQ(preview.MoveOfRow(0), 0u);
  EXPECT_EQ(preview.MoveOfRow(1), std::nullopt);
  EXPECT_EQ(preview.MoveOfRow(3), 2u);
  EXPECT_EQ(preview.RowOfLine(5), 2u);
  EXPECT_EQ(preview.RowOfLine(3), std::nullopt);
  EXPECT_EQ(preview.WarningsText(), u"警告 (1)");
  EXPECT_EQ(WarningLine(preview.path.warnings[0]), u"4: 以GU计数, 不在XY平面内, 未绘出");
}

TEST(CodePreview, AFaultyLineIsShownAsATransferShowsItAndSaysWhyNothingIsDrawn) {
  RecordingUi ui;
  MemoryCodeEditor editor(u"B60 B0 B60 GX L1\r\nB-60 B0 B60 GX L3\r\nDD\r\n");
  const CodePreview preview = BuildCodePreview(editor, AppSettings{}, ui);
  EXPECT_FALSE(preview.parsed);
  const std::vector<Text> shown{u"无法识别的X段值", u"代码在2行解析出错, 请检查哦."};
  EXPECT_EQ(ui.messages, shown);
  EXPECT_EQ(preview.failure, shown[0] + u"\r\n" + shown[1]);
  // The faulty line is selected in the editor.
  EXPECT_EQ(editor.selectionStart(), 17);
  EXPECT_EQ(editor.selectionEnd(), 34);
  EXPECT_TRUE(preview.lines.empty());
  EXPECT_TRUE(preview.path.moves.empty());
}

TEST(CodePreview, LongListsAreGroupedByAThousand) {
  EXPECT_EQ(GroupCount(kRowsShownFlat), 0u);
  ASSERT_EQ(GroupCount(kRowsShownFlat + 1), 3u);
  // Group g covers rows from 1000 times g up to, not including, the next thousand or the list's
  // end.
  EXPECT_EQ(GroupRange(2001, 1).first, 1000u);
  EXPECT_EQ(GroupRange(2001, 1).end, 2000u);
  EXPECT_EQ(GroupRange(2001, 2).first, 2000u);
  EXPECT_EQ(GroupRange(2001, 2).end, 2001u);
  EXPECT_EQ(GroupOf(1999), 1u);

  // Every line a move with a warning (J is not X), then a stop.
  RecordingUi ui;
  std::string program = "; 长程序\n";
  for (size_t i = 0; i < kRowsShownFlat; ++i) program += "B10 B0 B9 GX L1\n";
  const CodePreview grouped = Build(program + "D\n", ui);
  EXPECT_EQ(grouped.RowGroupText(0), u"N2 - N1001");
  EXPECT_EQ(grouped.RowGroupText(2), u"N2002 - N2002");
  EXPECT_EQ(grouped.WarningGroupText(1), u"N1002 - N2001");
}

}  // namespace
}  // namespace tramsel

// A program's text through the parse a transfer starts with, then traced as
// the wire takes it: the path the geometry and drawing tests look at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code3b/code_geometry.h"
#include "code3b/code_parser.h"
#include "code3b/memory_code_editor.h"
#include "code3b/recording_ui.h"

namespace tramsel {

inline ToolPath TraceProgram(const std::string& text) {
  MemoryCodeEditor editor(FromUtf8(text));
  AppSettings settings;
  RecordingUi ui;
  std::vector<ParsedLine> parsed;
  CodeImage image;
  std::vector<int> lineNumbers;
  EXPECT_TRUE(ParseCodeDocument(editor, settings, ui, parsed, image, &lineNumbers)) << text;
  return TraceToolPath(parsed, lineNumbers);
}

}  // namespace tramsel

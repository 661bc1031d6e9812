// Expected screens for the screen and line-editor tests: the rows that hold
// text, every other row blank.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/text_screen.h"

namespace testsupport {

inline std::string padded(std::string text) {
  text.resize(host::TextScreen::kColumns, ' ');
  return text;
}

struct Row {
  int row;
  std::string text;
};

// Every row not listed must be blank.
inline void expectRows(const host::TextScreen& screen, const std::vector<Row>& rows) {
  for (int r = 1; r <= host::TextScreen::kRows; ++r) {
    std::string expected = padded("");
    for (const auto& row : rows)
      if (row.row == r) expected = padded(row.text);
    EXPECT_EQ(screen.row(r), expected) << "row " << r;
  }
}

inline host::Cursor at(int row, int column, bool wrapPending = false) {
  return {{row, column}, wrapPending};
}

}  // namespace testsupport

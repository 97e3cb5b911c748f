// The mode table as a file the board takes back by upload: the shipped
// file's 24 columns (docs/mode-table.md) from the rows a board reports.
#pragma once

#include "board_control.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace c812::host {

// The columns of a mode table file, in order.
std::span<const std::string_view> mode_table_columns();

// A field the board sends scaled, as the file's decimal ("262.5", "148.5").
std::string scaled_text(int value, int divisor);

// The board reports neither the tolerances, the name nor the aspect ratio,
// and its pixel clock only to two decimals. A row that agrees in every field
// the board reports with the same row of reference (the text of a mode table
// file, normally the shipped one) takes every column from it; another row
// gets the general tolerances (2 lines, 4 pixels, 3 hundredths of a hertz),
// its WIDTHxHEIGHT name and the aspect ratio of its pixels. IFORMAT, which
// the board sets in a row it has identified, is written 0.
std::string mode_table_csv(const std::vector<ModeRow>& rows, std::string_view reference);

} // namespace c812::host

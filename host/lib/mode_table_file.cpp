#include "mode_table_file.h"

#include "command_table.h"
#include "setting_values.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace c812::host {
namespace {

constexpr std::string_view kColumns[] = {
    "ID",     "VTOTAL", "VTOTAL_TOL", "COL3",    "HTOTAL",     "HTOTAL_TOL", "NAME",      "ACT_HW",
    "ACT_VW", "COL9",   "FV",         "FV_TOL",  "ACT_HST",    "ACT_VST",    "HS_W",      "VS_W",
    "HS_POL", "VS_POL", "PCLK",       "IFORMAT", "COLOR_SPEC", "SF24",       "SCAN_MODE", "ASP"};

// The general tolerances of the shipped table.
constexpr std::string_view kVtotalTolerance = "2";
constexpr std::string_view kHtotalTolerance = "4";
constexpr std::string_view kRateTolerance = "3";
constexpr double kAspectScale = 1000000.0;

using FileRow = std::vector<std::string>;

// Rows as the board's loader reads them: fields split at any run of commas,
// blanks, tabs, CR and LF; after the header, a line of fewer fields than
// columns makes no row.
std::vector<FileRow> read_rows(std::string_view text) {
    std::vector<FileRow> rows;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        FileRow fields;
        std::size_t at = 0;
        while ((at = line.find_first_not_of(", \t\r", at)) != std::string_view::npos) {
            const std::size_t stop = line.find_first_of(", \t\r", at);
            fields.emplace_back(line.substr(at, stop - at));
            at = stop;
        }
        if (std::exchange(header, false))
            continue;
        if (fields.size() >= std::size(kColumns))
            rows.push_back(std::move(fields));
    }
    return rows;
}

std::size_t column_index(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (kColumns[i] == name)
            return i;
    }
    return std::size(kColumns);
}

// The board's value for a file field: the column times scale, truncated.
long reported(const std::string& text, int scale) {
    return static_cast<long>(std::strtod(text.c_str(), nullptr) * scale);
}

bool agrees(const ModeRow& row, const FileRow& file) {
    auto fields = mode_fields();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].column == "IFORMAT")
            continue;
        if (reported(file[column_index(fields[k].column)], fields[k].scale) != row.fields[k])
            return false;
    }
    return true;
}

FileRow row_of(const ModeRow& row) {
    FileRow file(std::size(kColumns));
    auto fields = mode_fields();
    for (std::size_t k = 0; k < fields.size(); ++k)
        file[column_index(fields[k].column)] = scaled_text(row.fields[k], fields[k].scale);
    file[column_index("VTOTAL_TOL")] = std::string(kVtotalTolerance);
    file[column_index("HTOTAL_TOL")] = std::string(kHtotalTolerance);
    file[column_index("FV_TOL")] = std::string(kRateTolerance);
    file[column_index("NAME")] = row.name();
    const int height = row.field("height") * (row.field("interlaced") == 1 ? 2 : 1);
    file[column_index("ASP")] =
        height > 0 ? std::to_string(std::lround(row.field("width") * kAspectScale / height)) : "0";
    return file;
}

} // namespace

std::span<const std::string_view> mode_table_columns() {
    return kColumns;
}

std::string scaled_text(int value, int divisor) {
    return divisor == 1 ? std::to_string(value) : hundredths_text(value * (100 / divisor));
}

std::string mode_table_csv(const std::vector<ModeRow>& rows, std::string_view reference) {
    const std::vector<FileRow> shipped = read_rows(reference);
    std::string text;
    for (std::string_view c : kColumns)
        text.append(text.empty() ? "" : ",").append(c);
    text += "\n";
    for (const ModeRow& r : rows) {
        const auto i = static_cast<std::size_t>(r.row);
        FileRow file = i < shipped.size() && agrees(r, shipped[i]) ? shipped[i] : row_of(r);
        file.resize(std::size(kColumns));
        file[column_index("ID")] = std::to_string(r.row);
        file[column_index("IFORMAT")] = std::string("0");
        for (std::size_t k = 0; k < file.size(); ++k)
            text.append(k == 0 ? "" : ",").append(file[k]);
        text += "\n";
    }
    return text;
}

} // namespace c812::host

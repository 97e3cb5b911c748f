/*
 * Parses the comma-separated mode table into records, with the row order of the file as the row
 * index. read_rows does the work for both entry points: Load_Imode_TBL fills g.imode and sets
 * g.imode_p, while Count_Imode_TBL_Rows applies the same rules to a scratch table and leaves g
 * alone. If the file cannot be opened, the loader reports it and keeps the table and count as they
 * were.
 */
#include "input/mode_table.h"

#include "core/globals.h"
#include "core/print.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace c812 {
namespace {

constexpr const char* kModeTableFile = "ORVANTA_SigModeTBL.csv";
// Runs of separators count as one, so an empty cell yields no token and later cells move left:
// "7,,525" puts 525 in column 1. A space inside a name splits it likewise.
constexpr const char* kSeparators = ", \r\n\t";
constexpr int kColumns = 24;

// A token that does not parse leaves the field as it was.
void parse_int(const char* token, int& field) {
    std::sscanf(token, "%d", &field);
}
void parse_double(const char* token, double& field) {
    std::sscanf(token, "%lf", &field);
}

// The case numbers are the column order of the file; a change here must go with kColumns and the
// table itself.
void store_column(Imode_Record& r, int column, const char* token) {
    switch (column) {
    case 0:
        parse_int(token, r.ID);
        break;
    case 1:
        parse_double(token, r.VTOTAL);
        break;
    case 2:
        parse_int(token, r.VTOTAL_TOL);
        break;
    case 3:
        parse_int(token, r.COL3);
        break;
    case 4:
        parse_int(token, r.HTOTAL);
        break;
    case 5:
        parse_int(token, r.HTOTAL_TOL);
        break;
    case 6:
        std::strncpy(r.NAME, token, kModeNameLength);
        // strncpy adds no terminator when the token has kModeNameLength or more characters, so it
        // is set by hand and longer names are cut.
        r.NAME[kModeNameLength] = '\0';
        break;
    case 7:
        parse_int(token, r.ACT_HW);
        break;
    case 8:
        parse_int(token, r.ACT_VW);
        break;
    case 9:
        parse_int(token, r.COL9);
        break;
    case 10:
        parse_int(token, r.FV);
        break;
    case 11:
        parse_int(token, r.FV_TOL);
        break;
    case 12:
        parse_int(token, r.ACT_HST);
        break;
    case 13:
        parse_int(token, r.ACT_VST);
        break;
    case 14:
        parse_int(token, r.HS_W);
        break;
    case 15:
        parse_int(token, r.VS_W);
        break;
    case 16:
        parse_int(token, r.HS_POL);
        break;
    case 17:
        parse_int(token, r.VS_POL);
        break;
    case 18:
        parse_double(token, r.PCLK);
        break;
    case 19:
        parse_int(token, r.IFORMAT);
        break;
    case 20:
        parse_int(token, r.COLOR_SPEC);
        break;
    case 21:
        parse_int(token, r.SF24);
        break;
    case 22:
        parse_int(token, r.SCAN_MODE);
        break;
    case 23:
        parse_int(token, r.ASP);
        break;
    default:
        break;
    }
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A unique_ptr does not call its deleter on null, so a failed fopen needs no special handling and
// callers just test the result.
File open_table(const char* path) {
    return File(std::fopen(path, "r"), &std::fclose);
}

// Reads the rows after the header line into rows[0 ..]; the number read.
int read_rows(std::FILE* file, Imode_Record (&rows)[kModeTableRows]) {
    char line[256];
    std::fgets(line, sizeof line, file); // header
    int count = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // A full table keeps its rows; further lines are read and dropped.
        if (count >= kModeTableRows)
            continue;
        Imode_Record& row = rows[count];
        char* rest = nullptr;
        int column = 0;
        for (char* token = strtok_r(line, kSeparators, &rest); token != nullptr;
             token = strtok_r(nullptr, kSeparators, &rest), ++column) {
            if (column >= kColumns)
                break;
            store_column(row, column, token);
            // A row counts once its 24th column is stored. A blank or shorter line leaves count
            // alone, so the next line is written into the same slot; tokens after the 24th are
            // ignored.
            if (column == kColumns - 1)
                ++count;
        }
    }
    return count;
}

} // namespace

void Load_Imode_TBL() {
    File file = open_table(kModeTableFile);
    if (!file) {
        // Saved at once, since the printing and path calls below may change errno.
        int error = errno;
        print_line("Error(load_imode_tbl): file could not open.");
        // Which file was looked for, where: the table lives in the working directory.
        std::error_code ec;
        // The error_code form does not throw; on failure the bare file name is printed.
        std::filesystem::path tried = std::filesystem::absolute(kModeTableFile, ec);
        print_err("%s: %s\n", (ec ? kModeTableFile : tried.c_str()), std::strerror(error));
        return;
    }
    g.imode_p = read_rows(file.get(), g.imode);
    print("Load_Imode_TBL imode_p = %d\r\n", g.imode_p);
}

int Count_Imode_TBL_Rows(const char* path) {
    File file = open_table(path);
    if (!file)
        return -1;
    // The scratch table lives on the heap, which keeps kModeTableRows records off the stack.
    auto rows = std::make_unique<ModeTableState>();
    return read_rows(file.get(), rows->imode);
}

} // namespace c812

#include "color/clrm_table.h"

#include "color/clrm_warp.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"

#include <cstdint>

namespace c812 {
namespace {

constexpr int kControlNormal = 7;
constexpr int kControlIdentityFirst = 2;
constexpr int kControlIdentitySecond = 6;

struct Window {
    int first_row, last_row, first_column, last_column;
    int rows() const { return last_row - first_row + 1; }
};

// Each window holds every entry that its amount can change, whatever the
// other two amounts are (checked over every amount of the region and of the
// regions applied before it): blue reaches rows 16-17 above its core and,
// behind a strong skin warp, rows 44-47; green reaches row 47 the same way.
constexpr Window kWindows[] = {
    {16, 47, 21, 48}, // blue
    {19, 47, 21, 36}, // green
    {33, 53, 18, 39}, // skin
    {0, 63, 0, 63},   // whole table
};

const Window& window_of(int type) {
    return kWindows[type >= 0 && type < kClrmWholeTable ? type : kClrmWholeTable];
}

void write_row(int ch, const ClrmRegions& regions, int row, const Window& w) {
    int index = row * kChromaTableSize + w.first_column;
    write_C812(kColorTableIndex, index & 0xFF, ch);
    write_C812(kColorTableIndex, index >> 8, ch);
    for (int column = w.first_column; column <= w.last_column; ++column) {
        std::uint32_t entry = clrm_entry(regions, row, column);
        for (int byte = 0; byte < 4; ++byte)
            write_C812(kColorTableData, static_cast<int>((entry >> (8 * byte)) & 0xFF), ch);
    }
}

void start_window(int ch, int type) {
    int c = channel_index(ch);
    g.clrm_pending[c] &= static_cast<std::uint8_t>(~(1u << type));
    g.PM_CNT_CLRM[c] = 0;
    set_clrm(ch, g.PM_CLRM1[c], g.PM_CLRM2[c], g.PM_CLRM3[c], type);
}

} // namespace

void set_clrm(int ch, int m1, int m2, int m3, int type) {
    int c = channel_index(ch);
    ClrmRegions regions = clrm_regions(m1, m2, m3);
    if (m1 == 0 && m2 == 0 && m3 == 0) {
        write_C812(kColorTableControl, kControlIdentityFirst, ch);
        write_C812(kColorTableControl, kControlIdentitySecond, ch);
    } else {
        write_C812(kColorTableControl, kControlNormal, ch);
    }
    const Window& w = window_of(type);
    // A count left by a larger window must not start above this one.
    if (g.PM_CNT_CLRM[c] <= 0 || g.PM_CNT_CLRM[c] > w.rows()) {
        g.PM_CNT_CLRM[c] = w.rows();
        g.clrm_window[c] = type;
    }
    for (int row = w.last_row + 1 - g.PM_CNT_CLRM[c]; row <= w.last_row; ++row) {
        write_row(ch, regions, row, w);
        --g.PM_CNT_CLRM[c];
        if (g.PM_CNT_CLRM[c] != 0 && type != kClrmWholeTable)
            break;
    }
    write_C812(kColorTableControl, kControlNormal, ch);
}

void clrm_window_update(int ch, int type) {
    int c = channel_index(ch);
    if (g.PM_CNT_CLRM[c] == 0 || g.clrm_window[c] == type) {
        // The rows already written of the same window hold the old amount.
        start_window(ch, type);
        return;
    }
    g.clrm_pending[c] |= static_cast<std::uint8_t>(1u << type);
    set_clrm(ch, g.PM_CLRM1[c], g.PM_CLRM2[c], g.PM_CLRM3[c], g.clrm_window[c]);
}

ClrmAmounts clrm_amounts(int ch) {
    int c = channel_index(ch);
    return {g.PM_CLRM1[c], g.PM_CLRM2[c], g.PM_CLRM3[c]};
}

void clrm_update_changed(int ch, const ClrmAmounts& before) {
    const ClrmAmounts now = clrm_amounts(ch);
    if (now.blue != before.blue)
        clrm_window_update(ch, kClrmBlueWindow);
    if (now.green != before.green)
        clrm_window_update(ch, kClrmGreenWindow);
    if (now.skin != before.skin)
        clrm_window_update(ch, kClrmSkinWindow);
}

bool continue_clrm() {
    bool busy = false;
    for (int c = 0; c < 2; ++c) {
        if (g.PM_CNT_CLRM[c] != 0) {
            set_clrm(c, g.PM_CLRM1[c], g.PM_CLRM2[c], g.PM_CLRM3[c], g.clrm_window[c]);
        } else if (g.clrm_pending[c] != 0) {
            int type = 0;
            while ((g.clrm_pending[c] & (1u << type)) == 0)
                ++type;
            start_window(c, type);
        } else {
            continue;
        }
        busy = true;
    }
    return busy;
}

void cancel_clrm(int ch) {
    int c = channel_index(ch);
    g.PM_CNT_CLRM[c] = 0;
    g.clrm_pending[c] = 0;
}

} // namespace c812

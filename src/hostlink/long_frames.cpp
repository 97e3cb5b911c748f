#include "hostlink/long_frames.h"

#include "color/clrm_table.h"
#include "color/sharpness.h"
#include "color/six_axis_table.h"
#include "core/globals.h"
#include "core/print.h"
#include "hostlink/framing.h"
#include "input/input_measure.h"
#include "pipeline/output_timing.h"
#include "pipeline/picture_builder.h"

#include <cstring>

namespace c812 {
namespace {

constexpr int kHeaderLength = 9;
constexpr int kBlockWriteBytes = 47;
constexpr int kFastSyncBytes = 98;
constexpr int kInputSyncBytes = 22;

// Byte j of a long frame and its 16-bit fields (little-endian).
class LongFrame {
  public:
    explicit LongFrame(const char* line) : line_(line) {}
    // Two hex digits per byte after the header: byte 4 is read from offsets 17 and 18 of the line.
    int byte(int j) const { return HexCharToByte(line_ + kHeaderLength + 2 * j); }
    // The low byte comes first: 0x38 followed by 0x04 gives 56 + 256 * 4 = 1080.
    int word(int j) const { return byte(j) + 256 * byte(j + 1); }
    int signed_word(int j) const { return Unsigned_To_Signed(word(j)); }
    // Counts up to the line ending or the terminating zero, so a trailing newline does not make a
    // short frame look complete.
    int length() const { return static_cast<int>(std::strcspn(line_, "\r\n")); }

    // The frame names a channel and the line holds all of its bytes; else
    // a line says why nothing changes.
    bool usable(const char* name, int channel_byte, int bytes) const {
        int channel = byte(channel_byte);
        if (channel != 0 && channel != 1) {
            print("%s: no channel %d, nothing changed\n", name, channel);
            return false;
        }
        // For the 98 bytes of Task_Fast_Sync this is 9 + 2 * 98 = 205 characters. A longer line is
        // accepted and its surplus ignored.
        int expected = kHeaderLength + 2 * bytes;
        if (length() < expected) {
            print("%s: line of %d characters, %d expected, nothing changed\n", name, length(),
                  expected);
            return false;
        }
        return true;
    }

  private:
    // Not owned: the text must stay in place for as long as the LongFrame is used.
    const char* line_;
};

// Fast sync fields from byte 8 on, two bytes each, in frame order.
struct FastSyncField {
    int (ParamStore::*setting)[2];
    bool is_signed;
};

// The row order is the wire format. Row k, counted from 0, is read from byte 8 + 2 * k, so PM_HUE
// in row 18 comes from byte 44. Inserting, removing or swapping rows shifts what the host's bytes
// mean.
constexpr FastSyncField kFastSyncFields[] = {
    {&ParamStore::PM_IWIN_HST, false},
    {&ParamStore::PM_IWIN_VST, false},
    {&ParamStore::PM_IWIN_HW, false},
    {&ParamStore::PM_IWIN_VW, false},
    {&ParamStore::PM_OWIN_HST, false},
    {&ParamStore::PM_OWIN_VST, false},
    {&ParamStore::PM_OWIN_HW, false},
    {&ParamStore::PM_OWIN_VW, false},
    {&ParamStore::PM_IFORMAT, false},
    {&ParamStore::PM_BRIGHT_R, true},
    {&ParamStore::PM_BRIGHT_G, true},
    {&ParamStore::PM_BRIGHT_B, true},
    {&ParamStore::PM_CONTRAST_R, false},
    {&ParamStore::PM_CONTRAST_G, false},
    {&ParamStore::PM_CONTRAST_B, false},
    {&ParamStore::PM_COLOR_Y, false},
    {&ParamStore::PM_COLOR_U, false},
    {&ParamStore::PM_COLOR_V, false},
    {&ParamStore::PM_HUE, true},
    {&ParamStore::PM_CTEMP, false},
    {&ParamStore::PM_CLRM1, false},
    {&ParamStore::PM_CLRM2, false},
    {&ParamStore::PM_CLRM3, false},
    {&ParamStore::PM_GAMMA, false},
    {&ParamStore::PM_HSHARP, true},
    {&ParamStore::PM_VSHARP, true},
    {&ParamStore::PM_HNR, false},
    {&ParamStore::PM_VNR, false},
    {&ParamStore::PM_TNR, false},
    {&ParamStore::PM_BNR, false},
    {&ParamStore::PM_MNR, false},
    {&ParamStore::PM_COMB, false},
    {&ParamStore::PM_UPSIDEDOWN, false},
    {&ParamStore::PM_FLIP, false},
    {&ParamStore::PM_FLIP_90DEGREE, false},
    {&ParamStore::PM_COLOR_INVERT, false},
    {&ParamStore::PM_IPEN, false},
    {&ParamStore::PM_IP_DELAY, false},
    {&ParamStore::PM_22PD, false},
    {&ParamStore::PM_22PDSQTH, false},
    {&ParamStore::PM_23PD, false},
    {&ParamStore::PM_23PDSQTH, false},
    {&ParamStore::PM_MVFLT, false},
    {&ParamStore::PM_DIAG, false},
    {&ParamStore::PM_24SF, false},
};
constexpr int kFastSyncFirstField = 8;
// The 45 rows take 90 bytes after the first 8, which makes 98. A row added without changing the
// frame length stops the build.
static_assert(kFastSyncFirstField + 2 * std::size(kFastSyncFields) == kFastSyncBytes);

} // namespace

void Task_BlockWrite(const char* line) {
    LongFrame f(line);
    // A nonzero byte 3 turns the frame into a mere channel switch: 8 bytes are enough, and no
    // colour setting is touched.
    if (f.byte(3) != 0) {
        if (f.usable("Task_BlockWrite", 4, 8))
            g.PM_CHANNEL = f.byte(4);
        return;
    }
    if (!f.usable("Task_BlockWrite", 4, kBlockWriteBytes))
        return;
    int c = f.byte(4);
    g.PM_CHANNEL = c;
    ColorCorrectionSettings& cc = g.ColorCorrectionSetting_II;
    for (int k = 0; k < kSixAxes; ++k) {
        // The arrays interleave the two channels: axis 2 of channel 1 is element 2 * 2 + 1 = 5.
        // Gains arrive in hundredths, so 150 becomes 1.5.
        cc.saturation_gain[2 * k + c] = f.word(7 + 2 * k) / 100.0;
        cc.hue_shift[2 * k + c] = f.signed_word(19 + 2 * k);
        cc.value_factor[2 * k + c] = f.byte(31 + k) / 100.0;
    }
    cc.interpolation_mode[c] = f.byte(37);
    for (int j = 0; j < kSixAxisRings; ++j)
        cc.ring[2 * j + c] = f.byte(38 + j) / 100.0;
    cc.ring_off[c] = f.byte(46);
    // The whole table is replaced: rows of an earlier update must not follow.
    cancel_clrm(c);
    // Comes after all the fields are stored, because the table is built from the complete settings
    // of this channel.
    set_uvlut(c, six_axis_settings(cc, c));
}

void Task_Fast_Sync(const char* line) {
    LongFrame f(line);
    if (!f.usable("Task_Fast_Sync", 7, kFastSyncBytes))
        return;
    int c = f.byte(7);
    g.PM_CHANNEL = c;
    const ClrmAmounts old_amounts = clrm_amounts(c);
    int j = kFastSyncFirstField;
    for (const FastSyncField& field : kFastSyncFields) {
        (g.*field.setting)[c] = field.is_signed ? f.signed_word(j) : f.word(j);
        j += 2;
    }
    if (g.PM_DUAL_INPUT != 0) {
        g.PM_VSHARP[1 - c] = g.PM_VSHARP[c];
        g.PM_HSHARP[1 - c] = g.PM_HSHARP[c];
    }
    // The deinterlacer sees the input as progressive when it is off or the picture is rotated.
    g.PI_SCAN_MODE[c] = g.PM_IPEN[c] != 0 && g.PM_FLIP_90DEGREE[c] <= 0 ? g.SCAN_MODE_Backup[c] : 0;
    set_sharpness(c);
    build_picture(c);
    if (g.PM_FLIP[c] != 0)
        set_output();
    // Changed memory-colour amounts reach the table like a host change of each.
    clrm_update_changed(c, old_amounts);
}

void Task_Fast_Sync_Input_Param(const char* line) {
    LongFrame f(line);
    if (!f.usable("Task_Fast_Sync_Input_Param", 7, kInputSyncBytes))
        return;
    int c = f.byte(7);
    g.PM_CHANNEL = c;
    g.PI_ACT_HST[c] = f.word(8);
    g.PI_ACT_VST[c] = f.word(10);
    g.PI_ACT_HW[c] = f.word(12);
    g.PI_ACT_VW[c] = f.word(14);
    g.PI_HTOTAL[c] = f.word(16);
    g.PI_VTOTAL[c] = f.word(18);
    // The frame carries no scan mode. Clearing the backup too means that a later Task_Fast_Sync,
    // which copies it into PI_SCAN_MODE, keeps the input progressive.
    g.SCAN_MODE_Backup[c] = 0;
    g.PI_SCAN_MODE[c] = 0;
    g.PI_SYNC_HV_POL[c] = f.word(20);
    if (g.PM_DUAL_INPUT != 0) {
        // Both channels take one source: the chip measures where its picture starts.
        g.PI_SYNC_HV_POL[0] = g.PI_SYNC_HV_POL[1] = g.PI_SYNC_HV_POL[c];
        ActiveStart start = measure_active_start(c);
        g.PI_ACT_VST[c] = start.line + 1;
        g.PI_ACT_HST[c] = start.pixel + 12;
        g.PI_SCAN_MODE[0] = g.PI_SCAN_MODE[1] = 0;
        g.SCAN_MODE_Backup[0] = g.SCAN_MODE_Backup[1] = 0;
    }
    // Runs last, so the picture is built with the measured start when dual input is on.
    build_picture(c);
}

} // namespace c812

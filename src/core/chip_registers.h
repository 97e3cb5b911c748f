// The register map of the video processor: every register word the program
// addresses by name, declared once. A word is 0xBBRRWW: bank, register, width
// in bytes; channel 1's copy of a per-channel bank lies eleven banks up
// (write_C812 adds them). Words only a fixed table of a block writes stay
// numbers in that table.
#pragma once

namespace c812 {

// Bank 0x00: global control, the OSD drawing engine and memory port, the PLLs
// and the mixer.
inline constexpr int kBankSelect = 0x000001;    // bank of the next access (colour tables)
inline constexpr int kMemoryControl = 0x000102; // byte per channel: port, frame memory; LUT load
inline constexpr int kUpdateControl = 0x000402; // group updates, master clock mode
inline constexpr int kChipReset = 0x000701;     // reset of the whole chip while 1
inline constexpr int kOsdMode = 0x001D01;       // OSD drawing mode
inline constexpr int kOsdControl = 0x001E01;    // OSD drawing and memory-port control
inline constexpr int kOsdControl2 = 0x001F01;   // OSD drawing enable
inline constexpr int kOsdFillColour = 0x002002; // colour of the next fill
inline constexpr int kMemoryPortReadAddress = 0x002204;  // DDR address a port read starts at
inline constexpr int kMemoryPortWriteAddress = 0x002604; // DDR address of a port write or fill
inline constexpr int kMemoryPortData = 0x002A01;         // one byte through the port
inline constexpr int kMemoryPortReadControl = 0x002B01;  // start a read, busy while preparing
inline constexpr int kOsdFillStatus = 0x002C01;          // busy while a fill runs
inline constexpr int kOsdPitchCode0 = 0x002E01;          // line pitch of OSD plane 0
inline constexpr int kOsdPitchCode1 = 0x003001;          // line pitch of OSD plane 1
inline constexpr int kOsdReadPitchCode = 0x003101;       // line pitch of port reads
inline constexpr int kOsdFillWidth = 0x003302;           // width of the next fill
inline constexpr int kOsdFillHeight = 0x003502;          // height of the next fill
inline constexpr int kDeintUpdate = 0x004101;            // deinterlacer settings take effect
inline constexpr int kInputPllRef = 0x004201;            // input PLL reference divider
inline constexpr int kInputPllFeedback = 0x004301;       // input PLL feedback divider
inline constexpr int kOutput1PllLoad = 0x004401;         // output 1 PLL load strobe
inline constexpr int kOutput1PllRef = 0x004501;          // output 1 PLL reference divider
inline constexpr int kOutput1PllFeedback = 0x004601;     // output 1 PLL feedback divider
inline constexpr int kOutput1PllDivider = 0x004701;      // output 1 PLL output divider
inline constexpr int kOutput2PllControl = 0x004B01;      // output 2 PLL control
inline constexpr int kOutput2PllRef = 0x004C01;          // output 2 PLL reference divider
inline constexpr int kOutput2PllFeedback = 0x004D01;     // output 2 PLL feedback divider
inline constexpr int kOutput2PllDivider = 0x004E01;      // output 2 PLL output divider
inline constexpr int kClockRouting = 0x004F01; // output clocks: coupling, split output, genlock
inline constexpr int kGenlockLineControl = 0x005001; // genlock line into the chip
inline constexpr int kColorKeyEnable = 0x006A01;     // colour key of the mixer on
inline constexpr int kColorKeyRange[3] = {0x006B01, 0x006C01, 0x006D01}; // key per component
// Alpha of the keyed picture: outside for channels 0 and 1, then inside.
inline constexpr int kColorKeyBlend[4] = {0x006E01, 0x006F01, 0x007001, 0x007101};
inline constexpr int kMixerControl = 0x007201;    // alpha blending (bit 0), colour key (bit 3)
inline constexpr int kAlphaOutside = 0x007402;    // alpha outside both windows
inline constexpr int kAlphaChannel0 = 0x007602;   // alpha of channel 0 (low byte)
inline constexpr int kAlphaChannel1 = 0x007802;   // alpha of channel 1 (high byte)
inline constexpr int kAlphaOverlap = 0x007A02;    // alpha where the windows overlap, per channel
inline constexpr int kScalerFilterSet = 0x007C01; // scaler filter coefficients
inline constexpr int kScalerFilterCommand = 0x007D01; // scaler filter load

// Bank 0x01: output raster and output control (channel 1: output 2).
inline constexpr int kOutputControl = 0x010802;   // output enables, sync sources
inline constexpr int kOutputHTotal = 0x010A02;    // line length - 2
inline constexpr int kOutputVTotal = 0x010C02;    // frame lines - 2; 0x3FFF under genlock
inline constexpr int kGenlockPulse = 0x010F01;    // genlock pulse handling
inline constexpr int kOutputHSync = 0x011001;     // horizontal sync width and polarity
inline constexpr int kOutputVSync = 0x011101;     // vertical sync width and polarity
inline constexpr int kGenlockDelay = 0x011202;    // genlock sync delay
inline constexpr int kOutputSyncMode = 0x011C01;  // sync generation, genlock handling
inline constexpr int kFrameDelay = 0x011E01;      // delay of the output behind the input
inline constexpr int kColorInvert = 0x012001;     // output colour inversion
inline constexpr int kOutputScanMode = 0x012201;  // interlaced or progressive output
inline constexpr int kMirror = 0x012301;          // horizontal and vertical flip
inline constexpr int kOutputStartUp = 0x015001;   // output start-up states
inline constexpr int kRotationMode = 0x016701;    // rotation engine mode
inline constexpr int kRotationLines = 0x016802;   // lines the rotation engine turns
inline constexpr int kRotationLength = 0x016A02;  // line length the rotation engine turns
inline constexpr int kRotationControl = 0x016C02; // rotation engine on
inline constexpr int kWideOutput = 0x017F01;      // output wider than 2048 pixels

// Bank 0x02: the OSD plane (channel 1: plane 1).
inline constexpr int kOsdPlaneDisplay = 0x020901;  // plane shown
inline constexpr int kOsdPaletteLoaded = 0x020A01; // palette in use
inline constexpr int kOsdLevel0 = 0x020B01;        // blend levels of the plane
inline constexpr int kOsdLevel1 = 0x020C01;
inline constexpr int kOsdLevel2 = 0x020D01;
inline constexpr int kOsdLevel3 = 0x020E01;
inline constexpr int kOsdWindowHStart = 0x020F02; // plane window on the output
inline constexpr int kOsdWindowWidth = 0x021102;
inline constexpr int kOsdWindowVStart = 0x021302;
inline constexpr int kOsdWindowHeight = 0x021502;
inline constexpr int kOsdPlaneAddress = 0x021704;   // DDR address of the plane
inline constexpr int kOsdPlanePitchCode = 0x021B01; // line pitch of the plane
inline constexpr int kOsdPaletteAddress = 0x021C01; // palette index port
inline constexpr int kOsdPaletteData = 0x021D01;    // palette data port

// Bank 0x03: active area of the output and the gamma tables.
inline constexpr int kOutputActiveHStart = 0x030802;
inline constexpr int kOutputActiveHEnd = 0x030A02;
inline constexpr int kOutputActiveVStart = 0x030C02;
inline constexpr int kOutputActiveVEnd = 0x030E02;
inline constexpr int kGamma1Control = 0x033B02; // gamma table 1: loading or loaded
inline constexpr int kGamma1Select1 = 0x033D01; // gamma table 1 curve selections
inline constexpr int kGamma1Select2 = 0x033E01;
inline constexpr int kGamma1Address = 0x033F01; // gamma table 1 index port
inline constexpr int kGamma1Data = 0x034001;    // gamma table 1 data port
inline constexpr int kGamma2Control = 0x034102; // gamma table 2, as table 1
inline constexpr int kGamma2Select1 = 0x034301;
inline constexpr int kGamma2Select2 = 0x034401;
inline constexpr int kGamma2Address = 0x034501;
inline constexpr int kGamma2Data = 0x034601;

// Bank 0x04: display window, up-scaler and sharpness.
inline constexpr int kDisplayHStart = 0x040802; // window on the output
inline constexpr int kDisplayWidth = 0x040A02;
inline constexpr int kDisplayVStart = 0x040C02;
inline constexpr int kDisplayHeight = 0x040E02;
inline constexpr int kSharpnessHMode = 0x041001;  // horizontal filter: off, soften, sharpen
inline constexpr int kSharpnessHLevel = 0x041101; // horizontal filter level
inline constexpr int kSharpnessHTaps[5] = {0x041401, 0x041501, 0x041601, 0x041701, 0x041801};
inline constexpr int kSharpnessVMode = 0x041901; // vertical filter, as horizontal
inline constexpr int kSharpnessVLevel = 0x041A01;
inline constexpr int kSharpnessVTaps[5] = {0x041D01, 0x041E01, 0x041F01, 0x042001, 0x042101};
inline constexpr int kHUpEnable = 0x043E01; // horizontal enlargement on
inline constexpr int kHUpRatio = 0x044102;  // horizontal enlargement ratio
inline constexpr int kVUpEnable = 0x044301; // vertical enlargement on
inline constexpr int kVUpRatio = 0x044602;  // vertical enlargement ratio

// Bank 0x05: colour processing.
inline constexpr int kContrastR = 0x051C02;
inline constexpr int kContrastG = 0x051E02;
inline constexpr int kContrastB = 0x052002;
inline constexpr int kBrightnessR = 0x052202;
inline constexpr int kBrightnessG = 0x052402;
inline constexpr int kBrightnessB = 0x052602;
inline constexpr int kBackground = 0x054003;        // background colour, RGB
inline constexpr int kNoSignalControl = 0x054301;   // background shown without a signal
inline constexpr int kHistogramScale = 0x054701;    // histogram counter scale
inline constexpr int kColorValueField = 0x054A01;   // value field of the six-axis table
inline constexpr int kColorTableControl = 0x054B01; // chroma and six-axis table ports
inline constexpr int kColorTableIndex = 0x054C01;
inline constexpr int kColorTableData = 0x054D01;
inline constexpr int kMatrixRR = 0x055802; // colour matrix
inline constexpr int kMatrixBB = 0x055A02;
inline constexpr int kMatrixGR = 0x055C02;
inline constexpr int kMatrixGB = 0x055E02;
inline constexpr int kMatrixRB = 0x056002;
inline constexpr int kMatrixBR = 0x056202;
inline constexpr int kLumaR = 0x056402; // luma weights of the matrix
inline constexpr int kLumaB = 0x056602;
inline constexpr int kLumaG = 0x056802;

// Bank 0x07: input stage, capture window and down-scaler.
inline constexpr int kInputFormat = 0x070801;        // input colour format, bits 0-1
inline constexpr int kInputSyncControl = 0x070901;   // sync polarity, field mode
inline constexpr int kInputSyncSelect = 0x070A02;    // sync source, measurement start
inline constexpr int kFieldControl = 0x071001;       // field detection of the input
inline constexpr int kRateMeasureControl = 0x071201; // field-rate measurement
inline constexpr int kCaptureHStart = 0x071802;      // capture window on the input
inline constexpr int kCaptureWidth = 0x071A02;
inline constexpr int kCaptureVStart = 0x071C02;
inline constexpr int kCaptureHeight = 0x071E02;
inline constexpr int kInputStageSelect = 0x072001; // port or further input into the stage
inline constexpr int kInputFormatPhase = 0x072101; // chroma phase of the input format
inline constexpr int kGainU = 0x072202;
inline constexpr int kGainY = 0x072402;
inline constexpr int kGainV = 0x072602;
inline constexpr int kHDownEnable = 0x074401; // horizontal reduction on
inline constexpr int kHDownRatio = 0x074702;  // horizontal reduction ratio
inline constexpr int kVDownEnable = 0x074901; // vertical reduction on
inline constexpr int kVDownRatio = 0x074C02;  // vertical reduction ratio

// Bank 0x08: active-area measurement.
inline constexpr int kActiveAreaStart = 0x086201; // start, busy bit
inline constexpr int kActiveAreaSetup = 0x086B01;

// Bank 0x09: deinterlacer.
inline constexpr int kDeintLinePeriod = 0x090802;
inline constexpr int kDeintWideMode = 0x090C01; // wide lines; the frame delay reads its field step
inline constexpr int kDeintWindowWidth = 0x090F02;
inline constexpr int kDeintWindowHeight = 0x091302;
inline constexpr int kMotionFilterEnable = 0x091501;
inline constexpr int kDeintLutIndex = 0x092401; // motion LUT ports
inline constexpr int kDeintLutData = 0x092504;
inline constexpr int kDeintLutStore = 0x092901;
inline constexpr int kDeintDelayMode = 0x092A01;
inline constexpr int kDeintBypass = 0x092B01;
inline constexpr int kPulldownControl = 0x092C01;
inline constexpr int kSegmentedFrame = 0x092D01; // 24sF and similar
inline constexpr int kPulldownThresholds = 0x093001;
inline constexpr int kCombEnable = 0x093B01;
inline constexpr int kInterpolationMode = 0x096401;
inline constexpr int kColorProcessing = 0x097401;

// Bank 0x0A: noise reduction.
inline constexpr int kTemporalNrControl = 0x0A0801;
inline constexpr int kMosquitoNrControl = 0x0A1501;
inline constexpr int kBlockNrControl = 0x0A4502;
inline constexpr int kSpatialNrEnable = 0x0A7B01;

// Bank 0x0B: frame memory of a channel; pitches in units of 512 bytes.
inline constexpr int kFrameReadAddress[4] = {0x0B0804, 0x0B0C04, 0x0B1004, 0x0B1404};
inline constexpr int kFrameWriteAddress[4] = {0x0B1804, 0x0B1C04, 0x0B2004, 0x0B2404};
inline constexpr int kFrameReadPitch = 0x0B2801;
inline constexpr int kFrameWritePitch = 0x0B2901;
inline constexpr int kFieldMemory[4] = {0x0B3604, 0x0B3A04, 0x0B3E04, 0x0B4204}; // deinterlacer
inline constexpr int kRotationInput[4] = {0x0B5C04, 0x0B6004, 0x0B6404, 0x0B6804};
inline constexpr int kRotationOutput[4] = {0x0B6C04, 0x0B7004, 0x0B7404, 0x0B7804};
inline constexpr int kRotationInputPitch = 0x0B7C01;
inline constexpr int kRotationOutputPitch = 0x0B7D01;

// Bank 0x0E: the second gamma block's own curve selections.
inline constexpr int kOwnBlockGamma1Select1 = 0x0E3D01;
inline constexpr int kOwnBlockGamma2Select1 = 0x0E4301;

// Bank 0x17: GPIO rows (register + pin group) and frame status, channel 0.
inline constexpr int kGpioDirectionRow = 0x171001;
inline constexpr int kGpioOutputRow = 0x171701;
inline constexpr int kGpioInputRow = 0x171E01;
inline constexpr int kGpioSpecialFunctionRow = 0x172501;
inline constexpr int kGpioPulldownRow = 0x172C01;
inline constexpr int kOutputFrameArm = 0x177404;    // arms the output-frame bit
inline constexpr int kInputChangeClear = 0x177804;  // clears input-change bits
inline constexpr int kInputChangeStatus = 0x177C04; // input change, output frame

// Bank 0x18: the further inputs, channel 0.
inline constexpr int kFurtherInputFormat = 0x180801;
inline constexpr int kFurtherInputStatus = 0x180A02;
inline constexpr int kFurtherInputSelect = 0x184A01; // which further input the path takes

// Bank 0x1A: measurements of the inputs, channel 0 addressing, one word per channel.
inline constexpr int kMeasuredLinePeriod[2] = {0x1A0802, 0x1A0E02};
inline constexpr int kMeasuredLines[2] = {0x1A0A02, 0x1A1002};
inline constexpr int kSyncLevelA[2] = {0x1A1402, 0x1A1802}; // sync activity, polarity test
inline constexpr int kSyncLevelB[2] = {0x1A1602, 0x1A1A02};
inline constexpr int kActiveMeasureState[2] = {0x1A2101, 0x1A2D01}; // 2 when done
inline constexpr int kMeasuredHStart[2] = {0x1A2402, 0x1A3002};
inline constexpr int kMeasuredVStart[2] = {0x1A2602, 0x1A3202};
inline constexpr int kMeasuredHEnd[2] = {0x1A2802, 0x1A3402};
inline constexpr int kMeasuredVEnd[2] = {0x1A2A02, 0x1A3602};

// Bank 0x1B: histogram counters, channel 0 addressing; bin k is register + k.
inline constexpr int kHistogramBins[2] = {0x1B0801, 0x1B1001};

} // namespace c812

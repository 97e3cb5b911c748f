/// @file
/// @brief One board: opening it, settings, actions, status, formats,
/// registers, I2C devices, uploads, snapshots and the board's lines.
#pragma once

#include "c812/error.h"
#include "c812/export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace c812::host {

/// A serial line to a real board: raw 8N1 without flow control, held for
/// this process alone while the Board lives.
struct SerialOptions {
    std::string device; ///< e.g. "/dev/ttyUSB0"
    int baud = 115200;  ///< one of supported_baud_rates()
    /// How long to wait for each answer, counted from its request.
    std::chrono::milliseconds timeout{5000};
};

/// The simulated board: the C812A program started with --sim on a
/// pseudo-terminal, ended when the Board is destroyed.
struct SimulationOptions {
    /// The C812A executable; empty: the one beside the running program,
    /// else the first on PATH.
    std::filesystem::path board_program;
    std::filesystem::path board_file; ///< empty: the default simulated board
    /// The board's working directory, kept; empty: a temporary one, removed
    /// with the Board.
    std::filesystem::path work_dir;
    std::filesystem::path trace_file; ///< the device trace; empty: none
    std::chrono::milliseconds timeout{5000};
};

/// The channel (0 or 1) and output (1 or 2) a call acts on. A setting of
/// the board as a whole ignores both.
struct Target {
    int channel = 0;
    int output = 1;
};

/// What a setting acts on.
enum class SettingScope { board, channel, output };

/// How a setting's value is written.
enum class ValueType {
    integer, ///< a whole number in the setting's unit
    boolean, ///< off or on
    choice,  ///< one of the setting's named choices
    decimal, ///< a number with two decimals
    format,  ///< a row of the board's mode table
};

/// A setting's value as the board holds it.
struct SettingValue {
    ValueType type = ValueType::integer;
    /// integer: the number; boolean: 0 or 1; choice: the index into
    /// SettingInfo::choices; decimal: hundredths; format: the row.
    int code = 0;
    /// As c812ctl prints it without the unit: "-10", "on", a choice's name,
    /// "1.25"; a format's row name ("1920x1080p60"), empty when the board's
    /// table has no such row.
    std::string text;

    /// The number in its unit: the integer, 0 or 1, the choice's index, the
    /// decimal, the row.
    double number() const { return type == ValueType::decimal ? code / 100.0 : code; }
};

/// A setting the board knows, by the name c812ctl uses.
struct SettingInfo {
    std::string name;
    std::string help;
    SettingScope scope = SettingScope::channel;
    ValueType type = ValueType::integer;
    int min = 0; ///< in SettingValue::code's terms
    int max = 0;
    std::string unit;
    std::vector<std::string> choices; ///< a choice setting's names, by index
    std::string range;                ///< "min..max", "off|on" or the choices
    bool readable = false;
    bool settable = false;
};

/// A command that makes the board do something once.
struct ActionInfo {
    std::string name;
    std::string help;
    SettingScope scope = SettingScope::board;
    bool takes_argument = false;
    int min = 0; ///< the argument's range, when it takes one
    int max = 0;
};

/// The board's inputs and outputs as it reports them. An empty optional is
/// a value the board did not report.
struct Status {
    struct Channel {
        int channel = 0;
        std::optional<std::string> input; ///< the input's name
        /// The mode table row the board identified; empty: no signal.
        std::optional<int> signal_id;
        std::string format; ///< that row's name
        std::optional<double> field_rate_hz;
    };
    struct Output {
        int output = 1;
        /// The format row, only when the timing in force is that row's.
        std::optional<int> format_row;
        std::string format;
        int htotal = 0, vtotal = 0, hactive = 0, vactive = 0;
        std::optional<double> rate_hz;
        bool interlaced = false;
    };
    std::string firmware; ///< major.minor
    std::optional<std::string> layout;
    std::optional<int> genlock_type; ///< 1: the board has the multi-sync circuit
    std::vector<Channel> channels;   ///< 0 and 1
    std::vector<Output> outputs;     ///< 1 and 2
};

/// One row of the board's mode table, each field in its unit (rates in Hz,
/// the pixel clock in MHz), in the order of the mode table file's columns.
struct Format {
    int row = 0;
    std::string name; ///< "1920x1080p60"
    std::vector<std::pair<std::string, double>> fields;
    /// A field by name ("htotal", "rate", "pclk", ...); 0 for an unknown one.
    double field(std::string_view field_name) const {
        for (const auto& [key, value] : fields) {
            if (key == field_name)
                return value;
        }
        return 0;
    }
};

/// How far an upload has come, after each block the board acknowledged.
struct TransferProgress {
    std::size_t bytes_sent = 0;
    std::size_t bytes_total = 0;
    double seconds = 0; ///< since the upload began
};

/// An upload that ended without an error.
struct UploadReport {
    std::uint32_t bytes = 0;    ///< the file's size
    std::uint16_t checksum = 0; ///< its byte sum modulo 65536
    /// Stopped on request: the board has given the upload up, the file it
    /// had stays in place. Otherwise the board installed the file.
    bool cancelled = false;
};

/// One board on one line.
///
/// Thread safety: a Board serialises its calls; any thread may call it,
/// and a call waits while another one runs. The line observer runs inside
/// the call that read the line and must not call the Board (that call
/// throws an Error of category usage). Use one Board per line: a second
/// one cannot open a serial port the first holds.
///
/// Every failure throws c812::host::Error.
class C812_HOST_API Board {
  public:
    /// Opens a real board's serial port.
    static Board open(const SerialOptions& options);
    /// Starts the simulated board and waits until it is ready.
    static Board simulate(const SimulationOptions& options = {});

    Board(Board&&) noexcept;
    Board& operator=(Board&&) noexcept;
    ~Board();

    /// True for the simulated board.
    bool simulated() const;
    /// The simulated board's working directory; empty for a real board.
    std::filesystem::path work_dir() const;

    /// The firmware version the board reports, as major.minor ("1.95").
    std::string firmware_version();

    /// The value of a readable setting.
    SettingValue get(std::string_view name, const Target& target = {});
    /// Several at once, in order; the queries are batched.
    std::vector<SettingValue> get(const std::vector<std::string>& names, const Target& target = {});

    /// Sets a value given as c812ctl takes it: "-10", "on", "1.25", a
    /// choice's name, a format's name or row. The board's value is read
    /// back: one it kept at another value throws (refused).
    void set(std::string_view name, std::string_view value, const Target& target = {});
    void set(std::string_view name, const char* value, const Target& target = {}) {
        set(name, std::string_view(value), target);
    }
    void set(std::string_view name, const std::string& value, const Target& target = {}) {
        set(name, std::string_view(value), target);
    }
    /// A number in the setting's unit (an integer, 0 or 1, a row).
    void set(std::string_view name, int value, const Target& target = {});
    /// A decimal, rounded to the hundredths the board takes.
    void set(std::string_view name, double value, const Target& target = {});
    void set(std::string_view name, bool value, const Target& target = {});
    /// Several at once, in the order given (a pair setting's halves go
    /// together), each as text. The board stores a back porch from the sync
    /// width in force: give "timing-hsync" before "timing-hbackporch".
    void set(const std::vector<std::pair<std::string, std::string>>& values,
             const Target& target = {});

    /// Runs an action; returns the lines the board printed. An action the
    /// board leaves unacknowledged throws (refused) with those lines.
    std::vector<std::string> run(std::string_view action, const Target& target = {});
    std::vector<std::string> run(std::string_view action, int argument, const Target& target = {});

    /// Firmware, layout, both inputs and both outputs.
    Status status();
    /// The rows of the board's mode table (read once, then kept).
    std::vector<Format> formats();

    /// width bytes (1, 2 or 4) of a chip bank from reg on, least
    /// significant first, without channel offset.
    long read_register(int bank, int reg, int width = 1);
    void write_register(int bank, int reg, long value, int width = 1);
    /// The first 128 registers of a bank.
    std::vector<int> dump_bank(int bank);

    /// The I2C devices behind the board, by the names c812ctl uses.
    static std::vector<std::string> i2c_devices();
    int i2c_read(std::string_view device, int reg);
    void i2c_write(std::string_view device, int reg, int value);
    /// Every register; -1 for one the board did not report.
    std::vector<int> i2c_dump(std::string_view device);

    using ProgressCallback = std::function<void(const TransferProgress&)>;
    /// The upload kinds: "program", "table", "gpio".
    static std::vector<std::string> upload_kinds();
    /// Installs a file on the board. progress is called after every block;
    /// a stop requested on stop (from any thread, or from progress) ends
    /// the upload between blocks. A file the board refuses throws
    /// (refused) with the board's lines.
    UploadReport upload(std::string_view kind, const std::filesystem::path& file,
                        const ProgressCallback& progress = {}, std::stop_token stop = {});

    /// Simulated board only: pictures of the outputs as path (output 2's
    /// with "-2" before ".png" while it runs); returns the files written.
    std::vector<std::filesystem::path> snapshot(const std::filesystem::path& path);

    using LineObserver = std::function<void(const std::string&)>;
    /// Sees every line the board sends as the library reads it, replies
    /// included; an empty function stops it.
    void observe_lines(LineObserver observer);
    /// Reads what the board sends by itself for the given time, handing it
    /// to the observer; returns those lines.
    std::vector<std::string> listen(std::chrono::milliseconds duration);

    /// Every setting and action the library knows.
    static std::vector<SettingInfo> settings();
    static std::vector<ActionInfo> actions();
    /// The baud rates SerialOptions takes.
    static std::vector<int> supported_baud_rates();

  private:
    struct Impl;
    explicit Board(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace c812::host

// The public Board: a facade over the link, board control, register access
// and upload of this folder. Every call holds the board's lock and turns the
// internal exceptions into one Error with c812ctl's exit categories.
#include "c812/board.h"

#include "board_control.h"
#include "board_link.h"
#include "board_report.h"
#include "command_table.h"
#include "exit_status.h"
#include "register_access.h"
#include "setting_values.h"
#include "transport.h"
#include "upload.h"
#include "upload_file.h"
#include "verified_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace c812::host {

static_assert(static_cast<int>(ErrorCategory::usage) == kUsage);
static_assert(static_cast<int>(ErrorCategory::refused) == kRefused);
static_assert(static_cast<int>(ErrorCategory::no_reply) == kNoReply);
static_assert(static_cast<int>(ErrorCategory::line) == kNoDevice);

namespace {

// One call at a time. Calls under way on the thread that holds the mutex:
// more than one means the line observer called back.
struct Turn {
    std::recursive_mutex mutex;
    int depth = 0;
    // What the line observer threw, to leave the call with unchanged.
    std::exception_ptr observer_failure;
};

// Carries the observer's exception past the internal classes' handlers.
struct ObserverThrew {};

} // namespace

struct Board::Impl {
    Turn turn;
    std::unique_ptr<Transport> transport;
    SimulatedBoard* simulated = nullptr;
    std::unique_ptr<BoardLink> link;
    std::unique_ptr<BoardControl> control;
    LineObserver observer;
};

namespace {

[[noreturn]] void refuse(const std::string& message) {
    throw Error(ErrorCategory::refused, message);
}

// Runs f, with the internal failures as Errors.
template <typename F> auto translated(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Error&) {
        throw;
    } catch (const ObserverThrew&) {
        throw;
    } catch (const BoardProgramEnded& e) {
        // Its own usage errors (a bad board file) are the caller's.
        throw Error(e.exit_status() == kUsage ? ErrorCategory::usage : ErrorCategory::line,
                    std::string("the simulated board did not start or has ended: ") + e.what());
    } catch (const DeviceError& e) {
        throw Error(ErrorCategory::line, e.what());
    } catch (const NoReply& e) {
        throw Error(ErrorCategory::no_reply, e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // The board's refusals and the file and value errors of the library.
        throw Error(ErrorCategory::refused, e.what());
    }
}

// Runs f while holding the board: one call at a time, never from inside the
// line observer.
template <typename F> auto locked(Turn& turn, F&& f) -> decltype(f()) {
    std::lock_guard lock(turn.mutex);
    if (turn.depth > 0)
        throw Error(ErrorCategory::usage, "the board was called from its own line observer");
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(turn.depth);
    try {
        return translated(std::forward<F>(f));
    } catch (const ObserverThrew&) {
        std::rethrow_exception(std::exchange(turn.observer_failure, nullptr));
    }
}

const Setting& setting_named(std::string_view name) {
    if (const Setting* s = find_setting(name))
        return *s;
    refuse("unknown setting '" + std::string(name) + "'");
}

ValueType value_type(Type t) {
    switch (t) {
    case Type::Bool:
        return ValueType::boolean;
    case Type::Menu:
        return ValueType::choice;
    case Type::Format:
        return ValueType::format;
    case Type::Hundredths:
        return ValueType::decimal;
    case Type::Int:
        break;
    }
    return ValueType::integer;
}

SettingScope setting_scope(Scope s) {
    return s == Scope::System   ? SettingScope::board
           : s == Scope::Output ? SettingScope::output
                                : SettingScope::channel;
}

Selection selection(const Target& t) {
    if (t.channel < 0 || t.channel > 1)
        refuse("channel " + std::to_string(t.channel) + " is not 0 or 1");
    if (t.output < 1 || t.output > 2)
        refuse("output " + std::to_string(t.output) + " is not 1 or 2");
    return {t.channel, t.output};
}

SettingValue value_of(BoardControl& board, const Setting& s, int value) {
    return {value_type(s.type), value,
            s.type == Type::Format ? board.format_name(value) : format_value(s, value)};
}

long checked(long value, long lo, long hi, const std::string& what) {
    if (value < lo || value > hi)
        refuse(what + " " + std::to_string(value) + " is out of range (" + std::to_string(lo) +
               ".." + std::to_string(hi) + ")");
    return value;
}

void check_register(int bank, int reg, int width, int banks) {
    checked(bank, 0, banks - 1, "bank");
    checked(reg, 0, 255, "register");
    if (width != 1 && width != 2 && width != 4)
        refuse("width " + std::to_string(width) + " is no register width (1, 2 or 4 bytes)");
    if (reg + width > 256)
        refuse("register " + std::to_string(reg) + " and width " + std::to_string(width) +
               " run past the bank");
}

const I2cDevice& i2c_device_named(std::string_view name) {
    if (const I2cDevice* d = find_i2c_device(name))
        return *d;
    refuse("unknown I2C device '" + std::string(name) + "'");
}

// The board's line buffer: a longer console line would be split.
constexpr std::size_t kConsoleLine = 207;

} // namespace

Board::Board(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Board::Board(Board&&) noexcept = default;
Board& Board::operator=(Board&&) noexcept = default;
Board::~Board() = default;

Board Board::open(const SerialOptions& options) {
    auto impl = std::make_unique<Impl>();
    auto rates = host::supported_baud_rates();
    if (std::find(rates.begin(), rates.end(), options.baud) == rates.end())
        throw Error(ErrorCategory::usage, "unsupported baud rate " + std::to_string(options.baud));
    if (options.device.empty())
        throw Error(ErrorCategory::usage, "no serial device given");
    translated([&] {
        impl->transport = std::make_unique<SerialPort>(options.device, options.baud);
        impl->link = std::make_unique<BoardLink>(*impl->transport, options.timeout);
    });
    impl->control = std::make_unique<BoardControl>(*impl->link);
    return Board(std::move(impl));
}

Board Board::simulate(const SimulationOptions& options) {
    auto impl = std::make_unique<Impl>();
    translated([&] {
        SimulatedBoardOptions s{options.board_program.empty() ? find_board_program()
                                                              : options.board_program,
                                options.board_file, options.work_dir, options.trace_file};
        auto board = std::make_unique<SimulatedBoard>(s);
        impl->simulated = board.get();
        impl->transport = std::move(board);
        impl->link = std::make_unique<BoardLink>(*impl->transport, options.timeout);
        impl->link->wait_for_start();
    });
    impl->control = std::make_unique<BoardControl>(*impl->link);
    return Board(std::move(impl));
}

bool Board::simulated() const {
    return impl_->simulated != nullptr;
}

std::filesystem::path Board::work_dir() const {
    return impl_->simulated != nullptr ? impl_->simulated->work_dir() : std::filesystem::path();
}

std::string Board::firmware_version() {
    return locked(impl_->turn, [&] { return impl_->control->version(); });
}

SettingValue Board::get(std::string_view name, const Target& target) {
    return get(std::vector<std::string>{std::string(name)}, target).front();
}

std::vector<SettingValue> Board::get(const std::vector<std::string>& names, const Target& target) {
    std::vector<const Setting*> wanted;
    for (const std::string& n : names) {
        const Setting& s = setting_named(n);
        if (!s.readable())
            refuse(n + ": the board cannot report this setting");
        wanted.push_back(&s);
    }
    const Selection sel = selection(target);
    return locked(impl_->turn, [&] {
        BoardControl& board = *impl_->control;
        std::vector<std::optional<int>> values = board.get(wanted, sel);
        std::vector<SettingValue> result;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!values[i])
                throw NoReply(std::string(wanted[i]->name) +
                              ": the board's reply does not fit the query");
            result.push_back(value_of(board, *wanted[i], *values[i]));
        }
        return result;
    });
}

void Board::set(std::string_view name, std::string_view value, const Target& target) {
    set({{std::string(name), std::string(value)}}, target);
}

void Board::set(std::string_view name, int value, const Target& target) {
    const Setting& s = setting_named(name);
    // A choice by its index, as get reports it.
    if (s.type == Type::Menu && value >= 0 && static_cast<std::size_t>(value) < s.menu.size())
        set(name, std::string_view(s.menu[static_cast<std::size_t>(value)].name), target);
    else
        set(name, std::string_view(std::to_string(value)), target);
}

void Board::set(std::string_view name, double value, const Target& target) {
    if (!std::isfinite(value))
        refuse(std::string(name) + ": the value is not a finite number");
    char text[64];
    if (value == std::trunc(value) && std::fabs(value) < 1e9)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    set(name, std::string_view(text), target);
}

void Board::set(std::string_view name, bool value, const Target& target) {
    set(name, std::string_view(value ? "on" : "off"), target);
}

void Board::set(const std::vector<std::pair<std::string, std::string>>& values,
                const Target& target) {
    struct Item {
        const Setting* setting;
        std::string text;
        int value;
    };
    std::vector<Item> items;
    for (const auto& [name, text] : values) {
        const Setting& s = setting_named(name);
        if (!s.settable())
            refuse(name + " can only be read");
        int value = 0;
        if (s.type != Type::Format) {
            std::string error;
            std::optional<int> v = parse_value(s, text, error);
            if (!v)
                refuse(error);
            value = *v;
        }
        items.push_back({&s, text, value});
    }
    const Selection sel = selection(target);
    locked(impl_->turn, [&] {
        BoardControl& board = *impl_->control;
        std::vector<std::pair<const Setting*, int>> frames;
        for (Item& i : items) {
            if (i.setting->type == Type::Format) {
                std::optional<int> row = board.find_format(i.text);
                if (!row)
                    refuse(std::string(i.setting->name) + ": no format '" + i.text +
                           "' in the board's mode table");
                i.value = *row;
            }
            frames.emplace_back(i.setting, i.value);
        }
        // The board may keep another value: SettingKept, refused.
        set_verified(board, frames, sel);
    });
}

std::vector<std::string> Board::run(std::string_view action, const Target& target) {
    const Action* a = find_action(action);
    if (a != nullptr && a->argument)
        refuse(std::string(action) + " takes one argument (" + std::to_string(a->min) + ".." +
               std::to_string(a->max) + ")");
    return run(action, 0, target);
}

std::vector<std::string> Board::run(std::string_view action, int argument, const Target& target) {
    const Action* a = find_action(action);
    if (a == nullptr)
        refuse("unknown action '" + std::string(action) + "'");
    if (a->argument)
        checked(argument, a->min, a->max, std::string(action) + ": argument");
    const Selection sel = selection(target);
    return locked(impl_->turn, [&] {
        Received r = impl_->control->run(*a, argument, sel);
        if (!BoardControl::acknowledged(*a, r))
            throw Error(ErrorCategory::refused,
                        std::string(a->name) + ": the board did not acknowledge it", r.lines);
        return r.lines;
    });
}

Status Board::status() {
    const BoardStatus st = locked(impl_->turn, [&] { return impl_->control->status(); });
    const Setting& input = *find_setting("input");
    const Setting& layout = *find_setting("layout");
    Status s;
    s.firmware = st.firmware;
    if (st.layout)
        s.layout = format_value(layout, *st.layout);
    s.genlock_type = st.genlock_type;
    for (const ChannelStatus& c : st.channels) {
        Status::Channel out{c.channel, std::nullopt, c.signal_id, c.format, std::nullopt};
        if (c.input)
            out.input = format_value(input, *c.input);
        if (c.field_rate)
            out.field_rate_hz = hertz(*c.field_rate);
        s.channels.push_back(out);
    }
    for (const OutputStatus& o : st.outputs) {
        Status::Output out{o.output,  o.format_row, o.format,     o.htotal,    o.vtotal,
                           o.hactive, o.vactive,    std::nullopt, o.interlaced};
        if (o.rate)
            out.rate_hz = hertz(*o.rate);
        s.outputs.push_back(out);
    }
    return s;
}

std::vector<Format> Board::formats() {
    return locked(impl_->turn, [&] {
        auto fields = mode_fields();
        std::vector<Format> rows;
        for (const ModeRow& r : impl_->control->mode_table()) {
            Format f{r.row, r.name(), {}};
            for (std::size_t k = 0; k < fields.size() && k < r.fields.size(); ++k)
                f.fields.emplace_back(fields[k].name,
                                      field_json(fields[k], r.fields[k]).get<double>());
            rows.push_back(std::move(f));
        }
        return rows;
    });
}

long Board::read_register(int bank, int reg, int width) {
    check_register(bank, reg, width, 256);
    return locked(impl_->turn, [&] { return RegisterAccess(*impl_->link).read(bank, reg, width); });
}

void Board::write_register(int bank, int reg, long value, int width) {
    check_register(bank, reg, width, kConsoleBanks);
    checked(value, 0, width == 1 ? 0xFF : 0xFFFF, "value");
    locked(impl_->turn,
           [&] { RegisterAccess(*impl_->link).write(bank, reg, static_cast<int>(value), width); });
}

std::vector<int> Board::dump_bank(int bank) {
    checked(bank, 0, kConsoleBanks - 1, "bank");
    return locked(impl_->turn, [&] { return RegisterAccess(*impl_->link).dump(bank); });
}

std::vector<std::string> Board::i2c_devices() {
    std::vector<std::string> names;
    for (const I2cDevice& d : host::i2c_devices())
        names.emplace_back(d.name);
    return names;
}

int Board::i2c_read(std::string_view device, int reg) {
    const I2cDevice& d = i2c_device_named(device);
    return locked(impl_->turn, [&] { return RegisterAccess(*impl_->link).i2c_read(d, reg); });
}

void Board::i2c_write(std::string_view device, int reg, int value) {
    const I2cDevice& d = i2c_device_named(device);
    checked(value, 0, 255, "value");
    locked(impl_->turn, [&] { RegisterAccess(*impl_->link).i2c_write(d, reg, value); });
}

std::vector<int> Board::i2c_dump(std::string_view device) {
    const I2cDevice& d = i2c_device_named(device);
    return locked(impl_->turn, [&] { return RegisterAccess(*impl_->link).i2c_dump(d); });
}

std::vector<std::string> Board::upload_kinds() {
    std::vector<std::string> names;
    for (const UploadKind& k : host::upload_kinds())
        names.emplace_back(k.name);
    return names;
}

UploadReport Board::upload(std::string_view kind, const std::filesystem::path& file,
                           const ProgressCallback& progress, std::stop_token stop) {
    const UploadKind* k = find_upload_kind(kind);
    if (k == nullptr)
        refuse("unknown upload '" + std::string(kind) + "' (program, table or gpio)");
    const UploadStream stream =
        translated([&] { return build_upload_stream(read_upload_file(file)); });
    return locked(impl_->turn, [&] {
        UploadResult r = host::upload(
            *impl_->link, *k, stream,
            [&](const UploadProgress& p) {
                if (progress)
                    progress({p.bytes_sent, p.bytes_total, p.seconds});
            },
            [&] { return stop.stop_requested(); });
        if (!r.installed && !r.abandoned)
            throw Error(ErrorCategory::refused, "the board refused " + file.string(),
                        r.board_lines);
        return UploadReport{stream.file_size, stream.checksum, r.abandoned};
    });
}

std::vector<std::filesystem::path> Board::snapshot(const std::filesystem::path& path) {
    if (impl_->simulated == nullptr)
        refuse("snapshot: only the simulated board takes pictures");
    // The board writes the file from its own working directory.
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    if (("snapshot " + absolute).size() > kConsoleLine)
        refuse("snapshot: the path " + absolute + " is longer than the board's line takes");
    if (absolute.find_first_of("\r\n") != std::string::npos)
        refuse("snapshot: the path holds a line end");
    return locked(impl_->turn, [&] {
        SnapshotResult r = impl_->control->snapshot(absolute);
        if (r.written.empty()) {
            const std::string reason = r.reason();
            refuse("the board wrote no picture: " +
                   (reason.empty() ? std::string("it gave no answer") : reason));
        }
        return std::vector<std::filesystem::path>(r.written.begin(), r.written.end());
    });
}

void Board::observe_lines(LineObserver observer) {
    locked(impl_->turn, [&] {
        impl_->observer = std::move(observer);
        if (!impl_->observer) {
            impl_->link->observe_lines({});
            return;
        }
        impl_->link->observe_lines([impl = impl_.get()](const std::string& line) {
            try {
                impl->observer(line);
            } catch (...) {
                impl->turn.observer_failure = std::current_exception();
                throw ObserverThrew{};
            }
        });
    });
}

std::vector<std::string> Board::listen(std::chrono::milliseconds duration) {
    return locked(impl_->turn, [&] {
        const auto until = BoardLink::Clock::now() + duration;
        std::vector<std::string> lines;
        while (std::optional<std::string> line = impl_->link->next_line(until))
            lines.push_back(std::move(*line));
        return lines;
    });
}

std::vector<SettingInfo> Board::settings() {
    std::vector<SettingInfo> all;
    for (const Setting& s : host::settings()) {
        SettingInfo i{std::string(s.name),
                      std::string(s.help),
                      setting_scope(s.scope),
                      value_type(s.type),
                      s.min,
                      s.max,
                      std::string(s.unit),
                      {},
                      describe_range(s),
                      s.readable(),
                      s.settable()};
        for (const MenuItem& m : s.menu)
            i.choices.emplace_back(m.name);
        all.push_back(std::move(i));
    }
    return all;
}

std::vector<ActionInfo> Board::actions() {
    std::vector<ActionInfo> all;
    for (const Action& a : host::actions())
        all.push_back({std::string(a.name), std::string(a.help), setting_scope(a.scope),
                       a.argument.has_value(), a.min, a.max});
    return all;
}

std::vector<int> Board::supported_baud_rates() {
    auto rates = host::supported_baud_rates();
    return {rates.begin(), rates.end()};
}

} // namespace c812::host

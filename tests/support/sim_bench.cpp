/*
 * Builds a scratch directory, makes it the working directory and points the global program state
 * at simulated parts the bench owns. The constructor does the file work once; reset() can be
 * called again to rebuild board, shell and trace. With tracing on, device and shell calls go
 * through wrappers that log to one string stream, and take_trace() empties that stream, so a line
 * is handed out once.
 */
#include "support/sim_bench.h"

#include "app/startup.h"
#include "core/chip_access.h"
#include "core/param_store.h"
#include "core/system_param.h"
#include "input/mode_table.h"
#include "support/scratch_dir.h"

#include <fstream>

namespace c812::test {
namespace {

constexpr const char* kModeTableFile = "ORVANTA_SigModeTBL.csv";

} // namespace

// home_dir is built from work_dir, so work_dir must stay declared before it. The working directory
// and g belong to the whole process, so two benches alive at once would overwrite each other's
// setup.
SimBench::SimBench(Trace trace)
    : work_dir(make_scratch_dir("c812-test")), home_dir(work_dir / "home"), tracing_(trace) {
    std::filesystem::create_directory(home_dir);
    std::filesystem::copy_file(C812_MODE_TABLE, work_dir / kModeTableFile);
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(work_dir);
    reset();
}

// Clears g while the objects its os pointers lead to still exist. The error code keeps a failed
// removal from throwing out of the destructor.
SimBench::~SimBench() {
    g = Globals{};
    std::filesystem::current_path(previous_dir_);
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
}

void SimBench::reset(const sim::BoardConfig& config) {
    // Cleared before the old board and shell are replaced, so g does not point at destroyed
    // objects.
    g = Globals{};
    clock = sim::ManualClock{};
    console = StringConsole{};
    board = std::make_unique<sim::Board>(config, clock);
    shell = std::make_unique<sim::SimShell>(home_dir.string(), work_dir.string());
    board->set_shell(*shell, home_dir);
    trace_text_.str({});
    g.os.console = &console;
    g.os.clock = &clock;
    g.os.home = home_dir.string();
    if (tracing_ == Trace::off) {
        // A null trace_ is also how use_devices() knows that tracing is off.
        traced_devices_.reset();
        traced_shell_.reset();
        trace_.reset();
        g.os.devices = board.get();
        g.os.shell = shell.get();
        return;
    }
    board->record_requests();
    trace_ = std::make_unique<TraceLog>(trace_text_);
    traced_devices_ = std::make_unique<TracingDevices>(*board, *trace_);
    traced_shell_ = std::make_unique<TracingShell>(*shell, *trace_);
    g.os.devices = traced_devices_.get();
    g.os.shell = traced_shell_.get();
}

void SimBench::restore_files() {
    for (const auto& entry : std::filesystem::directory_iterator(home_dir))
        std::filesystem::remove_all(entry.path());
    // copy_file fails on an existing target unless told to overwrite.
    std::filesystem::copy_file(C812_MODE_TABLE, work_dir / kModeTableFile,
                               std::filesystem::copy_options::overwrite_existing);
}

void SimBench::start_up() {
    System_Init();
}

std::vector<std::string> SimBench::take_trace() {
    std::vector<std::string> lines;
    std::istringstream in(trace_text_.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    trace_text_.str({});
    return lines;
}

std::vector<std::string> SimBench::take_writes() {
    std::vector<std::string> writes;
    // Uses up the whole trace: lines that are not writes are dropped, not kept for a later
    // take_trace().
    for (const std::string& line : take_trace()) {
        if (line.rfind("W ", 0) == 0)
            writes.push_back(line);
    }
    return writes;
}

void SimBench::write_mode_table(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load_mode_table() has it read.
    std::ofstream(work_dir / kModeTableFile) << text;
}

void SimBench::load_mode_table(const std::vector<ModeRow>& rows) {
    write_mode_table(mode_table(rows));
    Load_Imode_TBL();
}

void SimBench::use_devices(Devices& devices) {
    if (!trace_) {
        g.os.devices = &devices;
        return;
    }
    traced_devices_ = std::make_unique<TracingDevices>(devices, *trace_);
    g.os.devices = traced_devices_.get();
}

void SimBench::open_chip() {
    C81x_VIOC_Init();
    Set_C81x_Bank_Backup(0);
}

void SimBench::write_defaults() {
    Set_C812A_System_Param();
    Set_C812A_P2_Param();
    MY_SET();
}

void SimBench::forget_output() {
    console.out.clear();
    console.err.clear();
    take_trace();
}

} // namespace c812::test

/*
 * Sets up a scratch working directory and connects the program's global state to a simulated board
 * and shell, with tracing in place from the first reset(). Constructor and destructor frame a
 * test's life, while reset() can run again in between for a new board. Device and shell calls are
 * logged to trace_text_, which take_trace() reads and empties.
 */
#include "support/sim_fixture.h"

#include "app/startup.h"
#include "core/chip_access.h"
#include "core/param_store.h"
#include "core/system_param.h"
#include "input/mode_table.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace c812::test {
namespace {

std::filesystem::path make_scratch_dir() {
    // Holds the template in a writable string, since mkdtemp changes it in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "c812-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

// Notes the old working directory before switching, for the destructor to go back to. reset()
// comes last because it hands the finished paths to the shell and the board.
SimFixture::SimFixture() : work_dir(make_scratch_dir()), home_dir(work_dir / "home") {
    std::filesystem::create_directory(home_dir);
    std::filesystem::copy_file(C812_MODE_TABLE, work_dir / "ORVANTA_SigModeTBL.csv");
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(work_dir);
    reset();
}

SimFixture::~SimFixture() {
    g = Globals{};
    // Leaves the scratch directory before deleting it, so the process is not left in a directory
    // that no longer exists.
    std::filesystem::current_path(previous_dir_);
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
}

void SimFixture::reset(const sim::BoardConfig& config) {
    g = Globals{};
    // Assigning keeps the clock at the same address; it is renewed before the board that is built
    // on it.
    clock = sim::ManualClock{};
    console = StringConsole{};
    board = std::make_unique<sim::Board>(config, clock);
    board->record_requests();
    shell = std::make_unique<sim::SimShell>(home_dir.string(), work_dir.string());
    board->set_shell(*shell, home_dir);
    trace_text_.str({});
    // The log must exist before the two wrappers, which are constructed on it.
    trace_ = std::make_unique<TraceLog>(trace_text_);
    traced_devices_ = std::make_unique<TracingDevices>(*board, *trace_);
    traced_shell_ = std::make_unique<TracingShell>(*shell, *trace_);
    g.os.devices = traced_devices_.get();
    g.os.console = &console;
    g.os.clock = &clock;
    g.os.shell = traced_shell_.get();
    g.os.home = home_dir.string();
}

void SimFixture::start_up() {
    System_Init();
}

std::vector<std::string> SimFixture::take_trace() {
    std::vector<std::string> lines;
    std::istringstream in(trace_text_.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    trace_text_.str({});
    return lines;
}

void SimFixture::write_mode_table(const std::string& text) {
    std::ofstream(work_dir / "ORVANTA_SigModeTBL.csv") << text;
}

void SimFixture::load_mode_table(const std::vector<ModeRow>& rows) {
    write_mode_table(mode_table(rows));
    Load_Imode_TBL();
}

void SimFixture::use_devices(Devices& devices) {
    // The new wrapper shares the existing log, so lines from both devices stand in one trace in
    // order. The caller keeps the devices alive while they are in use.
    traced_devices_ = std::make_unique<TracingDevices>(devices, *trace_);
    g.os.devices = traced_devices_.get();
}

void SimFixture::open_chip() {
    C81x_VIOC_Init();
    Set_C81x_Bank_Backup(0);
}

void SimFixture::write_defaults() {
    Set_C812A_System_Param();
    Set_C812A_P2_Param();
    MY_SET();
}

void SimFixture::forget_output() {
    console.out.clear();
    console.err.clear();
    // Called for its side effect: the lines it returns are thrown away.
    take_trace();
}

} // namespace c812::test

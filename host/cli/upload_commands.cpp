#include "upload_commands.h"

#include "upload.h"
#include "upload_file.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace c812::host {

namespace {

std::string size_text(double bytes) {
    char text[32];
    if (bytes >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    return text;
}

// A bar redrawn in place on a terminal, a line every tenth otherwise. On a
// terminal nothing of it stays: it is wiped before any message and at the end.
class ProgressBar {
  public:
    void operator()(const UploadProgress& p) {
        double share = p.bytes_total > 0 ? static_cast<double>(p.bytes_sent) / p.bytes_total : 1.0;
        double rate = p.seconds > 0 ? p.bytes_sent / p.seconds : 0;
        double left = rate > 0 ? (p.bytes_total - p.bytes_sent) / rate : 0;
        if (terminal_) {
            constexpr int kWidth = 30;
            int filled = static_cast<int>(share * kWidth);
            const int n =
                std::fprintf(stderr, "\r[%s%s] %3d%% %s / %s  %s/s  %d:%02d left ",
                             std::string(static_cast<std::size_t>(filled), '#').c_str(),
                             std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(),
                             static_cast<int>(share * 100), size_text(p.bytes_sent).c_str(),
                             size_text(p.bytes_total).c_str(), size_text(rate).c_str(),
                             static_cast<int>(left) / 60, static_cast<int>(left) % 60);
            drawn_ = std::max(drawn_, n - 1);
            std::fflush(stderr);
            return;
        }
        int tenth = static_cast<int>(share * 10);
        if (tenth != last_tenth_) {
            last_tenth_ = tenth;
            std::fprintf(stderr, "upload: %d%% (%zu of %zu bytes)\n", tenth * 10, p.bytes_sent,
                         p.bytes_total);
        }
    }
    void clear() {
        if (drawn_ == 0)
            return;
        std::fprintf(stderr, "\r%s\r", std::string(static_cast<std::size_t>(drawn_), ' ').c_str());
        std::fflush(stderr);
        drawn_ = 0;
    }
    ~ProgressBar() { clear(); }

  private:
    bool terminal_ = isatty(STDERR_FILENO) != 0;
    int drawn_ = 0; // columns of the bar on the terminal
    int last_tenth_ = -1;
};

volatile std::sig_atomic_t g_signals = 0;
volatile std::sig_atomic_t g_last_signal = 0;

extern "C" void count_signal(int number) {
    g_signals = g_signals + 1;
    g_last_signal = number;
}

// While it lives, Ctrl-C, SIGTERM and SIGHUP are counted instead of ending
// the tool, and interrupt its waits.
class UploadSignals {
  public:
    UploadSignals() {
        g_signals = 0;
        struct sigaction a {};
        a.sa_handler = count_signal;
        sigemptyset(&a.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &a, &saved_[i]);
    }
    ~UploadSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &saved_[i], nullptr);
    }
    UploadSignals(const UploadSignals&) = delete;
    UploadSignals& operator=(const UploadSignals&) = delete;
    int count() const { return g_signals; }
    int status() const { return 128 + g_last_signal; }

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(kSignals)]{};
};

// The board's line buffer: a longer line would be split.
constexpr std::size_t kConsoleLine = 207;

} // namespace

void add_upload(Tool& t) {
    auto* sub =
        t.app.add_subcommand("upload", "install a file on the board: program, table or gpio");
    positionals(t, sub, {"KIND", "FILE"}, 2);
    plan(t, sub, {"upload"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        const std::string kind_name = args[0];
        const std::string path = args[1];
        const UploadKind* kind = find_upload_kind(kind_name);
        if (kind == nullptr)
            throw Refused("unknown upload '" + kind_name + "' (program, table or gpio)");
        auto stream = std::make_shared<UploadStream>(build_upload_stream(read_upload_file(path)));
        return Step([&t, kind, path, stream](Connection& c) {
            UploadSignals signals;
            ProgressBar bar;
            bool told = false;
            // The board takes whole blocks only and gives an upload up after
            // its idle limit: stop between blocks, then wait for it.
            auto abandon = [&] {
                if (signals.count() == 0)
                    return false;
                if (!std::exchange(told, true)) {
                    bar.clear();
                    std::fprintf(stderr,
                                 "c812ctl: stopping the upload: no more blocks are sent; waiting "
                                 "up to %d s for the board to give it up (Ctrl-C again to leave "
                                 "at once)\n",
                                 link::kUploadIdleLimitMs / 1000);
                }
                return true;
            };
            UploadResult r = upload(
                c.link(), *kind, *stream, [&](const UploadProgress& p) { bar(p); }, abandon,
                [&] { return signals.count() > 1; });
            bar.clear();
            if (r.still_uploading)
                throw Interrupted("upload of " + path +
                                      " abandoned: the board may still be in upload mode for up "
                                      "to " +
                                      std::to_string(link::kUploadIdleLimitMs / 1000) + " s",
                                  signals.status());
            if (r.abandoned)
                throw Interrupted("upload of " + path +
                                      " abandoned: the board gave it up and takes commands again",
                                  signals.status());
            if (!r.installed) {
                std::string reasons;
                for (const std::string& l : r.board_lines)
                    reasons += "\n  board: " + l;
                throw Refused("the board refused " + path + ":" + reasons);
            }
            if (!t.o.json)
                std::printf("%s: %u bytes installed\n", path.c_str(), stream->file_size);
            return ordered_json{{"upload", kind->name},
                                {"bytes", stream->file_size},
                                {"checksum", stream->checksum},
                                {"installed", true}};
        });
    });
}

void add_snapshot(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "snapshot", "simulated board only: write the outputs' pictures as FILE.png "
                    "(and FILE-2.png while output 2 runs)");
    positionals(t, sub, {"FILE"}, 1);
    plan(t, sub, {"snapshot"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        // The board writes the file from its own working directory.
        std::string path = args[0];
        if (t.o.sim)
            path = std::filesystem::absolute(path).lexically_normal().string();
        if (("snapshot " + path).size() > kConsoleLine)
            throw Refused("snapshot: the path " + path + " is longer than the board's line takes");
        if (path.find_first_of("\r\n") != std::string::npos)
            throw Refused("snapshot: the path holds a line end");
        return Step([&t, path](Connection& c) {
            SnapshotResult r = c.board().snapshot(path);
            if (r.written.empty()) {
                const std::string reason = r.reason();
                throw Refused("the board wrote no picture: " +
                              (reason.empty() ? std::string("it gave no answer") : reason));
            }
            if (!t.o.json) {
                for (const std::string& f : r.written)
                    std::printf("wrote %s\n", f.c_str());
            }
            return ordered_json{{"files", r.written}};
        });
    });
}

} // namespace c812::host

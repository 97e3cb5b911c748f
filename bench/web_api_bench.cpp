// What the panel's API adds to a setting read: 1000 reads of brightness-r
// through the host library on one connection (what c812ctl get does once
// connected) against 1000 reads through the panel's HTTP API on a second
// simulated board, a client keeping its connection; likewise 1000 writes
// with their read-back; and the requests the page makes when it loads.
//
//   c812_web_bench [READS]        (default 1000)
#include "board_control.h"
#include "sim_panel.h"
#include "transport.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace c812::host {
namespace {

using Clock = std::chrono::steady_clock;

// Microseconds per call: the median of five runs of n calls each.
double per_call_us(int n, const std::function<void()>& call) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            call();
        std::chrono::duration<double, std::micro> took = Clock::now() - start;
        runs.push_back(took.count() / n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

void check(const httplib::Result& r, const char* what) {
    if (!r || r->status != 200) {
        std::fprintf(stderr, "%s failed: %s\n", what, r ? r->body.c_str() : "no answer");
        std::exit(1);
    }
}

int bench(int n) {
    // The library's reads go to a board of their own: the server polls its
    // board for lines, and only its own queue may take turns on that link.
    SimulatedBoard board(SimulatedBoardOptions{C812A_BINARY, {}, {}, {}});
    BoardLink link(board, std::chrono::milliseconds(20000));
    link.wait_for_start();
    BoardControl control(link);
    test::SimPanel panel(C812A_BINARY);
    httplib::Client client("127.0.0.1", panel.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);

    const Setting* brightness = find_setting("brightness-r");
    const Selection channel1{1, 1};
    double library_read = per_call_us(n, [&] { control.get({brightness}, channel1); });
    double api_read = per_call_us(
        n, [&] { check(client.Get("/api/settings/brightness-r?channel=1"), "GET brightness-r"); });
    int value = 0;
    double library_write = per_call_us(n, [&] {
        control.set({{brightness, value++ % 100 - 50}}, channel1);
        control.get({brightness}, channel1);
    });
    double api_write = per_call_us(n, [&] {
        std::string body =
            "{\"value\": " + std::to_string(value++ % 100 - 50) + ", \"channel\": 1}";
        check(client.Put("/api/settings/brightness-r", body, "application/json"),
              "PUT brightness-r");
    });
    const char* page[] = {"/",           "/panel.css",   "/panel.js",
                          "/api/status", "/api/formats", "/api/settings?channel=0&output=1",
                          "/api/actions"};
    std::printf("%-44s %10s\n", "request", "us/call");
    for (const char* path : page)
        std::printf("%-44s %10.1f\n", path,
                    per_call_us(n / 20 + 1, [&] { check(client.Get(path), path); }));
    double picture = per_call_us(5, [&] { check(client.Get("/api/snapshot/1.png"), "snapshot"); });
    std::printf("%-44s %10.1f\n", "/api/snapshot/1.png", picture);
    std::printf("\n%d calls each, median of 5 runs\n", n);
    std::printf("%-44s %10.1f\n", "read brightness-r, host library", library_read);
    std::printf("%-44s %10.1f  (+%.1f)\n", "read brightness-r, panel API", api_read,
                api_read - library_read);
    std::printf("%-44s %10.1f\n", "set and read back, host library", library_write);
    std::printf("%-44s %10.1f  (+%.1f)\n", "set and read back, panel API", api_write,
                api_write - library_write);
    return 0;
}

} // namespace
} // namespace c812::host

int main(int argc, char** argv) {
    return c812::host::bench(argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000);
}

// Soak of the panel: four clients at once send a long run of requests to
// the server on one simulated board (setting writes and read-backs, single
// reads, the status, the whole listing, the mode table, actions). Every
// answer must be the one expected and the server's memory must stay flat.
//
//   c812_web_soak [REQUESTS_PER_CLIENT]      (default 10000)
//
// Exit status 1 when an answer was wrong or memory grew.
#include "memory_figures.h"
#include "sim_panel.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace c812::host {
namespace {

using test::heap_bytes;
using test::resident_bytes;

using nlohmann::json;

constexpr int kClients = 4;
// Requests per client before memory is first measured: enough to fill the
// event ring and every cache the server keeps.
constexpr int kWarmUp = 400;
// Live heap growth allowed between the end of the warm-up and the end.
constexpr std::size_t kHeapSlackBytes = 64 * 1024;

struct Tally {
    std::atomic<long> requests{0};
    std::atomic<long> wrong{0};
};

// Client k owns one setting on channel k % 2, so what it reads back must
// be what it wrote last, whatever the others do meanwhile.
void client(int port, int k, int requests, Tally& tally) {
    static const char* kOwn[kClients] = {"contrast-r", "contrast-g", "contrast-b", "chroma-u"};
    const std::string own = kOwn[k];
    const int channel = k % 2;
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    int last = -1;
    auto fail = [&](const std::string& what, const httplib::Result& r) {
        if (tally.wrong++ < 10)
            std::fprintf(stderr, "client %d: %s: %s\n", k, what.c_str(),
                         r ? (std::to_string(r->status) + " " + r->body.substr(0, 200)).c_str()
                           : httplib::to_string(r.error()).c_str());
    };
    const std::string read_target = "/api/settings/" + own + "?channel=" + std::to_string(channel);
    for (int i = 0; i < requests; ++i, ++tally.requests) {
        switch (i % 10) {
        case 0:
        case 1:
        case 2: {
            const int value = (k * 97 + i * 13) % 401;
            json body = {{"value", value}, {"channel", channel}};
            auto r = c.Put(("/api/settings/" + own).c_str(), body.dump(), "application/json");
            if (!r || r->status != 200 || json::parse(r->body, nullptr, false)["value"] != value)
                fail("PUT " + own, r);
            else
                last = value;
            break;
        }
        case 3:
        case 4:
        case 5: {
            auto r = c.Get(read_target.c_str());
            if (!r || r->status != 200 ||
                (last >= 0 && json::parse(r->body, nullptr, false)["value"] != last))
                fail("GET " + read_target, r);
            break;
        }
        case 6:
        case 7: {
            auto r = c.Get("/api/status");
            if (!r || r->status != 200)
                fail("GET /api/status", r);
            break;
        }
        case 8: {
            auto r = c.Get(i % 20 == 8 ? "/api/settings?channel=1&output=2" : "/api/formats");
            if (!r || r->status != 200)
                fail("GET listing or formats", r);
            break;
        }
        default: {
            auto r = c.Post("/api/actions/apply-window", json{{"channel", channel}}.dump(),
                            "application/json");
            if (!r || r->status != 200)
                fail("POST apply-window", r);
            break;
        }
        }
    }
}

void run_clients(int port, int requests, Tally& tally) {
    std::vector<std::thread> threads;
    for (int k = 0; k < kClients; ++k)
        threads.emplace_back(client, port, k, requests, std::ref(tally));
    for (std::thread& t : threads)
        t.join();
}

int soak(int requests) {
    // One arena for every thread, so the main arena's figures are the heap's.
    mallopt(M_ARENA_MAX, 1);
    std::optional<test::SimPanel> panel(std::in_place, C812A_BINARY);
    const int port = panel->port();
    Tally tally;
    run_clients(port, kWarmUp, tally);
    const std::size_t heap_before = heap_bytes();
    const std::size_t rss_before = resident_bytes();
    auto start = std::chrono::steady_clock::now();
    run_clients(port, requests, tally);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::size_t heap_after = heap_bytes();
    const std::size_t rss_after = resident_bytes();
    panel.reset();

    const long measured = static_cast<long>(kClients) * requests;
    std::printf("web soak: %d clients x %d requests (after %d each to warm up) in %.1f s, "
                "%.0f requests/s\n",
                kClients, requests, kWarmUp, took.count(), measured / took.count());
    std::printf("wrong answers: %ld\n", tally.wrong.load());
    std::printf("live heap: %zu -> %zu bytes (%+ld)\n", heap_before, heap_after,
                static_cast<long>(heap_after) - static_cast<long>(heap_before));
    std::printf("resident: %zu -> %zu KiB\n", rss_before / 1024, rss_after / 1024);
    const bool grew = heap_after > heap_before + kHeapSlackBytes;
    if (grew)
        std::printf("memory grew by more than %zu bytes\n", kHeapSlackBytes);
    return tally.wrong.load() == 0 && !grew ? 0 : 1;
}

} // namespace
} // namespace c812::host

int main(int argc, char** argv) {
    // glibc's per-thread caches hold freed blocks that its figures count as
    // in use; without them the live heap is what the program holds.
    constexpr const char* kTunables = "glibc.malloc.tcache_count=0";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables == nullptr || std::string(tunables) != kTunables) {
        setenv("GLIBC_TUNABLES", kTunables, 1);
        execv("/proc/self/exe", argv);
    }
    const int requests = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (requests <= 0) {
        std::fprintf(stderr, "usage: c812_web_soak [REQUESTS_PER_CLIENT]\n");
        return 2;
    }
    return c812::host::soak(requests);
}

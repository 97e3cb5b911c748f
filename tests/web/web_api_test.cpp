// The panel's API over a board line that misbehaves: one that never
// answers, and one that hangs up. The board is then lost, said once on the
// event stream and the terminal, and every request that needs it is
// refused with the reason until a reconnect opens it again.
#include "web_api.h"

#include "board_link.h"
#include "transport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace c812::host {
namespace {

using nlohmann::json;

// A line whose board says nothing, or whose far end has gone.
class FakeLine : public Transport {
  public:
    explicit FakeLine(bool hung_up) : hung_up_(hung_up) {}
    void write(std::string_view) override {}
    std::string read(std::chrono::milliseconds timeout) override {
        if (hung_up_)
            throw DeviceError("the board closed the line");
        std::this_thread::sleep_for(timeout);
        return {};
    }

  private:
    bool hung_up_;
};

struct Board {
    explicit Board(bool hung_up) : line(hung_up), link(line, std::chrono::milliseconds(20)) {}
    FakeLine line;
    BoardLink link;
    BoardControl control{link};
};

ApiRequest request(Endpoint endpoint) {
    ApiRequest r;
    r.endpoint = endpoint;
    return r;
}

TEST(WebApiLostBoard, ABoardThatStopsAnsweringOrHangsUpIsLostUntilAReconnect) {
    struct Case {
        bool hung_up;
        int answered_before; // statuses of the requests before the loss
        const char* reason;
    };
    const Case cases[] = {
        {false, 504, "no reply from the board to 3 requests in a row"},
        {true, 0, "the board's line hung up (the board closed the line)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        Board first(k.hung_up);
        Board second(false);
        EventHub events;
        std::vector<std::string> told;
        int reopened = 0;
        WebApi api(
            {&first.control, {}},
            [&] {
                ++reopened;
                return PanelBoard{&second.control, {}};
            },
            events, [&](const std::string& line) { told.push_back(line); });
        if (k.answered_before != 0) {
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(api.handle(request(Endpoint::Status), "").status, k.answered_before);
        }
        ApiResponse lost = api.handle(request(Endpoint::Formats), "");
        EXPECT_EQ(lost.status, 503);
        EXPECT_EQ(json::parse(lost.body)["error"], std::string("the board is lost: ") + k.reason);
        ApiResponse status = api.handle(request(Endpoint::Status), "");
        EXPECT_EQ(status.status, 200);
        EXPECT_EQ(json::parse(status.body), (json{{"board", "lost"}, {"reason", k.reason}}));
        EXPECT_EQ(api.handle(request(Endpoint::Formats), "").status, 503);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(k.reason), std::string::npos) << told[0];
        std::vector<PanelEvent> said = events.wait_after(0, std::chrono::milliseconds(0));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].type, "board");
        EXPECT_EQ(json::parse(said[0].data)["reason"], k.reason);
        // The new board answers nothing either: the reconnect takes it, and
        // reading its state again fails as a request would.
        ApiResponse back = api.handle(request(Endpoint::Reconnect), "");
        EXPECT_EQ(reopened, 1);
        EXPECT_EQ(json::parse(
                      events.wait_after(said[0].id, std::chrono::milliseconds(0))[0].data)["state"],
                  "ok");
        EXPECT_NE(back.status, 503) << back.body;
    }
}

TEST(WebApiLostBoard, AReconnectThatCannotOpenTheBoardSaysWhy) {
    Board first(true);
    EventHub events;
    WebApi api(
        {&first.control, {}}, []() -> PanelBoard { throw DeviceError("no such port"); }, events);
    ApiResponse r = api.handle(request(Endpoint::Reconnect), "");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(json::parse(r.body)["error"],
              "the board is lost: the board could not be opened again: no such port");
    EXPECT_EQ(json::parse(api.handle(request(Endpoint::Status), "").body)["board"], "lost");
}

} // namespace
} // namespace c812::host

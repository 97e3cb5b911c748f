// The event hub: its numbered sequence, the bounded ring, and the run each
// hub names so that a page can tell a restarted server's ids from the old.
#include "web_events.h"

#include "utc_time.h"

#include <gtest/gtest.h>

namespace c812::host {
namespace {

using std::chrono::milliseconds;

TEST(EventHub, EventsAreNumberedFromOneAndCarryTheHubsRunInTheirId) {
    EventHub hub;
    hub.publish("line", {{"text", "a"}});
    hub.publish("setting", {{"name", "hue"}});
    std::vector<PanelEvent> all = hub.wait_after(0, milliseconds(0));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 1u);
    EXPECT_EQ(all[1].id, 2u);
    EXPECT_EQ(hub.last_id(), 2u);
    const std::string text = event_stream_text(hub.run(), all[1]);
    const std::string head =
        "id: " + hub.run() + "-2\nevent: setting\ndata: {\"name\":\"hue\",\"time\":\"";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    ASSERT_EQ(hub.wait_after(1, milliseconds(0)).size(), 1u);
    EXPECT_TRUE(hub.wait_after(2, milliseconds(0)).empty());
}

TEST(EventHub, TimesAreUtcToTheMillisecond) {
    using namespace std::chrono;
    // 2027-01-03T17:45:12.345Z
    const system_clock::time_point t{seconds(1'798'998'312) + milliseconds(345)};
    EXPECT_EQ(utc_time(t), "2027-01-03T17:45:12.345Z");
    EXPECT_EQ(utc_time(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

TEST(EventHub, EveryHubNamesAnotherRun) {
    EventHub first;
    EventHub second;
    for (const EventHub* hub : {&first, &second}) {
        EXPECT_EQ(hub->run().size(), 32u);
        EXPECT_EQ(hub->run().find_first_not_of("0123456789abcdef"), std::string::npos)
            << hub->run();
    }
    EXPECT_NE(first.run(), second.run());
}

TEST(EventHub, TheRingKeepsTheLatestEventsOnly) {
    EventHub hub(3);
    for (int i = 0; i < 5; ++i)
        hub.publish("line", nlohmann::ordered_json::object());
    std::vector<PanelEvent> kept = hub.wait_after(0, milliseconds(0));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().id, 3u);
    EXPECT_EQ(kept.back().id, 5u);
}

TEST(EventHub, ClosingWakesAReaderWithNothing) {
    EventHub hub;
    hub.publish("line", nlohmann::ordered_json::object());
    hub.close();
    EXPECT_TRUE(hub.closed());
    EXPECT_TRUE(hub.wait_after(0, milliseconds(0)).empty());
}

} // namespace
} // namespace c812::host

// The panel's server over HTTP against the built C812A --sim: every
// endpoint, the board's read-back, several clients at once, and the guards
// (Host, origin, body type and size, the token away from loopback).
#include "sim_panel.h"
#include "support/kept_reply.h"
#include "web_request.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace c812::host {
namespace {

using nlohmann::json;

// The panel on a simulated board, and a client to it.
class Panel : public test::SimPanel {
  public:
    explicit Panel(const std::string& host = "127.0.0.1", Relay relay = {})
        : SimPanel(C812A_BINARY, host, std::move(relay)) {}
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(60, 0);
        return c;
    }
};

json body_of(const httplib::Result& r) {
    return json::parse(r->body, nullptr, false);
}

httplib::Result put(httplib::Client& c, const std::string& name, const json& body,
                    const httplib::Headers& headers = {}) {
    return c.Put(("/api/settings/" + name).c_str(), headers, body.dump(), "application/json");
}

// A connection to the panel on loopback; -1 when it cannot be made.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Bytes sent as they are, for requests the client library would not make;
// the status of the answer.
int raw_status(int port, const std::string& request) {
    const int fd = connect_to(port);
    if (fd < 0)
        return -1;
    (void)!write(fd, request.data(), request.size());
    std::string answer;
    char buffer[4096];
    for (ssize_t n;
         answer.find("\r\n") == std::string::npos && (n = read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : -1;
}

// Everything the server answers on one connection to the bytes sent (each
// write after the answers so far began, when there are several), read until
// it closes the connection; half_close: the client's side is shut after the
// writes.
std::string answers_to(int port, const std::vector<std::string>& writes, bool half_close = false) {
    const int fd = connect_to(port);
    if (fd < 0)
        return {};
    for (const std::string& w : writes)
        (void)!write(fd, w.data(), w.size());
    if (half_close)
        shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return answer;
}

std::vector<int> statuses_in(const std::string& answer) {
    std::vector<int> statuses;
    for (std::size_t at = answer.find("HTTP/1.1 "); at != std::string::npos;
         at = answer.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(answer.substr(at + 9, 3)));
    return statuses;
}

std::vector<int> statuses_of(int port, const std::vector<std::string>& writes,
                             bool half_close = false) {
    return statuses_in(answers_to(port, writes, half_close));
}

// A PUT of a setting as raw bytes, extra header lines before the body.
std::string raw_put(int port, const std::string& name, const std::string& body,
                    const std::string& extra = {}) {
    return "PUT /api/settings/" + name + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\n" + extra +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Reads the event stream until the event that holds what has come whole;
// the stream so far.
std::string stream_until(const Panel& panel, const std::string& what,
                         const httplib::Headers& headers = {}) {
    std::string stream;
    panel.client().Get("/api/events", headers, [&](const char* data, std::size_t n) {
        stream.append(data, n);
        const std::size_t at = stream.find(what);
        return at == std::string::npos || stream.find("\n\n", at) == std::string::npos;
    });
    return stream;
}

class WebServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { panel_ = std::make_unique<Panel>(); }
    static void TearDownTestSuite() { panel_.reset(); }
    static std::unique_ptr<Panel> panel_;
};
std::unique_ptr<Panel> WebServerTest::panel_;

TEST_F(WebServerTest, StatusNamesFirmwareLayoutInputsAndOutputs) {
    httplib::Client c = panel_->client();
    auto r = c.Get("/api/status");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    json j = body_of(r);
    EXPECT_TRUE(j["firmware"].is_string());
    EXPECT_TRUE(j["layout"].is_string());
    ASSERT_EQ(j["channels"].size(), 2u);
    EXPECT_EQ(j["channels"][0]["format"], "1920x1080p60");
    EXPECT_EQ(j["channels"][0]["field-rate"], 60.0);
    EXPECT_EQ(j["channels"][1]["format"], "1280x720p60");
    ASSERT_EQ(j["outputs"].size(), 2u);
    EXPECT_TRUE(j["outputs"][0]["htotal"].is_number_integer());
    EXPECT_TRUE(j["pictures"].get<bool>());
}

TEST_F(WebServerTest, TheListingHoldsEverySettingOnceWithItsRangeAndValue) {
    httplib::Client c = panel_->client();
    auto r = c.Get("/api/settings?channel=1&output=2");
    ASSERT_EQ(r->status, 200) << r->body;
    json j = body_of(r);
    EXPECT_EQ(j["channel"], 1);
    EXPECT_EQ(j["output"], 2);
    std::vector<std::string> groups;
    for (const json& g : j["groups"])
        groups.push_back(g["name"]);
    EXPECT_EQ(groups, (std::vector<std::string>{"Channel settings", "Output settings",
                                                "Board settings", "Read-only values"}));
    std::map<std::string, json> seen;
    for (const json& g : j["groups"])
        for (const json& s : g["settings"])
            EXPECT_TRUE(seen.emplace(s["name"], s).second) << s["name"];
    EXPECT_EQ(seen.size(), settings().size());
    const json& b = seen["brightness-r"];
    EXPECT_EQ(b["type"], "int");
    EXPECT_EQ(b["min"], -2048);
    EXPECT_EQ(b["max"], 2047);
    EXPECT_EQ(b["read-only"], false);
    EXPECT_EQ(b["access"], "read-write");
    EXPECT_EQ(b["default"], 0);
    EXPECT_TRUE(b["value"].is_number_integer());
    EXPECT_EQ(seen["signal-id"]["read-only"], true);
    EXPECT_EQ(seen["layout"]["items"][0], "single");
    EXPECT_TRUE(seen["upside-down"]["value"].is_boolean());
    EXPECT_TRUE(seen["output-format"]["value"]["name"].is_string());
}

TEST_F(WebServerTest, ASettingAnswersTheBoardsReadBackForItsChannelAndOutput) {
    struct Case {
        const char* name;
        json value;
        json selection;
        json read_back;
    };
    const Case cases[] = {
        {"brightness-r", -10, {{"channel", 1}}, -10},
        {"upside-down", true, {{"channel", 1}}, true},
        {"layout", "sbs", json::object(), "sbs"},
        {"timing-hsync", 44, {{"output", 2}}, 44},
    };
    httplib::Client c = panel_->client();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        json body = k.selection;
        body["value"] = k.value;
        auto r = put(c, k.name, body);
        ASSERT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(body_of(r)["value"], k.read_back);
        std::string query = "?channel=" + std::to_string(k.selection.value("channel", 0)) +
                            "&output=" + std::to_string(k.selection.value("output", 1));
        auto again = c.Get(("/api/settings/" + std::string(k.name) + query).c_str());
        ASSERT_EQ(again->status, 200) << again->body;
        EXPECT_EQ(body_of(again)["value"], k.read_back);
    }
    auto other = c.Get("/api/settings/brightness-r?channel=0");
    EXPECT_EQ(body_of(other)["value"], 0);
    auto format = put(c, "output-format", {{"value", "1280x720p60"}, {"output", 2}});
    ASSERT_EQ(format->status, 200) << format->body;
    EXPECT_EQ(body_of(format)["value"]["name"], "1280x720p60");
}

TEST_F(WebServerTest, ARefusedValueIsA400WithItsRangeAndTheBoardKeepsItsValue) {
    httplib::Client c = panel_->client();
    ASSERT_EQ(put(c, "brightness-b", {{"value", 5}})->status, 200);
    auto r = put(c, "brightness-b", {{"value", 99999}});
    ASSERT_EQ(r->status, 400);
    EXPECT_EQ(body_of(r)["range"], "-2048..2047");
    EXPECT_NE(body_of(r)["error"].get<std::string>().find("99999"), std::string::npos);
    EXPECT_EQ(put(c, "no-such", {{"value", 1}})->status, 404);
    auto unknown_format = put(c, "output-format", {{"value", "1x1p1"}});
    EXPECT_EQ(unknown_format->status, 400);
    EXPECT_EQ(body_of(c.Get("/api/settings/brightness-b"))["value"], 5);
}

TEST_F(WebServerTest, ActionsRunAndAnswerTheBoardsLines) {
    httplib::Client c = panel_->client();
    auto list = c.Get("/api/actions");
    ASSERT_EQ(list->status, 200);
    EXPECT_EQ(body_of(list)["actions"].size(), actions().size());
    auto r = c.Post("/api/actions/recheck-input", R"({"channel": 1})", "application/json");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body_of(r)["action"], "recheck-input");
    EXPECT_TRUE(body_of(r)["lines"].is_array());
    auto fade = c.Post("/api/actions/fade-to-ch2", R"({"argument": 32})", "application/json");
    EXPECT_EQ(fade->status, 200) << fade->body;
}

// A capture the board cannot make gets no acknowledgement: a refusal with
// the board's lines, never a success.
TEST_F(WebServerTest, AnActionTheBoardDoesNotAcknowledgeIsA422WithItsLines) {
    httplib::Client c = panel_->client();
    for (const char* name : {"window-width", "window-height", "crop-width", "crop-height"})
        ASSERT_EQ(put(c, name, {{"value", 65535}})->status, 200) << name;
    auto r = c.Post("/api/actions/logo-capture", "{}", "application/json");
    ASSERT_EQ(r->status, 422) << r->body;
    EXPECT_EQ(body_of(r)["error"], "the board did not acknowledge it: can't capture: 65535X65535 "
                                   "is larger than the logo area");
    const json lines = body_of(r)["lines"];
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "can't capture: 65535X65535 is larger than the logo area"),
              lines.end())
        << lines;
}

TEST_F(WebServerTest, FormatsAreTheBoardsModeTableRowByRow) {
    httplib::Client c = panel_->client();
    auto r = c.Get("/api/formats");
    ASSERT_EQ(r->status, 200);
    json rows = body_of(r)["formats"];
    ASSERT_GT(rows.size(), 10u);
    bool found = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["row"], i);
        found = found || rows[i]["name"] == "1920x1080p60";
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(rows[0]["htotal"].is_number_integer());
}

TEST_F(WebServerTest, DumpsOfABankAndAnI2cDevice) {
    httplib::Client c = panel_->client();
    auto bank = c.Get("/api/registers/0x17");
    ASSERT_EQ(bank->status, 200) << bank->body;
    EXPECT_EQ(body_of(bank)["bank"], 0x17);
    EXPECT_EQ(body_of(bank)["registers"].size(), 128u);
    EXPECT_TRUE(body_of(bank)["registers"][0x40].is_number_integer());
    auto device = c.Get("/api/i2c/hdmi-tx1");
    ASSERT_EQ(device->status, 200) << device->body;
    EXPECT_EQ(body_of(device)["device"], "hdmi-tx1");
    EXPECT_EQ(body_of(device)["registers"].size(), 256u);
    EXPECT_EQ(c.Get("/api/i2c/eeprom")->status, 404);
}

TEST_F(WebServerTest, AnUploadReportsProgressAndTheVerdictOnTheEventStream) {
    httplib::Client c = panel_->client();
    std::ifstream in(C812_MODE_TABLE, std::ios::binary);
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream opened before the upload follows it. It is open once it
    // replayed the change made before it.
    ASSERT_EQ(put(c, "hue", {{"value", 2}})->status, 200);
    std::string stream;
    std::promise<void> open;
    std::thread reader([&] {
        httplib::Client events = panel_->client();
        bool told = false;
        events.Get("/api/events", [&](const char* data, std::size_t n) {
            stream.append(data, n);
            if (!told && stream.find(R"("name":"hue")") != std::string::npos) {
                told = true;
                open.set_value();
            }
            return stream.find("event: verdict") == std::string::npos;
        });
    });
    open.get_future().wait();
    auto r = c.Post("/api/upload/table", table, "application/octet-stream");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body_of(r)["installed"], true);
    EXPECT_EQ(body_of(r)["bytes"], table.size());
    reader.join();
    EXPECT_NE(stream.find(R"("percent":100)"), std::string::npos) << stream;
    EXPECT_NE(stream.find(R"("installed":true)"), std::string::npos) << stream;
    EXPECT_EQ(c.Post("/api/upload/table", "", "application/octet-stream")->status, 400);
    EXPECT_EQ(c.Post("/api/upload/table", table, "application/json")->status, 415);

    // A stream opened after it does not show that upload's progress or verdict.
    std::string later;
    httplib::Client events = panel_->client();
    ASSERT_EQ(put(c, "hue", {{"value", 3}})->status, 200);
    events.Get("/api/events", [&](const char* data, std::size_t n) {
        later.append(data, n);
        return later.find(R"("name":"hue")") == std::string::npos;
    });
    EXPECT_EQ(later.find("event: progress"), std::string::npos) << later;
    EXPECT_EQ(later.find("event: verdict"), std::string::npos) << later;
    EXPECT_NE(later.find(R"("time":")"), std::string::npos) << later;
}

// The first event a new stream of the panel carries: its id, RUN-N.
std::string first_event_id(const Panel& panel) {
    httplib::Client c = panel.client();
    EXPECT_EQ(put(c, "hue", {{"value", 0}})->status, 200);
    std::string stream;
    c.Get("/api/events", [&](const char* data, std::size_t n) {
        stream.append(data, n);
        return stream.find('\n') == std::string::npos;
    });
    EXPECT_EQ(stream.rfind("id: ", 0), 0u) << stream;
    return stream.substr(4, stream.find('\n') - 4);
}

TEST_F(WebServerTest, ARestartedServersEventsNameAnotherRunAndCountFromOne) {
    const std::string before = first_event_id(*panel_);
    const std::string after = first_event_id(Panel());
    SCOPED_TRACE(before + " then " + after);
    const std::size_t dash = after.rfind('-');
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(after.substr(dash), "-1");
    EXPECT_NE(before.substr(0, before.rfind('-')), after.substr(0, dash));
}

bool is_png_of(const std::string& png, std::uint32_t width, std::uint32_t height) {
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at]) << 24 |
                                          static_cast<unsigned char>(png[at + 1]) << 16 |
                                          static_cast<unsigned char>(png[at + 2]) << 8 |
                                          static_cast<unsigned char>(png[at + 3]));
    };
    return png.size() > 24 && png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && be32(16) == width &&
           be32(20) == height;
}

TEST_F(WebServerTest, PicturesOfTheOutputsFollowTheSettings) {
    httplib::Client c = panel_->client();
    ASSERT_EQ(put(c, "layout", {{"value", "single"}})->status, 200);
    auto before = c.Get("/api/snapshot/1.png");
    ASSERT_EQ(before->status, 200) << before->body;
    EXPECT_EQ(before->get_header_value("Content-Type"), "image/png");
    EXPECT_TRUE(is_png_of(before->body, 1920, 1080));
    EXPECT_EQ(c.Get("/api/snapshot/2.png")->status, 404);
    struct Change {
        const char* name;
        json changed, back;
    };
    for (const auto& [name, changed, back] : {Change{"hue", 90, 0}, Change{"flip", true, false}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(put(c, name, {{"value", changed}})->status, 200);
        auto after = c.Get("/api/snapshot/1.png");
        ASSERT_EQ(after->status, 200);
        EXPECT_TRUE(is_png_of(after->body, 1920, 1080));
        EXPECT_NE(after->body, before->body);
        ASSERT_EQ(put(c, name, {{"value", back}})->status, 200);
    }
}

// Each output's picture is answered from its own file: a file the board
// cannot write (a directory in its place) fails only that output's picture.
TEST_F(WebServerTest, AnOutputsPictureFailsOnlyWhenItsOwnFileCannotBeWritten) {
    struct Case {
        const char* blocked;
        int output1, output2;
    };
    const Case cases[] = {
        {nullptr, 200, 200}, {"panel-snapshot-2.png", 200, 409}, {"panel-snapshot.png", 409, 200}};
    httplib::Client c = panel_->client();
    ASSERT_EQ(put(c, "layout", {{"value", "dual"}})->status, 200);
    // Both outputs of one size, whatever an earlier test chose.
    ASSERT_EQ(put(c, "output-format", {{"value", "1920x1080p60"}, {"output", 2}})->status, 200);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.blocked != nullptr ? k.blocked : "nothing blocked");
        const std::filesystem::path blocked =
            k.blocked != nullptr ? panel_->work_dir() / k.blocked : std::filesystem::path();
        if (!blocked.empty()) {
            std::filesystem::remove(blocked);
            ASSERT_TRUE(std::filesystem::create_directory(blocked));
        }
        auto one = c.Get("/api/snapshot/1.png");
        auto two = c.Get("/api/snapshot/2.png");
        if (!blocked.empty())
            std::filesystem::remove(blocked);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->status, k.output1) << one->body;
        EXPECT_EQ(two->status, k.output2) << two->body;
        for (const auto* r : {&one, &two}) {
            if ((*r)->status == 200) {
                EXPECT_TRUE(is_png_of((*r)->body, 1920, 1080));
            } else {
                const std::string why = body_of(*r)["error"];
                EXPECT_EQ(why.rfind("the board cannot write output ", 0), 0u) << why;
                EXPECT_NE(why.find("'s picture: "), std::string::npos) << why;
            }
        }
    }
    ASSERT_EQ(put(c, "layout", {{"value", "single"}})->status, 200);
    auto two = c.Get("/api/snapshot/2.png");
    EXPECT_EQ(two->status, 404);
    EXPECT_EQ(body_of(two)["error"], "output 2 shows no picture in this layout");
}

TEST_F(WebServerTest, FourClientsAtOnceEachReadTheirOwnChannelsValue) {
    constexpr int kClients = 4;
    constexpr int kRounds = 10;
    std::vector<std::thread> clients;
    std::vector<int> wrong(kClients, 0);
    const char* names[kClients] = {"contrast-r", "contrast-g", "contrast-r", "contrast-g"};
    for (int k = 0; k < kClients; ++k) {
        clients.emplace_back([&, k] {
            httplib::Client c = panel_->client();
            const int channel = k % 2;
            for (int i = 0; i < kRounds; ++i) {
                const int value = 100 + 10 * k + i;
                auto r = put(c, names[k], {{"value", value}, {"channel", channel}});
                if (!r || r->status != 200 || body_of(r)["value"] != value)
                    ++wrong[static_cast<std::size_t>(k)];
            }
        });
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(kClients, 0));
}

TEST_F(WebServerTest, ThePageComesFromTheProgramAndNoPathReachesTheFiles) {
    httplib::Client c = panel_->client();
    auto page = c.Get("/");
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find(R"(id="output-1")"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"),
              std::string::npos);
    EXPECT_EQ(c.Get("/panel.js")->get_header_value("Content-Type"),
              "text/javascript; charset=utf-8");
    for (const char* path : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/api/../panel.js",
                             "/CMakeLists.txt", "/index.html/"})
        EXPECT_EQ(raw_status(panel_->port(), std::string("GET ") + path +
                                                 " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                 std::to_string(panel_->port()) + "\r\n\r\n"),
                  404)
            << path;
    EXPECT_EQ(c.Post("/", "{}", "application/json")->status, 405);
}

TEST_F(WebServerTest, RequestsFromElsewhereOrOfTheWrongKindAreRefused) {
    httplib::Client c = panel_->client();
    const std::string port = std::to_string(panel_->port());
    json value = {{"value", 1}};
    EXPECT_EQ(c.Get("/api/status", {{"Host", "attacker.example:" + port}})->status, 403);
    EXPECT_EQ(c.Get("/", {{"Host", "attacker.example"}})->status, 403);
    EXPECT_EQ(c.Get("/api/status", {{"Host", "localhost:" + port}})->status, 200);
    EXPECT_EQ(put(c, "hue", value, {{"Origin", "http://elsewhere.example"}})->status, 403);
    EXPECT_EQ(put(c, "hue", value, {{"Origin", "null"}})->status, 403);
    EXPECT_EQ(put(c, "hue", value, {{"Sec-Fetch-Site", "cross-site"}})->status, 403);
    EXPECT_EQ(put(c, "hue", value, {{"Origin", "http://127.0.0.1:" + port}})->status, 200);
    EXPECT_EQ(c.Put("/api/settings/hue", value.dump(), "text/plain")->status, 415);
    EXPECT_EQ(c.Put("/api/settings/hue", value.dump(), "application/x-www-form-urlencoded")->status,
              415);
    EXPECT_EQ(c.Put("/api/settings/hue", value.dump(), "application/json; charset=utf-8")->status,
              200);
    std::string big(kMaxJsonBody + 1, ' ');
    EXPECT_EQ(c.Put("/api/settings/hue", big, "application/json")->status, 413);
    const std::string head = "Host: 127.0.0.1:" + port + "\r\n";
    EXPECT_EQ(raw_status(panel_->port(), "POST /api/upload/program HTTP/1.1\r\n" + head +
                                             "Content-Type: application/octet-stream\r\n"
                                             "Content-Length: 70000000\r\n\r\n"),
              413);
    EXPECT_EQ(raw_status(panel_->port(), "PUT /api/settings/hue HTTP/1.1\r\n" + head +
                                             "Content-Type: application/json\r\n"
                                             "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
              411);
    EXPECT_EQ(raw_status(panel_->port(), "GET /api/status HTTP/1.1\r\n\r\n"), 403);
    EXPECT_EQ(c.Get("/api/status")->status, 200);
}

TEST_F(WebServerTest, MethodsLengthsAndBodiesAreCheckedBeforeTheBodyIsRead) {
    const std::string head = "Host: 127.0.0.1:" + std::to_string(panel_->port()) + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        // A method nobody takes, with a body announced but never sent.
        {"PATCH /api/settings/hue HTTP/1.1\r\n" + head + "Content-Length: 1000\r\n\r\n", 405},
        {"DELETE /api/presets/a HTTP/1.1\r\n" + head + "Content-Length: 1000\r\n\r\n", 400},
        {"PATCH /api/settings/hue HTTP/1.1\r\n" + head + json + "\r\n", 405},
        {"PUT /api/actions/auto-adjust HTTP/1.1\r\n" + head + json + "Content-Length: 1000\r\n\r\n",
         405},
        {"GET /api/settings/hue HTTP/1.1\r\n" + head + "Content-Length: 1000\r\n\r\n", 400},
        {"GET /api/status HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n", 400},
        {"PUT /api/settings/hue HTTP/1.1\r\n" + head + json + "Content-Length: 20000x\r\n\r\n",
         400},
        {"PUT /api/settings/hue HTTP/1.1\r\n" + head + json + "Content-Length: +5\r\n\r\n", 400},
        {"PUT /api/settings/hue HTTP/1.1\r\n" + head + json +
             "Content-Length: 18446744073709551615\r\n\r\n",
         413},
        // Beyond 64 bits no length is a number a body can have.
        {"PUT /api/settings/hue HTTP/1.1\r\n" + head + json +
             "Content-Length: 99999999999999999999999\r\n\r\n",
         400},
        {"POST /api/actions/recheck-input HTTP/1.1\r\n" + head + json + "\r\n", 411},
        // The guard reads the path as the parser does: this is an upload.
        {"POST /api/%75pload/gpio HTTP/1.1\r\n" + head + json + "Content-Length: 2\r\n\r\n{}", 415},
        {"POST /api/actions/recheck-input HTTP/1.1\r\n" + head + json + "Content-Length: 0\r\n\r\n",
         200},
        {"HEAD /api/status HTTP/1.1\r\n" + head + "\r\n", 200},
        {"HEAD / HTTP/1.1\r\n" + head + "\r\n", 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw_status(panel_->port(), c.request), c.status) << c.request;
    httplib::Client c = panel_->client();
    auto del = c.Delete("/api/settings/hue");
    EXPECT_EQ(del->status, 405);
    EXPECT_EQ(del->get_header_value("Allow"), "GET, HEAD, PUT");
    EXPECT_EQ(body_of(c.Get("/api/upload/gpio"))["error"], "GET is not taken here (only POST)");
}

TEST_F(WebServerTest, ARefusedRequestsBodyIsNeverTakenForARequest) {
    const std::string port = std::to_string(panel_->port());
    const std::string head = "Host: 127.0.0.1:" + port + "\r\n";
    const std::string value = "{\"value\": 55}";
    // The hidden request ends the connection itself, so the reading ends either way.
    const std::string hidden = "PUT /api/settings/brightness-r HTTP/1.1\r\n" + head +
                               "Connection: close\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               std::to_string(value.size()) + "\r\n\r\n" + value;
    // The hidden request starts where a server that reads in blocks of
    // 4 KiB would look for the next one; the padding is part of the body.
    constexpr std::size_t kBlock = 4096;
    auto carrying = [&](const std::string& line, const std::string& headers,
                        std::size_t declared = 0) {
        std::string request = line + "\r\n" + head + headers;
        const std::string length = "Content-Length: 00000\r\n\r\n";
        const std::size_t padding = kBlock - request.size() - length.size();
        if (declared == 0)
            declared = padding + hidden.size();
        return request + "Content-Length: " + std::to_string(declared) + "\r\n\r\n" +
               std::string(padding, 'x');
    };
    const std::string upload = "POST /api/upload/table HTTP/1.1";
    const std::string refusals[] = {
        carrying(upload,
                 "Origin: http://evil.example\r\nContent-Type: application/octet-stream\r\n"),
        carrying(upload, "Content-Type: text/plain\r\n"),
        carrying("PUT /api/settings/hue HTTP/1.1", "Content-Type: application/json\r\n",
                 kMaxJsonBody + 10000),
    };
    httplib::Client c = panel_->client();
    ASSERT_EQ(put(c, "brightness-r", {{"value", 0}})->status, 200);
    for (const std::string& refused : refusals) {
        for (const auto& writes : {std::vector<std::string>{refused + hidden},
                                   std::vector<std::string>{refused, hidden}}) {
            const std::vector<int> statuses = statuses_of(panel_->port(), writes);
            ASSERT_FALSE(statuses.empty()) << refused;
            EXPECT_NE(statuses.front(), 200) << refused;
            EXPECT_EQ(statuses.size(), 1u) << refused;
            EXPECT_EQ(body_of(c.Get("/api/settings/brightness-r"))["value"], 0) << refused;
        }
    }
}

TEST_F(WebServerTest, PipelinedRequestsAreAnsweredInOrderAndEachApplied) {
    const int port = panel_->port();
    const std::string get =
        "GET /api/settings/brightness-r HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\n";
    httplib::Client c = panel_->client();
    EXPECT_EQ(statuses_of(port, {raw_put(port, "brightness-r", R"({"value": 33})") +
                                 raw_put(port, "brightness-r", R"({"value": 44})",
                                         "Connection: close\r\n")}),
              (std::vector<int>{200, 200}));
    EXPECT_EQ(body_of(c.Get("/api/settings/brightness-r"))["value"], 44);
    // A refusal without a body keeps the connection for the next request.
    const std::string answers =
        answers_to(port, {"GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\n\r\n" + get + "Connection: close\r\n\r\n"});
    EXPECT_EQ(statuses_in(answers), (std::vector<int>{404, 200})) << answers;
    EXPECT_NE(answers.find(R"("value":44)"), std::string::npos) << answers;
    // A client that shuts its side after the request still gets its answer.
    EXPECT_EQ(statuses_of(port, {raw_put(port, "brightness-r", R"({"value": 45})")}, true),
              (std::vector<int>{200}));
    EXPECT_EQ(body_of(c.Get("/api/settings/brightness-r"))["value"], 45);
    ASSERT_EQ(put(c, "brightness-r", {{"value", 0}})->status, 200);
}

TEST_F(WebServerTest, HeadsThatCouldMeanTwoThingsAreRefused) {
    const int port = panel_->port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
    std::string many_fields;
    for (int i = 0; i <= 100; ++i)
        many_fields += "X-Field-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        std::string request;
        int status;
        std::string part; // of the answer
    };
    const Case cases[] = {
        {"GET /api/status HTTP/1.1\r\n" + host + "Host: elsewhere.example\r\n\r\n", 400,
         "more than one Host header"},
        {raw_put(port, "hue", R"({"value": 7})", own + "Origin: http://elsewhere.example\r\n"), 400,
         "more than one Origin header"},
        {"PUT /api/settings/hue HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: 11\r\nContent-Length: 0\r\n\r\n"
             R"({"value":7})",
         400, "error"},
        {"PUT /api/settings/hue HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: 11\r\nContent-Length: 11\r\n\r\n"
             R"({"value":7})",
         400, "more than one Content-Length header"},
        {"GET /api/status HTTP/1.1\r\n" + host + "Authorization: Bearer a\r\n" +
             "Authorization: Bearer b\r\n\r\n",
         400, "more than one Authorization header"},
        {"GET /api/status HTTP/1.1\r\n" + host + many_fields + "\r\n", 431, "100 header fields"},
        {"GET /api/status HTTP/1.1\r\n" + host + "X-Long: " + std::string(17 * 1024, 'a') +
             "\r\n\r\n",
         431, "16384 bytes"},
        {"BREW /api/status HTTP/1.1\r\n" + host + "\r\n", 405,
         "Allow: GET, HEAD, PUT, POST, DELETE\r\n"},
        {"POST /api/status HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n",
         405, "Allow: GET, HEAD\r\n"},
        {"PUT /index.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405,
         "Allow: GET, HEAD\r\n"},
        {raw_put(port, "hue", R"({"value":7,"value":8})"), 400, "'value' more than once"},
    };
    httplib::Client c = panel_->client();
    ASSERT_EQ(put(c, "hue", {{"value", 0}})->status, 200);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request.substr(0, 200));
        // The connection ends with the answer, refused or not.
        std::string request = k.request;
        request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
        const std::string answer = answers_to(port, {request});
        EXPECT_EQ(statuses_in(answer), std::vector<int>{k.status}) << answer.substr(0, 500);
        EXPECT_NE(answer.find(k.part), std::string::npos) << answer.substr(0, 500);
    }
    EXPECT_EQ(body_of(c.Get("/api/settings/hue"))["value"], 0);
}

// The data of every whole event of that type on the stream, in order.
std::vector<json> events_of(const std::string& stream, const std::string& type) {
    std::vector<json> out;
    const std::string head = "event: " + type + "\ndata: ";
    for (std::size_t at = stream.find(head); at != std::string::npos;
         at = stream.find(head, at + 1)) {
        const std::size_t from = at + head.size();
        const std::size_t to = stream.find('\n', from);
        if (to != std::string::npos)
            out.push_back(json::parse(stream.substr(from, to - from)));
    }
    return out;
}

TEST_F(WebServerTest, AChangeSendsEveryTabWhatItMovedAsTheBoardReadsItBack) {
    httplib::Client c = panel_->client();
    ASSERT_EQ(put(c, "layout", {{"value", "single"}})->status, 200);
    ASSERT_EQ(put(c, "layout", {{"value", "sbs"}, {"channel", 0}})->status, 200);
    auto listing = c.Get("/api/settings?channel=0");
    ASSERT_EQ(listing->status, 200);
    json width;
    const json all = body_of(listing);
    for (const json& g : all["groups"])
        for (const json& e : g["settings"])
            if (e["name"] == "window-width")
                width = e["value"];
    EXPECT_EQ(width, 1280);
    auto format = put(c, "output-format", {{"value", "1280x720p60"}, {"output", 2}});
    ASSERT_EQ(format->status, 200) << format->body;
    // The stream replays what came before it, up to the marker's change.
    ASSERT_EQ(put(c, "hue", {{"value", 9}})->status, 200);
    const std::string stream = stream_until(*panel_, R"("settings":{"hue":9})");
    const std::vector<json> changed = events_of(stream, "changed");
    ASSERT_GE(changed.size(), 4u) << stream;
    // The layout's, one for each channel, then the format's, then the marker's.
    const json& layout0 = changed[changed.size() - 4];
    const json& layout1 = changed[changed.size() - 3];
    const json& timing = changed[changed.size() - 2];
    EXPECT_EQ(layout0["channel"], 0);
    EXPECT_EQ(layout0["settings"]["window-width"], 1280) << layout0;
    EXPECT_EQ(layout0["settings"]["layout"], "sbs") << layout0;
    EXPECT_EQ(layout0["status"]["layout"], "sbs") << layout0;
    EXPECT_EQ(layout0["pictures"], true);
    EXPECT_TRUE(layout0["time"].is_string());
    EXPECT_EQ(layout1["channel"], 1);
    EXPECT_TRUE(layout1["settings"].contains("crop-width")) << layout1;
    EXPECT_EQ(timing["output"], 2);
    EXPECT_EQ(timing["settings"]["timing-hactive"], 1280) << timing;
    EXPECT_EQ(timing["settings"]["output-format"]["name"], "1280x720p60") << timing;
    EXPECT_EQ(timing["status"]["outputs"][1]["hactive"], 1280) << timing;
    EXPECT_TRUE(changed.back()["status"].is_null());
    ASSERT_EQ(put(c, "layout", {{"value", "single"}})->status, 200);
    ASSERT_EQ(put(c, "hue", {{"value", 0}})->status, 200);
    ASSERT_EQ(put(c, "output-format", {{"value", "1920x1080p60"}, {"output", 2}})->status, 200);
}

TEST_F(WebServerTest, AWriteOnlySettingShowsWhatWasSentAndEveryEntryItsGroup) {
    httplib::Client c = panel_->client();
    auto entry = [&](const std::string& name, int channel) {
        json j = body_of(c.Get(("/api/settings?channel=" + std::to_string(channel)).c_str()));
        for (const json& g : j["groups"])
            for (const json& e : g["settings"])
                if (e["name"] == name)
                    return std::pair{g["name"], e};
        return std::pair{json(), json()};
    };
    const auto [group, freeze] = entry("freeze", 1);
    ASSERT_EQ(freeze["readable"], false) << freeze;
    EXPECT_EQ(freeze["group"], group);
    auto on = put(c, "freeze", {{"value", "on"}, {"channel", 1}});
    ASSERT_EQ(on->status, 200);
    EXPECT_EQ(entry("freeze", 1).second["sent"], body_of(on)["value"]);
    EXPECT_TRUE(entry("freeze", 0).second["sent"].is_null());
    auto off = put(c, "freeze", {{"value", "off"}, {"channel", 1}});
    ASSERT_EQ(off->status, 200);
    EXPECT_NE(body_of(off)["value"], body_of(on)["value"]);
    EXPECT_EQ(entry("freeze", 1).second["sent"], body_of(off)["value"]);
    EXPECT_EQ(entry("timing-rate", 0).second["step"], 0.01);
    EXPECT_FALSE(entry("hue", 0).second.contains("step"));
}

TEST(WebServerBoard, AKilledBoardIsLostWithItsSignalAndAReconnectBringsItBack) {
    Panel panel;
    httplib::Client c = panel.client();
    ASSERT_EQ(kill(panel.board_pid(), SIGKILL), 0);
    // The server notices on its own and says so on the stream.
    const std::string stream = stream_until(panel, R"("state":"lost")");
    EXPECT_NE(stream.find("signal 9"), std::string::npos) << stream;
    auto status = c.Get("/api/status");
    ASSERT_EQ(status->status, 200);
    EXPECT_EQ(body_of(status)["board"], "lost");
    EXPECT_EQ(body_of(status)["reason"], "the simulated board ended by signal 9 (Killed)");
    EXPECT_FALSE(body_of(status).contains("firmware"));
    auto refused = put(c, "hue", {{"value", 1}});
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(body_of(refused)["board"], "lost");
    EXPECT_EQ(body_of(refused)["error"],
              "the board is lost: the simulated board ended by signal 9 (Killed)");
    auto back = c.Post("/api/board/reconnect", "", "application/json");
    ASSERT_EQ(back->status, 200) << back->body;
    EXPECT_EQ(body_of(back)["board"], "ok");
    auto again = c.Get("/api/status");
    ASSERT_EQ(again->status, 200);
    EXPECT_EQ(body_of(again)["board"], "ok");
    EXPECT_TRUE(body_of(again)["firmware"].is_string());
    EXPECT_EQ(put(c, "hue", {{"value", 1}})->status, 200);
    EXPECT_NE(stream_until(panel, R"("state":"ok")").find("event: board"), std::string::npos);
}

TEST(WebServerBoard, AStreamPastTheBoundIsRefusedWithAJsonAnswer) {
    Panel panel;
    const std::string request =
        "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(panel.port()) + "\r\n\r\n";
    std::vector<int> open;
    for (int i = 0; i < 8; ++i) {
        const int fd = connect_to(panel.port());
        ASSERT_GE(fd, 0);
        (void)!write(fd, request.data(), request.size());
        char head[512];
        ASSERT_GT(read(fd, head, sizeof head), 0); // the stream's head: it is open
        open.push_back(fd);
    }
    auto ninth = panel.client().Get("/api/events");
    ASSERT_TRUE(ninth);
    EXPECT_EQ(ninth->status, 503);
    EXPECT_EQ(ninth->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(body_of(ninth)["error"], "too many event streams are open (at most 8)");
    for (int fd : open)
        close(fd);
}

TEST(WebServerAddress, ASecondServerOnAServedPortIsRefusedAndTheToolExitsWith5) {
    Panel panel;
    WebServer second(
        {&panel.board(), {}}, {},
        HttpAddress{"127.0.0.1", panel.port(), "127.0.0.1:" + std::to_string(panel.port())});
    EXPECT_THROW(second.bind(), DeviceError);
    const std::string command = std::string(C812CTL_BINARY) +
                                " --sim serve --http 127.0.0.1:" + std::to_string(panel.port()) +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(WebServerToken, AwayFromLoopbackEveryApiRequestNeedsTheToken) {
    Panel panel("0.0.0.0");
    const std::string& token = panel.server().token();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_NE(panel.server().url().find("#token=" + token), std::string::npos);
    httplib::Client c = panel.client();
    auto none = c.Get("/api/status");
    EXPECT_EQ(none->status, 401);
    EXPECT_EQ(none->get_header_value("WWW-Authenticate"), "Bearer");
    EXPECT_EQ(c.Get("/api/status", {{"Authorization", "Bearer " + std::string(64, '0')}})->status,
              401);
    EXPECT_EQ(c.Get("/api/status", {{"Authorization", token}})->status, 401);
    EXPECT_EQ(put(c, "hue", {{"value", 1}})->status, 401);
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    EXPECT_EQ(c.Get("/api/status", auth)->status, 200);
    // The scheme's name is compared without case.
    EXPECT_EQ(c.Get("/api/status", {{"Authorization", "bearer " + token}})->status, 200);
    // Every address of the machine is offered, each with the token.
    const std::vector<std::string> urls = panel.server().urls();
    EXPECT_NE(std::find(urls.begin(), urls.end(),
                        "http://127.0.0.1:" + std::to_string(panel.port()) + "/#token=" + token),
              urls.end());
    for (const std::string& u : urls)
        EXPECT_EQ(u.find("0.0.0.0"), std::string::npos) << u;
    EXPECT_EQ(put(c, "hue", {{"value", 1}}, auth)->status, 200);
    httplib::Headers elsewhere = auth;
    elsewhere.emplace("Origin", "http://elsewhere.example");
    EXPECT_EQ(put(c, "hue", {{"value", 1}}, elsewhere)->status, 403);
    // The page's own files carry no board data and are served without it.
    EXPECT_EQ(c.Get("/")->status, 200);
}

TEST(WebServerStop, AStopDuringAnUploadAbandonsItAndTheBoardTakesCommandsAgain) {
    Panel panel;
    int status = 0;
    json answer;
    std::thread uploader([&] {
        httplib::Client c = panel.client();
        auto r = c.Post("/api/upload/program", std::string(kMaxUploadSize, 'x'),
                        "application/octet-stream");
        status = r ? r->status : -1;
        answer = r ? body_of(r) : json();
    });
    // The upload is under way once its first progress comes.
    std::string stream;
    panel.client().Get("/api/events", [&](const char* data, std::size_t n) {
        stream.append(data, n);
        return stream.find("event: progress") == std::string::npos;
    });
    httplib::Client c = panel.client();
    EXPECT_EQ(c.Get("/api/status")->status, 503);
    EXPECT_EQ(c.Get("/api/actions")->status, 200);
    // A second upload is refused before its body is read: none is sent (a
    // server that waited for it would give up reading and answer no 503).
    EXPECT_EQ(raw_status(panel.port(), "POST /api/upload/table HTTP/1.1\r\nHost: 127.0.0.1:" +
                                           std::to_string(panel.port()) +
                                           "\r\nContent-Type: application/octet-stream\r\n"
                                           "Content-Length: 1000\r\n\r\n"),
              503);

    panel.stop();
    uploader.join();
    EXPECT_EQ(status, 503) << answer;
    EXPECT_EQ(answer["abandoned"], true);
    EXPECT_EQ(answer["installed"], false);
    ASSERT_FALSE(answer["board-lines"].empty());
    EXPECT_EQ(answer["board-lines"].back(), "Upload abandoned: no data for 10 s");
    // The board left upload mode: it answers commands.
    EXPECT_FALSE(panel.board().status().firmware.empty());
}

TEST(WebServerStop, AStopRightAfterTheStartEndsTheServer) {
    Panel panel;
    panel.stop();
    for (int i = 0; i < 20; ++i) {
        WebServer server({&panel.board(), {}}, {}, HttpAddress{"127.0.0.1", 0, "127.0.0.1:0"});
        server.bind();
        std::thread serving([&] { server.run(); });
        server.stop();
        serving.join();
    }
}

TEST(WebServerAddress, ADualStackPanelTakesIpv4ClientsByTheirAddress) {
    Panel panel("::");
    const httplib::Headers auth = {{"Authorization", "Bearer " + panel.server().token()}};
    const std::string port = std::to_string(panel.port());
    httplib::Client v4 = panel.client();
    // The connection arrives at ::ffff:127.0.0.1, which is loopback.
    for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port}) {
        httplib::Headers headers = auth;
        headers.emplace("Host", host);
        EXPECT_EQ(v4.Get("/api/status", headers)->status, 200) << host;
        EXPECT_EQ(v4.Get("/", headers)->status, 200) << host;
    }
    httplib::Headers elsewhere = auth;
    elsewhere.emplace("Host", "[::ffff:127.0.0.2]:" + port);
    EXPECT_EQ(v4.Get("/api/status", elsewhere)->status, 403);
    httplib::Client v6("::1", panel.port());
    httplib::Headers over_v6 = auth;
    over_v6.emplace("Host", "[::1]:" + port);
    EXPECT_EQ(v6.Get("/api/status", over_v6)->status, 200);
}

TEST(WebServerAddress, AddressesAreParsedAndLoopbackKnown) {
    std::string error;
    auto a = parse_http_address("127.0.0.1:8812", error);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 8812);
    auto v6 = parse_http_address("[::1]:9000", error);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    for (const char* bad : {"8812", ":8812", "127.0.0.1:", "127.0.0.1:70000", "[::1:80", "a:b"}) {
        EXPECT_FALSE(parse_http_address(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    for (const char* loop : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
        EXPECT_TRUE(is_loopback(loop)) << loop;
    for (const char* other : {"0.0.0.0", "::", "192.168.1.5", "example.org"})
        EXPECT_FALSE(is_loopback(other)) << other;
}

// A panel whose named presets go to a directory of its own.
class PresetPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = std::filesystem::temp_directory_path() /
                ("c812-panel-presets-" + std::to_string(getpid()));
        std::filesystem::remove_all(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        panel_ = std::make_unique<Panel>();
        unsetenv("XDG_DATA_HOME");
        c_ = std::make_unique<httplib::Client>("127.0.0.1", panel_->port());
        c_->set_read_timeout(60, 0);
    }
    void TearDown() override {
        c_.reset();
        panel_.reset();
        std::filesystem::remove_all(data_);
    }
    httplib::Result post(const std::string& target, const json& body) {
        return c_->Post(target.c_str(), body.dump(), "application/json");
    }
    json value_of(const std::string& name, int channel) {
        auto r = c_->Get(("/api/settings/" + name + "?channel=" + std::to_string(channel)).c_str());
        return body_of(r)["value"];
    }
    std::filesystem::path data_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<httplib::Client> c_;
};

TEST_F(PresetPanel, APresetIsDiffedAndLoadedFromTheBodyAndByName) {
    auto saved = c_->Get("/api/preset");
    ASSERT_EQ(saved->status, 200) << saved->body;
    json preset = body_of(saved);
    EXPECT_EQ(preset["format"], "c812-preset");
    EXPECT_EQ(preset["channels"]["1"]["brightness-r"], 0);
    ASSERT_EQ(put(*c_, "brightness-r", {{"value", -10}, {"channel", 1}})->status, 200);

    auto diff = post("/api/preset/diff", preset);
    ASSERT_EQ(diff->status, 200) << diff->body;
    EXPECT_EQ(body_of(diff)["differences"],
              json::parse(R"([{"place": "channel 1", "name": "brightness-r", "preset": "0",
                              "board": "-10"}])"));

    auto load = post("/api/preset/load", preset);
    ASSERT_EQ(load->status, 200) << load->body;
    EXPECT_EQ(body_of(load)["kept-otherwise"], json::array());
    EXPECT_EQ(value_of("brightness-r", 1), 0);
    const std::vector<json> changed =
        events_of(stream_until(*panel_, R"("brightness-r":0)"), "changed");
    ASSERT_FALSE(changed.empty());
    EXPECT_FALSE(changed.back()["status"].is_null());

    // Another firmware's preset is refused unless forced.
    json other = preset;
    other["firmware"] = "0.1";
    auto refused = post("/api/preset/load", other);
    EXPECT_EQ(refused->status, 409);
    EXPECT_NE(body_of(refused)["error"].get<std::string>().find("nothing was sent"),
              std::string::npos);
    EXPECT_EQ(body_of(refused)["firmware"],
              json({{"preset", "0.1"}, {"board", preset["firmware"]}}));
    EXPECT_EQ(post("/api/preset/load?force=true", other)->status, 200);
    // A format the board's mode table lacks: nothing of the preset is sent.
    ASSERT_EQ(put(*c_, "brightness-r", {{"value", -10}, {"channel", 1}})->status, 200);
    json unknown = preset;
    unknown["outputs"]["1"]["output-format"] = "9999x1p1";
    auto lacking = post("/api/preset/load", unknown);
    EXPECT_EQ(lacking->status, 400);
    EXPECT_NE(lacking->body.find("9999x1p1"), std::string::npos) << lacking->body;
    EXPECT_EQ(value_of("brightness-r", 1), -10);
    ASSERT_EQ(put(*c_, "brightness-r", {{"value", 0}, {"channel", 1}})->status, 200);

    // Named presets: saved from the board, listed, read and loaded.
    auto save = c_->Put("/api/presets/studio-a", "", "application/json");
    ASSERT_EQ(save->status, 200) << save->body;
    EXPECT_TRUE(std::filesystem::exists(data_ / "c812ctl" / "presets" / "studio-a.json"));
    EXPECT_EQ(body_of(c_->Get("/api/presets"))["presets"], json::array({"studio-a"}));
    EXPECT_EQ(body_of(c_->Get("/api/presets/studio-a"))["channels"]["1"]["brightness-r"], 0);
    ASSERT_EQ(put(*c_, "brightness-r", {{"value", -10}, {"channel", 1}})->status, 200);
    auto named = post("/api/presets/studio-a/load", json::object());
    ASSERT_EQ(named->status, 200) << named->body;
    EXPECT_EQ(value_of("brightness-r", 1), 0);
    EXPECT_EQ(c_->Get("/api/presets/studio-b")->status, 404);
    EXPECT_EQ(post("/api/presets/studio-b/load", json::object())->status, 404);
    EXPECT_EQ(c_->Get("/api/presets/..%2fpresets%2fstudio-a")->status, 400);

    // A named preset deleted is gone from the list and the directory.
    EXPECT_EQ(c_->Delete("/api/presets/..%2fstudio-a")->status, 400);
    auto gone = c_->Delete("/api/presets/studio-a");
    ASSERT_EQ(gone->status, 200) << gone->body;
    EXPECT_FALSE(std::filesystem::exists(data_ / "c812ctl" / "presets" / "studio-a.json"));
    EXPECT_EQ(body_of(c_->Get("/api/presets"))["presets"], json::array());
    EXPECT_EQ(c_->Delete("/api/presets/studio-a")->status, 404);
}

TEST_F(PresetPanel, ResetsAnswerTheDefaultsAsReadBack) {
    ASSERT_EQ(put(*c_, "hue", {{"value", 9}, {"channel", 1}})->status, 200);
    ASSERT_EQ(put(*c_, "brightness-g", {{"value", 7}, {"channel", 1}})->status, 200);
    auto one = post("/api/settings/hue/reset", {{"channel", 1}});
    ASSERT_EQ(one->status, 200) << one->body;
    EXPECT_EQ(body_of(one)["settings"], json({{"hue", 0}}));
    EXPECT_EQ(value_of("brightness-g", 1), 7);
    auto group = post("/api/reset", {{"group", "channel"}, {"channel", 1}});
    ASSERT_EQ(group->status, 200) << group->body;
    EXPECT_EQ(body_of(group)["settings"]["brightness-g"], 0);
    EXPECT_EQ(value_of("brightness-g", 1), 0);
    ASSERT_EQ(put(*c_, "layout", {{"value", "sbs"}})->status, 200);
    auto all = post("/api/reset", {{"all", true}});
    ASSERT_EQ(all->status, 200) << all->body;
    EXPECT_EQ(body_of(all)["settings"]["layout"], "pip");
}

TEST_F(PresetPanel, TheServerKeepsTheSixAxisSetItSentForTheBoardKeepsNone) {
    auto before = c_->Get("/api/six-axis?channel=1");
    ASSERT_EQ(before->status, 200) << before->body;
    EXPECT_EQ(body_of(before)["sent"], false);
    EXPECT_EQ(body_of(before)["kept-by-board"], false);
    EXPECT_EQ(body_of(before)["set"]["red"]["gain"], 100);
    auto sent = c_->Put("/api/six-axis", R"({"channel": 1, "set": {"red": {"gain": 150}}})",
                        "application/json");
    ASSERT_EQ(sent->status, 200) << sent->body;
    // Fields a later set lacks keep the last set's.
    ASSERT_EQ(c_->Put("/api/six-axis", R"({"channel": 1, "set": {"green": {"hue": 10}}})",
                      "application/json")
                  ->status,
              200);
    json now = body_of(c_->Get("/api/six-axis?channel=1"));
    EXPECT_EQ(now["sent"], true);
    EXPECT_EQ(now["set"]["red"]["gain"], 150);
    EXPECT_EQ(now["set"]["green"]["hue"], 10);
    EXPECT_EQ(body_of(c_->Get("/api/six-axis?channel=0"))["sent"], false);
    EXPECT_EQ(body_of(c_->Get("/api/preset"))["six-axis"]["1"]["red"]["gain"], 150);
}

TEST(PresetPanelKeptOtherwise, ASettingTheBoardKeepsOtherwiseMakesTheLoadAConflictNamingIt) {
    Panel panel("127.0.0.1", [](Transport& board) {
        return std::make_unique<test::KeepsItsOwnBrightness>(board);
    });
    httplib::Client c = panel.client();
    const json preset = json::parse(R"({"format": "c812-preset", "version": 1,
        "channels": {"1": {"brightness-r": -10, "contrast-r": 120}}})");
    auto load = c.Post("/api/preset/load", preset.dump(), "application/json");
    ASSERT_EQ(load->status, 409) << load->body;
    EXPECT_EQ(body_of(load)["kept-otherwise"],
              json::parse(R"([{"place": "channel 1", "name": "brightness-r", "preset": "-10",
                              "board": "5"}])"));
    EXPECT_NE(body_of(load)["error"].get<std::string>().find("kept 1 settings otherwise"),
              std::string::npos)
        << load->body;
    // What the board did keep is loaded.
    auto contrast = c.Get("/api/settings/contrast-r?channel=1");
    EXPECT_EQ(body_of(contrast)["value"], 120) << contrast->body;
}

} // namespace
} // namespace c812::host

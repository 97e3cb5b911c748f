// What a board sends, as the host library reads it: the input is the byte
// stream from the board, cut into reads of varying size, through the line
// reader, the reply decoding and every query's value extraction, the mode
// table reader and the register console parsers. Nothing the board sends
// may crash the host or make it wait without a bound.
#include "board_control.h"
#include "fuzz_target.h"
#include "register_access.h"

#include <string>
#include <utility>

namespace {

// The board's side: each read hands over the next piece of the input; once
// it is used up the line is gone, as when a board is unplugged. The link's
// marker queries are answered when the input says so, so that the input
// reaches the replies' readers after the link found itself in step.
class ScriptedBoard : public c812::host::Transport {
  public:
    explicit ScriptedBoard(std::string_view bytes) : bytes_(bytes) {}
    void write(std::string_view sent) override {
        const std::string_view marker = ":TOVC02000000740B";
        for (std::size_t at = 0; (at = sent.find(marker, at)) != std::string_view::npos;) {
            at += marker.size();
            markers_ += ":FRVC0601" + std::string(sent.substr(at, 2)) + "0000\r\n";
        }
    }
    std::string read(std::chrono::milliseconds timeout) override {
        // Nothing is pending when the link drains the line.
        if (timeout.count() == 0)
            return {};
        if (bytes_.empty())
            throw c812::host::DeviceError("the board closed the line");
        // The first byte of each piece gives its length, so reads split
        // lines and line ends anywhere; its top bit answers the markers.
        if ((bytes_.front() & 0x80) != 0 && !markers_.empty()) {
            bytes_.remove_prefix(1);
            return std::exchange(markers_, {});
        }
        std::size_t n = 1 + static_cast<unsigned char>(bytes_.front()) % 64;
        bytes_.remove_prefix(1);
        n = std::min(n, bytes_.size());
        std::string piece(bytes_.substr(0, n));
        bytes_.remove_prefix(n);
        return piece;
    }

  private:
    std::string_view bytes_;
    std::string markers_;
};

template <typename F> void attempt(F&& f) {
    try {
        f();
    } catch (const c812::host::NoReply&) {
    } catch (const c812::host::DeviceError&) {
    } catch (const c812::host::BoardRefused&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace c812::host;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ScriptedBoard board(bytes);
    BoardLink link(board, std::chrono::milliseconds(1000));
    BoardControl control(link);
    RegisterAccess registers(link);
    std::vector<const Setting*> all;
    for (const Setting& s : settings())
        all.push_back(&s);
    attempt([&] { control.get(all, {1, 2}); });
    attempt([&] { control.mode_table(); });
    attempt([&] { registers.dump(23); });
    attempt([&] { registers.i2c_dump(i2c_devices().front()); });
    attempt([&] { registers.write(5, 0x10, 0x1234, 2); });
    // Every line the reader can produce, decoded for every layout.
    LineReader reader;
    reader.feed(bytes);
    while (std::optional<std::string> line = reader.next()) {
        if (std::optional<Reply> reply = decode_reply(*line)) {
            for (const Setting& s : settings())
                (void)reply_value(s, *reply);
        }
    }
    return 0;
}

#include "upload.h"

#include "command_table.h"
#include "core/link_format.h"
#include "named.h"

#include <algorithm>
#include <chrono>

namespace c812::host {
namespace {

constexpr UploadKind kKinds[] = {
    {"program", "C812A", 1, "Firmware error"},
    {"table", "ORVANTA_SigModeTBL.csv", 2, "Format TBL error"},
    {"gpio", "C81X_GPIO_Driver.ko", 4, "GPIO Driver error"},
};

// Lines with which the board ends an upload before its last block.
constexpr std::string_view kAbandoned = "Upload abandoned:";
constexpr std::string_view kEndedEarly[] = {"Upload refused:", kAbandoned};

bool is_verdict(const UploadKind& kind, std::string_view line) {
    if (line.find(kind.failure) != std::string_view::npos)
        return true;
    for (std::string_view early : kEndedEarly) {
        if (line.find(early) != std::string_view::npos)
            return true;
    }
    return false;
}

enum class Answer { Ack, Verdict, Silence };

// Waits for the acknowledgement of what was just sent; the lines before it
// are kept. A verdict ends the wait: the board takes no more blocks, and
// for a complete file it comes before the last acknowledgement.
Answer wait_ack(BoardLink& link, const UploadKind& kind, std::vector<std::string>& lines,
                std::chrono::milliseconds longer = {}) {
    const BoardLink::Clock::time_point deadline = link.deadline() + longer;
    for (;;) {
        std::optional<std::string> line = link.next_line(deadline);
        if (!line)
            return Answer::Silence;
        if (std::optional<Reply> r = decode_reply(*line); r && r->is_ack)
            return Answer::Ack;
        lines.push_back(*line);
        if (is_verdict(kind, *line))
            return Answer::Verdict;
    }
}

// How often a wait for the board to give an upload up asks whether to end
// at once.
constexpr std::chrono::milliseconds kHurrySlice(100);

// Waits for the board to end an upload whose blocks stopped coming.
UploadResult give_up(BoardLink& link, std::vector<std::string> lines,
                     const std::function<bool()>& hurry) {
    // Whatever the board answers next belongs to the upload.
    link.mark_out_of_step();
    const BoardLink::Clock::time_point deadline =
        BoardLink::Clock::now() + std::chrono::milliseconds(link::kUploadIdleLimitMs) +
        link.timeout();
    for (;;) {
        if (hurry && hurry())
            return {false, std::move(lines), true, true};
        const BoardLink::Clock::time_point now = BoardLink::Clock::now();
        if (now >= deadline)
            throw NoReply("the board did not give up the abandoned upload");
        std::optional<std::string> line = link.next_line(std::min(deadline, now + kHurrySlice));
        if (!line)
            continue;
        lines.push_back(*line);
        if (line->find(kAbandoned) != std::string::npos)
            return {false, std::move(lines), true};
    }
}

// What the board may spend on verifying and installing the complete file
// before its last acknowledgement, beyond a reply's timeout.
constexpr std::chrono::milliseconds kInstall(10000);

} // namespace

std::span<const UploadKind> upload_kinds() {
    return kKinds;
}

const UploadKind* find_upload_kind(std::string_view name) {
    return find_named(upload_kinds(), name);
}

std::size_t UploadStream::blocks() const {
    return bytes.size() / link::kUploadBlockSize;
}

UploadStream build_upload_stream(std::span<const std::uint8_t> file) {
    UploadStream s;
    s.file_size = static_cast<std::uint32_t>(file.size());
    unsigned sum = 0;
    for (std::uint8_t b : file)
        sum += b;
    s.checksum = static_cast<std::uint16_t>(sum & 0xFFFF);
    std::size_t total = link::kUploadHeaderSize + file.size();
    std::size_t blocks = (total + link::kUploadBlockSize - 1) / link::kUploadBlockSize;
    s.bytes.assign(blocks * link::kUploadBlockSize, 0);
    for (int i = 0; i < 4; ++i)
        s.bytes[link::kUploadSizeOffset + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(s.file_size >> (24 - 8 * i));
    s.bytes[link::kUploadChecksumOffset] = static_cast<std::uint8_t>(s.checksum >> 8);
    s.bytes[link::kUploadChecksumOffset + 1] = static_cast<std::uint8_t>(s.checksum);
    std::copy(file.begin(), file.end(), s.bytes.begin() + link::kUploadHeaderSize);
    return s;
}

UploadResult upload(BoardLink& link, const UploadKind& kind, const UploadStream& stream,
                    const std::function<void(const UploadProgress&)>& progress,
                    const std::function<bool()>& abandon, const std::function<bool()>& hurry) {
    auto abandoned = [&] { return abandon && abandon(); };
    if (abandoned())
        return {false, {}, true};
    link.ensure_in_step();
    auto start = std::chrono::steady_clock::now();
    auto report = [&](std::size_t sent) {
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        progress({sent, stream.bytes.size(), elapsed.count()});
    };
    std::vector<std::string> lines;
    // The board reads blocks as soon as it has acknowledged the command, so
    // nothing may follow the command line before that.
    link.send_raw(encode({proto::kUpload, kind.function}) + "\n");
    Answer answer = wait_ack(link, kind, lines);
    if (answer == Answer::Silence) {
        link.mark_out_of_step();
        throw NoReply("no reply from the board to the upload command");
    }
    if (answer == Answer::Verdict) {
        link.mark_out_of_step();
        return {false, lines};
    }
    report(0);
    const std::size_t blocks = stream.blocks();
    for (std::size_t k = 0; k < blocks; ++k) {
        if (abandoned())
            return give_up(link, lines, hurry);
        const auto* block = stream.bytes.data() + k * link::kUploadBlockSize;
        link.send_raw(
            std::string_view(reinterpret_cast<const char*>(block), link::kUploadBlockSize));
        answer =
            wait_ack(link, kind, lines, k + 1 == blocks ? kInstall : std::chrono::milliseconds(0));
        if (answer == Answer::Verdict) {
            // Its reasons may go on after the verdict.
            link.mark_out_of_step();
            return {false, lines};
        }
        if (answer == Answer::Silence) {
            link.mark_out_of_step();
            throw NoReply("no reply from the board to block " + std::to_string(k + 1) + " of " +
                          std::to_string(blocks) + ": it stopped acknowledging");
        }
        report((k + 1) * link::kUploadBlockSize);
    }
    return {true, {}};
}

} // namespace c812::host

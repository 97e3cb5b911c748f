#include "hostlink/snapshot_command.h"

#include "hostlink/framing.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace c812::test {
namespace {

class RecordingSnapshot : public Snapshot {
  public:
    bool take(const std::string& path, std::vector<SnapshotFile>& files,
              std::string& error) override {
        paths.push_back(path);
        if (refuse) {
            error = "output 1 has no active area";
            return false;
        }
        files = {{path, ""}, {"second.png", second_error}};
        return true;
    }
    std::vector<std::string> paths;
    bool refuse = false;
    std::string second_error;
};

class SnapshotCommandTest : public SimFixture {
  protected:
    std::string line(const std::string& text) {
        console.send(text);
        Communicate_Device_RW();
        return console.take_out();
    }
    RecordingSnapshot snapshot;
};

TEST_F(SnapshotCommandTest, OnTheBoardItSaysThatItNeedsTheSimulator) {
    EXPECT_EQ(line("snapshot out.png\n"), "snapshot: needs the simulated board (C812A --sim)\n");
}

TEST_F(SnapshotCommandTest, TheNameIsPassedWholeAndEveryFileWrittenIsReported) {
    g.os.snapshot = &snapshot;
    // Words the console acts on elsewhere stay part of the file name.
    EXPECT_EQ(line("snapshot  quit-read-write.png \r\n"),
              "snapshot: wrote quit-read-write.png\nsnapshot: wrote second.png\n");
    EXPECT_EQ(g.Quit, 0);
    EXPECT_EQ(snapshot.paths, std::vector<std::string>{"quit-read-write.png"});
    // Each file's own result.
    snapshot.second_error = "No space left on device";
    EXPECT_EQ(
        line("snapshot x.png\n"),
        "snapshot: wrote x.png\nsnapshot: cannot write second.png: No space left on device\n");
    snapshot.refuse = true;
    EXPECT_EQ(line("snapshot y.png\n"), "snapshot: output 1 has no active area\n");
    EXPECT_EQ(line("snapshot\n"), "snapshot: usage: snapshot FILE.png\n");
    EXPECT_EQ(snapshot.paths.size(), 3u);
    EXPECT_FALSE(Console_Snapshot("snapshots x.png"));
}

} // namespace
} // namespace c812::test

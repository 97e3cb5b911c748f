/*
 * Sends snapshot lines through the host intake and checks the name handed to the Snapshot object
 * in the globals, and the reports printed from its result.
 */
#include "hostlink/snapshot_command.h"

#include "hostlink/framing.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace c812::test {
namespace {

// Writes no picture. It notes each path before it looks at the failure switch, so failed attempts
// are counted as well.
class RecordingSnapshot : public Snapshot {
  public:
    bool take(const std::string& path, std::vector<std::string>& written,
              std::string& error) override {
        paths.push_back(path);
        if (fail) {
            error = "cannot write " + path;
            return false;
        }
        // A second name proves that each written file gets its own report line.
        written = {path, "second.png"};
        return true;
    }
    std::vector<std::string> paths;
    bool fail = false;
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
    snapshot.fail = true;
    EXPECT_EQ(line("snapshot /nowhere/x.png\n"), "snapshot: cannot write /nowhere/x.png\n");
    EXPECT_EQ(line("snapshot\n"), "snapshot: usage: snapshot FILE.png\n");
    // The good and the failed attempt; the line without a name never reached the object.
    EXPECT_EQ(snapshot.paths.size(), 2u);
    // The command must be a whole word, so "snapshots" is left to others.
    EXPECT_FALSE(Console_Snapshot("snapshots x.png"));
}

} // namespace
} // namespace c812::test

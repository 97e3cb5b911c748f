// The simulated board's pictures of its outputs, as PNG files.
#pragma once

#include "platform/snapshot.h"
#include "sim/chip_model.h"

namespace c812::sim {

class SnapshotWriter : public Snapshot {
  public:
    explicit SnapshotWriter(ChipModel& chip) : chip_(chip) {}
    bool take(const std::string& path, std::vector<SnapshotFile>& files,
              std::string& error) override;

    // "out.png" -> "out-2.png".
    static std::string second_output_path(const std::string& path);

  private:
    ChipModel& chip_;
};

} // namespace c812::sim

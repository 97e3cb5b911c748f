#include "setting_listing.h"

namespace c812::host {

std::vector<SettingGroup> setting_groups() {
    std::vector<SettingGroup> groups = {{"Channel settings", {}},
                                        {"Output settings", {}},
                                        {"Board settings", {}},
                                        {"Read-only values", {}}};
    for (const Setting& s : settings()) {
        std::size_t group = 3;
        if (s.settable())
            group = s.scope == Scope::Channel ? 0 : s.scope == Scope::Output ? 1 : 2;
        groups[group].settings.push_back(&s);
    }
    return groups;
}

std::vector<std::optional<int>> listed_values(BoardControl& board, const Selection& selection) {
    // Reading clears a flag the board keeps for its host: a listing leaves it be.
    std::vector<const Setting*> read;
    std::vector<std::size_t> index;
    const std::span<const Setting> all = settings();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].readable() && !all[i].read_clears) {
            read.push_back(&all[i]);
            index.push_back(i);
        }
    }
    std::vector<std::optional<int>> got = board.get(read, selection);
    std::vector<std::optional<int>> values(all.size());
    for (std::size_t k = 0; k < read.size(); ++k)
        values[index[k]] = got[k];
    return values;
}

} // namespace c812::host

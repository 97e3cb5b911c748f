#include "register_commands.h"

#include "register_access.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace c812::host {

namespace {

// i2cdump's layout: 16 registers a row, then their printable characters.
ordered_json dump(const std::vector<int>& values, bool json, const std::string& what) {
    ordered_json j = {{"device", what}, {"registers", values}};
    if (json)
        return j;
    std::printf("     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n");
    for (std::size_t row = 0; row < values.size(); row += 16) {
        std::printf("%02zx: ", row);
        std::string text;
        for (std::size_t k = row; k < row + 16; ++k) {
            int v = k < values.size() ? values[k] : -1;
            if (v < 0)
                std::printf("XX ");
            else
                std::printf("%02x ", v);
            text += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : v < 0 ? 'X' : '.';
        }
        std::printf("   %s\n", text.c_str());
    }
    return j;
}

// A register transfer covers 1, 2 or 4 bytes.
int register_width(const std::string& text) {
    std::optional<long> v = parse_number(text);
    if (!v || (*v != 1 && *v != 2 && *v != 4))
        throw Refused("width: '" + text + "' is no register width (1, 2 or 4 bytes)");
    return static_cast<int>(*v);
}

const I2cDevice& i2c_device_named(const std::string& name) {
    if (const I2cDevice* d = find_i2c_device(name))
        return *d;
    std::string names;
    for (const I2cDevice& d : i2c_devices())
        names += (names.empty() ? "" : ", ") + std::string(d.name);
    throw Refused("unknown device '" + name + "' (" + names + ")");
}

ordered_json reply_json(const Reply& r) {
    if (r.is_ack)
        return {{"ack", true}};
    return {{"data", r.bytes}};
}

} // namespace

void add_reg(Tool& t) {
    auto* reg = t.app.add_subcommand("reg", "chip registers (no channel offset)");
    subcommand_group(reg);
    auto* read = reg->add_subcommand("read", "read BANK REG [WIDTH] (1, 2 or 4 bytes)");
    positionals(t, read, {"BANK", "REG", "WIDTH"}, 2);
    plan(t, read, {"reg", "read"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        int bank = static_cast<int>(number(args[0], 0, 255, "bank"));
        int r = static_cast<int>(number(args[1], 0, 255, "register"));
        int width = args[2].empty() ? 1 : register_width(args[2]);
        if (r + width > 256)
            throw Refused("register " + args[1] + " and width " + std::to_string(width) +
                          " run past the bank");
        return Step([&t, bank, r, width](Connection& c) {
            long v = RegisterAccess(c.link()).read(bank, r, width);
            if (!t.o.json)
                std::printf("0x%0*lX\n", 2 * width, v);
            return ordered_json{{"bank", bank}, {"register", r}, {"width", width}, {"value", v}};
        });
    });
    auto* write = reg->add_subcommand("write", "write BANK REG VALUE [WIDTH] (value up to 0xFFFF)");
    positionals(t, write, {"BANK", "REG", "VALUE", "WIDTH"}, 3);
    plan(t, write, {"reg", "write"}, [](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        int bank = static_cast<int>(number(args[0], 0, kConsoleBanks - 1, "bank"));
        int r = static_cast<int>(number(args[1], 0, 255, "register"));
        int value = static_cast<int>(number(args[2], 0, 0xFFFF, "value"));
        int width = !args[3].empty() ? register_width(args[3]) : (value > 0xFF ? 2 : 1);
        if (width == 1 && value > 0xFF)
            throw Refused("value: '" + args[2] + "' does not fit one byte");
        return Step([=](Connection& c) {
            RegisterAccess(c.link()).write(bank, r, value, width);
            return ordered_json{
                {"bank", bank}, {"register", r}, {"width", width}, {"value", value}};
        });
    });
    auto* dump_sub = reg->add_subcommand("dump", "registers 0x00-0x7F of BANK");
    positionals(t, dump_sub, {"BANK"}, 1);
    plan(t, dump_sub, {"reg", "dump"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        int bank = static_cast<int>(number(args[0], 0, kConsoleBanks - 1, "bank"));
        return Step([&t, bank](Connection& c) {
            return dump(RegisterAccess(c.link()).dump(bank), t.o.json,
                        "bank " + std::to_string(bank));
        });
    });
}

void add_i2c(Tool& t) {
    std::string names;
    for (const I2cDevice& d : i2c_devices())
        names += (names.empty() ? "" : ", ") + std::string(d.name);
    auto* i2c = t.app.add_subcommand("i2c", "registers of the I2C devices: " + names);
    subcommand_group(i2c);
    auto* read = i2c->add_subcommand("read", "read DEVICE REG");
    positionals(t, read, {"DEVICE", "REG"}, 2);
    plan(t, read, {"i2c", "read"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        const I2cDevice* dev = &i2c_device_named(args[0]);
        int r = static_cast<int>(number(args[1], 0, dev->registers - 1, "register"));
        return Step([&t, dev, r](Connection& c) {
            int v = RegisterAccess(c.link()).i2c_read(*dev, r);
            if (!t.o.json)
                std::printf("0x%02x\n", v);
            return ordered_json{{"device", dev->name}, {"register", r}, {"value", v}};
        });
    });
    auto* write = i2c->add_subcommand("write", "write DEVICE REG VALUE");
    positionals(t, write, {"DEVICE", "REG", "VALUE"}, 3);
    plan(t, write, {"i2c", "write"}, [](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        const I2cDevice* dev = &i2c_device_named(args[0]);
        int r = static_cast<int>(number(args[1], 0, dev->registers - 1, "register"));
        int v = static_cast<int>(number(args[2], 0, 255, "value"));
        return Step([dev, r, v](Connection& c) {
            RegisterAccess(c.link()).i2c_write(*dev, r, v);
            return ordered_json{{"device", dev->name}, {"register", r}, {"value", v}};
        });
    });
    auto* dump_sub = i2c->add_subcommand("dump", "every register of DEVICE");
    positionals(t, dump_sub, {"DEVICE"}, 1);
    plan(t, dump_sub, {"i2c", "dump"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        const I2cDevice* dev = &i2c_device_named(args[0]);
        return Step([&t, dev](Connection& c) {
            const std::vector<int> values = RegisterAccess(c.link()).i2c_dump(*dev);
            ordered_json j = dump(values, t.o.json, std::string(dev->name));
            // As i2cdump: the registers that could not be read are XX, and the
            // dump as a whole failed.
            if (const auto failed = std::count(values.begin(), values.end(), -1); failed > 0)
                throw ConsoleError(std::string(dev->name) + ": " + std::to_string(failed) + " of " +
                                   std::to_string(values.size()) +
                                   " registers could not be read (XX)");
            return j;
        });
    });
}

void add_raw(Tool& t) {
    auto* sub = t.app.add_subcommand("raw", "send GROUP FUNC [B4 B5 B6] and show the replies");
    positionals(t, sub, {"GROUP", "FUNC", "B4", "B5", "B6"}, 2);
    plan(t, sub, {"raw"}, [&t](const Given& g) {
        const std::vector<std::string> args = g.positionals();
        std::array<std::uint8_t, 5> b{};
        const char* what[] = {"group", "function", "b4", "b5", "b6"};
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!args[i].empty())
                b[i] = static_cast<std::uint8_t>(number(args[i], 0, 255, what[i]));
        }
        return Step([&t, b](Connection& c) {
            Received r = c.link().exchange(Command{b[0], b[1], b[2], b[3], b[4]});
            ordered_json replies = ordered_json::array();
            for (const Reply& x : r.replies)
                replies.push_back(reply_json(x));
            if (!t.o.json) {
                for (const std::string& l : r.lines)
                    std::printf("%s\n", l.c_str());
                for (const Reply& x : r.replies) {
                    if (x.is_ack)
                        std::printf("ack\n");
                    else
                        std::printf("reply %02x %02x %02x %02x\n", x.bytes[0], x.bytes[1],
                                    x.bytes[2], x.bytes[3]);
                }
            }
            return ordered_json{{"replies", replies}, {"lines", r.lines}};
        });
    });
}

} // namespace c812::host

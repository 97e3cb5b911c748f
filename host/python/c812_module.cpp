// The Python module c812: the public Board of libc812host with values as
// Python values, keyword arguments for channel and output, and Error as the
// exception c812.Error. The calls that wait for the board let other Python
// threads run meanwhile.
#include <c812/host.h>

#include <pybind11/chrono.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <optional>
#include <stop_token>

namespace py = pybind11;
using namespace c812::host;

namespace {

// Runs f without the interpreter lock: the board's answer may take seconds.
template <typename F> auto released(F&& f) {
    py::gil_scoped_release release;
    return f();
}

// A setting's value as Python has it: int, bool, str, float, or a format
// as {"row", "name"}; the same shapes c812ctl --json writes.
py::object python_value(const SettingValue& v) {
    switch (v.type) {
    case ValueType::boolean:
        return py::bool_(v.code != 0);
    case ValueType::choice:
        return py::str(v.text);
    case ValueType::decimal:
        return py::float_(v.number());
    case ValueType::format: {
        py::dict d;
        d["row"] = v.code;
        d["name"] = v.text;
        return d;
    }
    case ValueType::integer:
        break;
    }
    return py::int_(v.code);
}

template <typename T> py::object optional(const std::optional<T>& v) {
    return v ? py::cast(*v) : py::none();
}

// The status with c812ctl --json's keys.
py::dict status_dict(const Status& st) {
    py::dict d;
    d["firmware"] = st.firmware;
    d["layout"] = optional(st.layout);
    d["genlock-type"] = optional(st.genlock_type);
    py::list channels;
    for (const Status::Channel& c : st.channels) {
        py::dict e;
        e["channel"] = c.channel;
        e["input"] = optional(c.input);
        e["signal"] = c.signal_id.has_value();
        e["signal-id"] = optional(c.signal_id);
        e["format"] = c.signal_id ? py::object(py::str(c.format)) : py::none();
        e["field-rate"] = optional(c.field_rate_hz);
        channels.append(e);
    }
    d["channels"] = channels;
    py::list outputs;
    for (const Status::Output& o : st.outputs) {
        py::dict e;
        e["output"] = o.output;
        e["format-row"] = optional(o.format_row);
        e["format"] = o.format_row ? py::object(py::str(o.format)) : py::none();
        e["htotal"] = o.htotal;
        e["vtotal"] = o.vtotal;
        e["hactive"] = o.hactive;
        e["vactive"] = o.vactive;
        e["rate"] = optional(o.rate_hz);
        e["interlaced"] = o.interlaced;
        outputs.append(e);
    }
    d["outputs"] = outputs;
    return d;
}

py::dict format_dict(const Format& f) {
    py::dict d;
    d["row"] = f.row;
    d["name"] = f.name;
    for (const auto& [name, value] : f.fields) {
        if (value == static_cast<double>(static_cast<long>(value)))
            d[py::str(name)] = static_cast<long>(value);
        else
            d[py::str(name)] = value;
    }
    return d;
}

// Stops an upload from any thread: c812.Cancel().cancel().
struct Cancel {
    std::stop_source source;
    void cancel() { source.request_stop(); }
    bool cancelled() const { return source.stop_requested(); }
};

Board open_board(const std::optional<std::string>& port, int baud, bool sim,
                 const std::optional<std::filesystem::path>& board_program,
                 const std::optional<std::filesystem::path>& board_file,
                 const std::optional<std::filesystem::path>& work_dir, double timeout) {
    if (sim == port.has_value())
        throw Error(ErrorCategory::usage, "give port= or sim=True");
    if (!(timeout > 0))
        throw Error(ErrorCategory::usage, "timeout must be above 0 seconds");
    const std::chrono::milliseconds wait(static_cast<long>(timeout * 1000));
    if (!sim)
        return released([&] { return Board::open({*port, baud, wait}); });
    SimulationOptions o;
    o.board_program = board_program.value_or(std::filesystem::path());
    o.board_file = board_file.value_or(std::filesystem::path());
    o.work_dir = work_dir.value_or(std::filesystem::path());
    o.timeout = wait;
    return released([&] { return Board::simulate(o); });
}

// Sets a Python value through the overload of its type.
void set_value(Board& b, const std::string& name, const py::handle& value, const Target& t) {
    if (py::isinstance<py::bool_>(value)) {
        const bool v = value.cast<bool>();
        released([&] { b.set(name, v, t); });
    } else if (py::isinstance<py::int_>(value)) {
        const int v = value.cast<int>();
        released([&] { b.set(name, v, t); });
    } else if (py::isinstance<py::float_>(value)) {
        const double v = value.cast<double>();
        released([&] { b.set(name, v, t); });
    } else if (py::isinstance<py::str>(value)) {
        const std::string v = value.cast<std::string>();
        released([&] { b.set(name, v, t); });
    } else {
        throw Error(ErrorCategory::refused,
                    name + ": a value is an int, float, bool or str, not " +
                        py::str(value.get_type().attr("__name__")).cast<std::string>());
    }
}

// As c812ctl --json names them.
constexpr const char* kScopeNames[] = {"board", "channel", "output"};
constexpr const char* kTypeNames[] = {"int", "bool", "menu", "decimal", "format"};

// c812.Error, made once at import.
py::handle error_type;

} // namespace

PYBIND11_MODULE(c812, m) {
    m.doc() = "The C812A video processor board from Python: settings, status, formats, "
              "registers, I2C devices, uploads and, on the simulated board, snapshots.";
    m.attr("__version__") = std::string(library_version());

    error_type = py::register_exception<Error>(m, "Error", PyExc_RuntimeError);
    // The category and the board's lines as attributes of the Python exception.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const Error& e) {
            py::object exc = error_type(e.what());
            exc.attr("category") = std::string(category_name(e.category()));
            exc.attr("exit_status") = e.exit_status();
            exc.attr("board_lines") = e.board_lines();
            PyErr_SetObject(error_type.ptr(), exc.ptr());
        }
    });

    py::class_<Cancel>(m, "Cancel", "Stops an upload between blocks, from any thread.")
        .def(py::init<>())
        .def("cancel", &Cancel::cancel)
        .def_property_readonly("cancelled", &Cancel::cancelled);

    py::class_<Board>(m, "Board", "One board on one line; calls are serialised.")
        .def(py::init(&open_board), py::kw_only(), py::arg("port") = py::none(),
             py::arg("baud") = 115200, py::arg("sim") = false,
             py::arg("board_program") = py::none(), py::arg("board_file") = py::none(),
             py::arg("work_dir") = py::none(), py::arg("timeout") = 5.0)
        .def_property_readonly("simulated", &Board::simulated)
        .def_property_readonly("work_dir", &Board::work_dir)
        .def("firmware_version",
             [](Board& b) { return released([&] { return b.firmware_version(); }); })
        .def(
            "get",
            [](Board& b, const std::string& name, int channel, int output) {
                SettingValue v = released([&] { return b.get(name, {channel, output}); });
                return python_value(v);
            },
            py::arg("name"), py::kw_only(), py::arg("channel") = 0, py::arg("output") = 1)
        .def(
            "set",
            [](Board& b, const std::string& name, const py::object& value, int channel,
               int output) {
                set_value(b, name, value, {channel, output});
            },
            py::arg("name"), py::arg("value"), py::kw_only(), py::arg("channel") = 0,
            py::arg("output") = 1)
        .def(
            "run",
            [](Board& b, const std::string& action, std::optional<int> argument, int channel,
               int output) {
                return released([&] {
                    return argument ? b.run(action, *argument, {channel, output})
                                    : b.run(action, {channel, output});
                });
            },
            py::arg("action"), py::arg("argument") = py::none(), py::kw_only(),
            py::arg("channel") = 0, py::arg("output") = 1)
        .def("status", [](Board& b) { return status_dict(released([&] { return b.status(); })); })
        .def("formats",
             [](Board& b) {
                 py::list rows;
                 for (const Format& f : released([&] { return b.formats(); }))
                     rows.append(format_dict(f));
                 return rows;
             })
        .def(
            "read_register",
            [](Board& b, int bank, int reg, int width) {
                return released([&] { return b.read_register(bank, reg, width); });
            },
            py::arg("bank"), py::arg("reg"), py::arg("width") = 1)
        .def(
            "write_register",
            [](Board& b, int bank, int reg, long value, int width) {
                released([&] { b.write_register(bank, reg, value, width); });
            },
            py::arg("bank"), py::arg("reg"), py::arg("value"), py::arg("width") = 1)
        .def("dump_bank",
             [](Board& b, int bank) { return released([&] { return b.dump_bank(bank); }); })
        .def("i2c_read", [](Board& b, const std::string& device,
                            int reg) { return released([&] { return b.i2c_read(device, reg); }); })
        .def("i2c_write", [](Board& b, const std::string& device, int reg,
                             int value) { released([&] { b.i2c_write(device, reg, value); }); })
        .def("i2c_dump",
             [](Board& b, const std::string& device) {
                 return released([&] { return b.i2c_dump(device); });
             })
        .def(
            "upload",
            [](Board& b, const std::string& kind, const std::filesystem::path& path,
               const py::object& progress, Cancel* cancel) {
                std::stop_source own;
                std::stop_source& stop = cancel != nullptr ? cancel->source : own;
                // An exception raised by the callback stops the upload and is raised again.
                std::optional<py::error_already_set> raised;
                Board::ProgressCallback report;
                if (!progress.is_none()) {
                    report = [&](const TransferProgress& p) {
                        py::gil_scoped_acquire acquire;
                        if (raised)
                            return;
                        try {
                            progress(p.bytes_sent, p.bytes_total);
                        } catch (py::error_already_set& e) {
                            raised = std::move(e);
                            stop.request_stop();
                        }
                    };
                }
                UploadReport r =
                    released([&] { return b.upload(kind, path, report, stop.get_token()); });
                if (raised)
                    throw std::move(*raised);
                py::dict d;
                d["bytes"] = r.bytes;
                d["checksum"] = r.checksum;
                d["installed"] = !r.cancelled;
                d["cancelled"] = r.cancelled;
                return d;
            },
            py::arg("kind"), py::arg("path"), py::arg("progress") = py::none(),
            py::arg("cancel") = nullptr)
        .def("snapshot",
             [](Board& b, const std::filesystem::path& path) {
                 return released([&] { return b.snapshot(path); });
             })
        .def(
            "observe_lines",
            [](Board& b, const py::object& observer) {
                if (observer.is_none()) {
                    b.observe_lines({});
                    return;
                }
                b.observe_lines([observer](const std::string& line) {
                    py::gil_scoped_acquire acquire;
                    observer(line);
                });
            },
            "Calls observer(line) for every line the board sends; None stops it.")
        .def(
            "listen",
            [](Board& b, double seconds) {
                const std::chrono::milliseconds d(static_cast<long>(seconds * 1000));
                return released([&] { return b.listen(d); });
            },
            py::arg("seconds"));

    m.def("settings", [] {
        py::list all;
        for (const SettingInfo& s : Board::settings()) {
            py::dict d;
            d["name"] = s.name;
            d["help"] = s.help;
            d["scope"] = kScopeNames[static_cast<int>(s.scope)];
            d["type"] = kTypeNames[static_cast<int>(s.type)];
            d["range"] = s.range;
            d["choices"] = s.choices;
            d["unit"] = s.unit;
            d["readable"] = s.readable;
            d["settable"] = s.settable;
            all.append(d);
        }
        return all;
    });
    m.def("upload_kinds", &Board::upload_kinds);
    m.def("i2c_devices", &Board::i2c_devices);
}

#include "completion.h"

#include "c812_version.h"
#include "command_table.h"
#include "register_access.h"
#include "upload.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace c812::host {
namespace {

// One word in single quotes.
std::string shell_word(std::string_view word) {
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string words(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& w : list)
        out += (out.empty() ? "" : " ") + w;
    return shell_word(out);
}

// How the value of an option is completed.
std::string value_kind(const CliOption& o) {
    if (o.value.empty())
        return "flag";
    bool directory = false;
    for (const std::string& n : o.names)
        directory = directory || n.find("dir") != std::string::npos;
    std::string kind = directory                                          ? "dir"
                       : o.value == "FILE" || o.value == "DEVICE"         ? "file"
                       : !o.choices.empty()                               ? "words"
                       : o.range && o.range->second - o.range->first < 16 ? "words"
                                                                          : "any";
    for (const std::string& c : o.choices)
        kind.append(" ").append(c);
    if (kind == "words")
        for (long v = o.range->first; v <= o.range->second; ++v)
            kind.append(" ").append(std::to_string(v));
    // An optional value is taken only after "=": a word of its own is the next argument.
    return o.value_optional ? "flag=" + kind : kind;
}

// What a positional argument is completed with, by the name the tool gives it.
std::string positional_kind(const CliPositional& p) {
    std::string kind = p.name == "NAME"         ? "get"
                       : p.name == "NAME=VALUE" ? "set"
                       : p.name == "ACTION"     ? "action"
                       : p.name == "DEVICE"     ? "device"
                       : p.name == "KIND"       ? "kind"
                       : p.name == "FILE"       ? "file"
                                                : "none";
    return (p.required ? "!" : "") + kind + (p.repeats ? "*" : "");
}

struct Tables {
    std::string subcommands, options, option_kinds, positionals;
};

// The case branches of every command path ("" the tool, "reg read" a nested one);
// a command that falls through also takes its parent's options.
void add_paths(Tables& t, const CliCommand& c, const std::string& path,
               const std::vector<CliOption>& inherited) {
    std::vector<CliOption> options = c.options;
    if (c.fallthrough) {
        // Its own --channel stands before the tool's.
        for (const CliOption& o : inherited) {
            if (std::none_of(options.begin(), options.end(),
                             [&](const CliOption& own) { return own.names == o.names; }))
                options.push_back(o);
        }
    }
    std::vector<std::string> subs, names, kinds;
    for (const CliCommand& s : c.subcommands)
        subs.push_back(s.name);
    for (const CliOption& o : options) {
        for (const std::string& n : o.names) {
            if (n.rfind("--", 0) == 0)
                names.push_back(n);
            t.option_kinds += "    " + shell_word(path + " " + n) + ") echo " +
                              shell_word(value_kind(o)) + " ;;\n";
        }
    }
    for (const CliPositional& p : c.positionals)
        kinds.push_back(positional_kind(p));
    t.subcommands += "    " + shell_word(path) + ") echo " + words(subs) + " ;;\n";
    t.options += "    " + shell_word(path) + ") echo " + words(names) + " ;;\n";
    t.positionals += "    " + shell_word(path) + ") echo " + words(kinds) + " ;;\n";
    for (const CliCommand& s : c.subcommands)
        add_paths(t, s, path.empty() ? s.name : path + " " + s.name, options);
}

std::string names_where(const std::function<bool(const Setting&)>& wanted, std::string suffix) {
    std::vector<std::string> list;
    for (const Setting& s : settings())
        if (wanted(s))
            list.push_back(std::string(s.name) + suffix);
    return words(list);
}

std::string menu_values(const std::vector<std::string>& format_names) {
    std::string out;
    for (const Setting& s : settings()) {
        std::vector<std::string> values;
        if (s.type == Type::Bool)
            values = {"off", "on"};
        if (s.type == Type::Format)
            values = format_names;
        for (const MenuItem& m : s.menu)
            values.emplace_back(m.name);
        if (!values.empty() && s.settable())
            out += "    " + shell_word(s.name) + ") echo " + words(values) + " ;;\n";
    }
    return out;
}

std::string list_words() {
    std::vector<std::string> acts, devices, kinds;
    for (const Action& a : actions())
        acts.emplace_back(a.name);
    for (const I2cDevice& d : i2c_devices())
        devices.emplace_back(d.name);
    for (const UploadKind& k : upload_kinds())
        kinds.emplace_back(k.name);
    return "    get) echo " + names_where(&Setting::readable, "") + " ;;\n" + "    set) echo " +
           names_where(&Setting::settable, "=") + " ;;\n" + "    action) echo " + words(acts) +
           " ;;\n" + "    device) echo " + words(devices) + " ;;\n" + "    kind) echo " +
           words(kinds) + " ;;\n";
}

// The part of the script that does not depend on the tables.
constexpr std::string_view kDriver = R"bash(
# Offers the words of $2 that start with $1, as bash replaces them: only
# the part after the last = or : of the word (both split words for bash).
_c812ctl_offer() {
    local cur=$1 lead=${1%"${1##*[=:]}"} w
    for w in $2; do
        [[ $w == "$cur"* ]] && COMPREPLY+=("${w#"$lead"}")
    done
}

_c812ctl_value() {
    local kind=$1 cur=$2
    case $kind in
    file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    words\ *) _c812ctl_offer "$cur" "${kind#words }" ;;
    esac
}

_c812ctl() {
    COMPREPLY=()
    # Put back together what bash splits at = and : (layout=pip, scaling=16:9, --sim=FILE).
    local -a words=()
    local i w glue=0
    for ((i = 0; i <= COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if ((i > 1)) && [[ $w == [=:] || $glue == 1 ]]; then
            words[-1]+=$w
            [[ $w == [=:] ]] && glue=1 || glue=0
        else
            words+=("$w")
            glue=0
        fi
    done
    local cur=${words[-1]} path='' npos=0 pending='' kind
    for w in "${words[@]:1:${#words[@]}-2}"; do
        if [[ -n $pending ]]; then
            pending=''
        elif [[ $w == -* ]]; then
            kind=$(_c812ctl_option_kind "$path" "$w")
            [[ $w != *=* && -n $kind && $kind != flag* ]] && pending=$w
        elif [[ " $(_c812ctl_subcommands "$path") " == *" $w "* ]]; then
            path=${path:+$path }$w npos=0
        elif [[ -n $path && " $(_c812ctl_subcommands '') " == *" $w "* ]]; then
            path=$w npos=0
        else
            npos=$((npos + 1))
        fi
    done
    if [[ -n $pending ]]; then
        _c812ctl_value "$(_c812ctl_option_kind "$path" "$pending")" "$cur"
        return 0
    fi
    if [[ $cur == -*=* ]]; then
        kind=$(_c812ctl_option_kind "$path" "${cur%%=*}")
        _c812ctl_value "${kind#flag=}" "${cur#*=}"
        return 0
    fi
    if [[ $cur == -* ]]; then
        _c812ctl_offer "$cur" "$(_c812ctl_options "$path")"
        return 0
    fi
    local -a kinds
    read -ra kinds <<<"$(_c812ctl_positionals "$path")"
    local subs positional='' required=0 k
    subs=$(_c812ctl_subcommands "$path")
    for k in "${kinds[@]}"; do
        [[ $k == '!'* ]] && required=$((required + 1))
    done
    if ((npos < ${#kinds[@]})); then
        positional=${kinds[npos]}
    elif ((${#kinds[@]})) && [[ ${kinds[-1]} == *'*' ]]; then
        positional=${kinds[-1]}
    fi
    positional=${positional#!}
    positional=${positional%'*'}
    # After its required arguments a subcommand may be followed by the next one.
    if [[ -z $subs ]] && ((npos >= required)); then
        subs+=" $(_c812ctl_subcommands '')"
    fi
    case $positional in
    file) _c812ctl_value file "$cur" ;;
    set)
        if [[ $cur == *=* ]]; then
            local name=${cur%%=*} v list=''
            for v in $(_c812ctl_values "$name"); do
                list+=" $name=$v"
            done
            _c812ctl_offer "$cur" "$list"
        else
            _c812ctl_offer "$cur" "$(_c812ctl_words set)"
        fi
        ;;
    none | '') ;;
    *) _c812ctl_offer "$cur" "$(_c812ctl_words "$positional")" ;;
    esac
    [[ $cur == *=* ]] || _c812ctl_offer "$cur" "$subs"
    # A setting name waits for its value.
    for w in "${COMPREPLY[@]}"; do
        [[ $w == *= ]] || return 0
    done
    ((${#COMPREPLY[@]})) && compopt -o nospace 2>/dev/null
    return 0
}

complete -F _c812ctl c812ctl
)bash";

// The fields of one line of a comma-separated file.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start, line.find_last_not_of("\r") + 1 - start));
    return fields;
}

} // namespace

std::vector<std::string> mode_table_names(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    if (path.empty() || !std::getline(in, line))
        return names;
    const std::vector<std::string> header = fields_of(line);
    const auto column = std::find(header.begin(), header.end(), "NAME");
    if (column == header.end())
        return names;
    const auto at = static_cast<std::size_t>(column - header.begin());
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = fields_of(line);
        if (at < fields.size() && !fields[at].empty())
            names.push_back(fields[at]);
    }
    return names;
}

std::string bash_completion(const CliCommand& cli, const std::vector<std::string>& format_names) {
    Tables t;
    add_paths(t, cli, "", {});
    std::string s =
        "# bash completion of c812ctl " C812_VERSION ", generated by c812ctl --generate=bash\n"
        "# from its command line and command table.\n\n";
    s += "# The subcommands of a command path (\"\" is the tool itself).\n";
    s += "_c812ctl_subcommands() {\n    case $1 in\n" + t.subcommands + "    esac\n}\n\n";
    s += "# Its long options, with those it takes from the command it belongs to.\n";
    s += "_c812ctl_options() {\n    case $1 in\n" + t.options + "    esac\n}\n\n";
    s += "# What follows an option: flag, file, dir, any, words W... (flag=KIND: a value only "
         "after =).\n";
    s += "_c812ctl_option_kind() {\n    case \"$1 $2\" in\n" + t.option_kinds + "    esac\n}\n\n";
    s += "# Its positional arguments in order (! required, * repeated).\n";
    s += "_c812ctl_positionals() {\n    case $1 in\n" + t.positionals + "    esac\n}\n\n";
    s += "# Names from the command table.\n";
    s += "_c812ctl_words() {\n    case $1 in\n" + list_words() + "    esac\n}\n\n";
    s += "# The named values of a setting (formats: the rows of the shipped mode table).\n";
    s += "_c812ctl_values() {\n    case $1 in\n" + menu_values(format_names) + "    esac\n}\n";
    s += kDriver;
    return s;
}

} // namespace c812::host

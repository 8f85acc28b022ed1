// configconv: turns a folder of text tables into the packed binary form and back.
//   configconv to-binary <text folder> <out folder>
//   configconv to-text <binary folder> <out folder>
// The folder's tables.txt names each table's row type; the row types known here are the
// sample set's (samples/config/SampleRows.h) and the core's own.
//
// Nothing is lost quietly: every row of the input must decode, and what is written is read back
// and must give the same rows, or the tool exits 1 with a line per table naming what went wrong
// and writes nothing. Text tables may end their lines with LF or CR LF (written: CR LF). The output
// folder is written beside and swapped in whole.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigConvert.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/Files.h"
#include "samples/config/SampleRows.h"

namespace {

namespace fs = std::filesystem;
using namespace OrvaneEngineCore;
using Platform::Files;

// What went wrong per table file, in the order found.
struct Problems {
    std::string current = "tables.txt";  // the table being worked on; errors logged now belong to it
    std::string phase;                    // put before each problem: which pass found it
    std::map<std::string, std::vector<std::string>> byTable;
    std::vector<std::string> order;

    void Add(const std::string& table, const std::string& what) {
        if (!byTable.count(table)) order.push_back(table);
        byTable[table].push_back(phase + what.substr(0, what.find('\n')));
    }
};

// Passes every line to the console and files each error under the table being worked on.
struct CheckingLogger : LoggerUtility {
    ConsoleLogger console;
    Problems* problems = nullptr;
    void Debug(const std::string& m) override { console.Debug(m); }
    void Info(const std::string& m) override { console.Info(m); }
    void Warning(const std::string& m) override { console.Warning(m); }
    void Error(const std::string& m) override {
        console.Error(m);
        if (problems) problems->Add(problems->current, m);
    }
};

// A table's bytes as they are (a packed table may start with any bytes).
std::string ReadText(const fs::path& path) {
    try {
        auto bytes = Files::ReadAllBytes(path);
        return std::string(bytes.begin(), bytes.end());
    } catch (const Platform::IoError&) {
        throw ArgumentException("cannot read " + path.string());
    }
}

// A table whose lines end in LF alone is read as if they ended in CR LF; a table that uses CR LF
// anywhere keeps its text as it is (a lone LF inside a cell stays a character of the cell).
std::string WithCrLf(std::string text) {
    if (text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Name(const ConfigTableEntry& e, bool binary) { return e.file + (binary ? ".bytes" : ".txt"); }

// The entry a row of a table's store belongs to: a derived table's rows carry their type.
const ConfigTableEntry* EntryOf(const std::vector<ConfigTableEntry>& entries, ReflectType tableType, ReflectType derived) {
    for (const auto& e : entries)
        if (e.tableType == tableType && e.type == (derived ? derived : tableType)) return &e;
    return nullptr;
}

// One set of tables read into its own stores: the ids each table's file gave, and its rows.
struct Loaded {
    ThreadOperation ops{true};
    std::map<const ConfigTableEntry*, std::vector<int64_t>> ids;

    // Reads one table (text or packed) into the stores.
    void Import(const ConfigTableEntry& e, const std::string& data, bool binary, Problems& p) {
        p.current = e.file;
        try {
            ReflectType derived = e.type == e.tableType ? nullptr : e.type;
            if (binary) {
                std::vector<uint8_t> bytes(data.begin(), data.end());
                if (!ops.MConfigImporter()->ImportByte(e.tableType, bytes, derived, nullptr))
                    p.Add(e.file, "the packed table is refused");
            } else {
                ops.MConfigImporter()->Import(e.tableType, WithCrLf(data), derived, nullptr);
            }
        } catch (const std::exception& ex) {
            p.Add(e.file, ex.what());
        }
    }

    // Decodes every row of every table; a row that gives nothing is a lost row of its table.
    void ParseAll(const std::vector<ConfigTableEntry>& entries, Problems& p) {
        std::set<ReflectType> stores;
        for (const auto& e : entries) {
            if (!stores.insert(e.tableType).second) continue;
            std::vector<std::pair<int64_t, const ConfigTableEntry*>> rows;
            {
                std::lock_guard g(ConfigData::StoreLock());
                auto* d = ops.MConfigData();
                if (auto b = d->BinarySourceData(e.tableType)) {
                    for (auto& [id, info] : *b) rows.emplace_back(id, EntryOf(entries, e.tableType, info.DerivedType));
                } else if (auto t = d->TextSourceData(e.tableType)) {
                    for (auto& [id, info] : *t) rows.emplace_back(id, EntryOf(entries, e.tableType, info.DerivedType));
                }
            }
            for (auto [id, owner] : rows) {
                const ConfigTableEntry& at = owner ? *owner : e;
                p.current = at.file;
                ids[&at].push_back(id);
                std::shared_ptr<Config> row;
                try {
                    row = ops.MConfigParser()->Parse(e.tableType, id, false);
                } catch (const std::exception& ex) {
                    p.Add(at.file, ex.what());
                }
                if (!row) p.Add(at.file, "row " + std::to_string(id) + " does not decode");
            }
        }
    }
};

Loaded Load(const fs::path& dir, const std::vector<ConfigTableEntry>& entries, bool binary, Problems& p) {
    Loaded l;
    for (const auto& e : entries) {
        std::string data;
        try {
            data = ReadText(dir / Name(e, binary));
        } catch (const std::exception& ex) {
            p.Add(e.file, ex.what());
            continue;
        }
        l.Import(e, data, binary, p);
    }
    l.ParseAll(entries, p);
    return l;
}

// The converted files of every table, or nothing when a table lost anything on the way there or
// on the way back.
std::map<std::string, std::string> Convert(const fs::path& in, const std::vector<ConfigTableEntry>& entries, bool toBinary,
                                           Problems& p) {
    Loaded source = Load(in, entries, !toBinary, p);
    std::map<std::string, std::string> out;
    for (const auto& e : entries) {
        p.current = e.file;
        if (toBinary) {
            auto bytes = source.ops.getDataForExportByte(e.tableType, e.type);
            out[Name(e, true)] = std::string(bytes.begin(), bytes.end());
        } else if (auto text = source.ops.ExportStrInfo(e.tableType, e.type)) {
            out[Name(e, false)] = *text;
        } else {
            p.Add(e.file, "the table has no text form");
        }
    }
    if (!p.order.empty()) return {};

    // Read back as a player (or the next conversion) would: the same rows must come out.
    p.phase = "reading it back: ";
    Loaded again;
    for (const auto& e : entries) again.Import(e, out[Name(e, toBinary)], toBinary, p);
    again.ParseAll(entries, p);
    for (const auto& e : entries) {
        const std::set<int64_t> after(again.ids[&e].begin(), again.ids[&e].end());
        std::vector<int64_t> lost;
        for (int64_t id : source.ids[&e])
            if (!after.count(id)) lost.push_back(id);
        if (lost.empty()) continue;
        std::string list;
        for (size_t i = 0; i < lost.size() && i < 10; ++i) list += (i ? ", " : "") + std::to_string(lost[i]);
        if (lost.size() > 10) list += ", ...";
        p.Add(e.file, std::to_string(lost.size()) + " row(s) lost: " + list);
    }
    if (!p.order.empty()) return {};
    return out;
}

// Writes the files into a fresh folder beside `target`, then swaps that folder in.
void WriteFolder(const fs::path& target, const std::map<std::string, std::string>& files) {
    fs::path full = fs::absolute(target).lexically_normal();
    if (full.filename().empty()) full = full.parent_path();
    fs::path staged = full;
    staged += ".configconv-" + std::to_string(::getpid());
    Files::DeleteDirectory(staged);
    Files::CreateDirectories(staged);
    try {
        for (const auto& [name, data] : files) Files::WriteAtomic(staged / name, data);
        Files::ReplaceFolder(staged, full);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(staged, ec);
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: configconv to-binary|to-text <in folder> <out folder>\n");
        return 2;
    }
    auto logger = std::make_shared<CheckingLogger>();
    OrvaneEngineCore::Log::Init(logger);
    OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Warning;
    std::string mode = argv[1];
    if (mode != "to-binary" && mode != "to-text") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    const bool toBinary = mode == "to-binary";
    try {
        const fs::path in = argv[2];
        const std::string manifest = ReadText(in / "tables.txt");
        auto entries = ConfigConvert::ReadManifest(manifest);
        Problems problems;
        logger->problems = &problems;
        auto files = Convert(in, entries, toBinary, problems);
        logger->problems = nullptr;
        if (!problems.order.empty()) {
            for (const auto& table : problems.order) {
                const auto& list = problems.byTable[table];
                std::fprintf(stderr, "configconv: %s: %zu problem(s), first: %s\n", table.c_str(), list.size(),
                             list.front().c_str());
            }
            std::fprintf(stderr, "configconv: nothing written to %s\n", argv[3]);
            return 1;
        }
        files["tables.txt"] = manifest;
        WriteFolder(argv[3], files);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "configconv: %s\n", e.what());
        return 1;
    }
    return 0;
}

/*
 * Converts a whole folder of tables in one direction, driven by its tables.txt. Both directions
 * share one path: the manifest is resolved to row types, each listed file is imported into a
 * single ThreadOperation, the rows are parsed, and only then is each table exported and written.
 * Errors travel as exceptions, so a manifest or import that fails ends the run before the output
 * folder is created.
 */
#include "OrvaneEngineCore/Config/ConfigConvert.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Config/RepeatedLines.h"

namespace OrvaneEngineCore {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF as it stands, so packed tables arrive byte for byte and ReadManifest has
// to strip the CR itself. An empty file gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ArgumentException("cannot read " + path.string());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Written beside the target and renamed over it once complete.
void WriteAll(const fs::path& path, const std::string& data) {
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Buffered data may fail only on its way out, so the flush comes before the state check.
        // The enclosing block then closes the stream ahead of the rename, as some platforms refuse
        // to rename an open file.
        f.flush();
        if (!f) throw ArgumentException("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

// A manifest names files inside its own folder only.
bool SafeBaseName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the string
    // would end before it. "a/b" and ".." are refused, "a..b" passes.
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." &&
           name != "..";
}

ReflectType Resolve(const std::string& name, std::size_t line) {
    ReflectType t = Platform::Reflect::Registry::Instance().Find(name);
    if (!IsRowType(t)) throw ArgumentException("tables.txt line " + std::to_string(line) + ": no row type " + name);
    return t;
}

std::vector<ConfigTableEntry> Manifest(const std::string& dir) { return ConfigConvert::ReadManifest(ReadAll(fs::path(dir) / "tables.txt")); }

void ParseAll(ThreadOperation& ops, const std::vector<ConfigTableEntry>& entries) {
    for (const auto& e : entries) {
        RepeatedLines scope(e.tableType);
        for (int64_t id : ops.MConfigParser()->ParseAllId(e.tableType)) ops.MConfigParser()->Parse(e.tableType, id, false);
    }
}

}  // namespace

std::vector<ConfigTableEntry> ConfigConvert::ReadManifest(const std::string& text) {
    std::vector<ConfigTableEntry> out;
    std::size_t n = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Counted before blank and # lines are skipped, so the number in an error matches the line
        // shown by an editor.
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto cells = ConfigText::Split(line, "\t");
        if (cells.size() < 2 || cells.size() > 3 || !SafeBaseName(cells[1]))
            throw ArgumentException("tables.txt line " + std::to_string(n) + " is not: type, file[, table type]");
        ConfigTableEntry e;
        e.type = Resolve(cells[0], n);
        // Cells A, a, B mean that file a holds rows of A and joins table B; with A, a alone both
        // types are A.
        e.tableType = cells.size() == 3 ? Resolve(cells[2], n) : e.type;
        if (e.tableType != e.type && !e.type->DerivesFrom(*e.tableType))
            throw ArgumentException("tables.txt line " + std::to_string(n) + ": " + cells[0] + " does not derive from " + cells[2]);
        e.file = cells[1];
        out.push_back(e);
    }
    return out;
}

void ConfigConvert::TextToBinary(const std::string& inDir, const std::string& outDir) {
    auto entries = Manifest(inDir);
    ThreadOperation ops(true);
    for (const auto& e : entries) {
        std::string text = ReadAll(fs::path(inDir) / (e.file + ".txt"));
        ops.MConfigImporter()->Import(e.tableType, text, e.type == e.tableType ? nullptr : e.type, nullptr);
    }
    // Parsing waits until the last import is done, so the manifest order does not decide which
    // tables are present.
    ParseAll(ops, entries);
    fs::create_directories(outDir);
    for (const auto& e : entries) {
        auto bytes = ops.getDataForExportByte(e.tableType, e.type);
        WriteAll(fs::path(outDir) / (e.file + ".bytes"), std::string(bytes.begin(), bytes.end()));
    }
    // The manifest goes last, so in a fresh output folder it appears only after the tables it
    // lists.
    WriteAll(fs::path(outDir) / "tables.txt", ReadAll(fs::path(inDir) / "tables.txt"));
}

void ConfigConvert::BinaryToText(const std::string& inDir, const std::string& outDir) {
    auto entries = Manifest(inDir);
    ThreadOperation ops(true);
    for (const auto& e : entries) {
        std::string data = ReadAll(fs::path(inDir) / (e.file + ".bytes"));
        std::vector<uint8_t> bytes(data.begin(), data.end());
        if (!ops.MConfigImporter()->ImportByte(e.tableType, bytes, e.type == e.tableType ? nullptr : e.type, nullptr))
            throw BrokenDataException("the packed table " + e.file + ".bytes was refused");
    }
    ParseAll(ops, entries);
    fs::create_directories(outDir);
    for (const auto& e : entries) {
        auto text = ops.ExportStrInfo(e.tableType, e.type);
        if (!text) throw ArgumentException("the table " + e.file + " has no text form");
        WriteAll(fs::path(outDir) / (e.file + ".txt"), *text);
    }
    WriteAll(fs::path(outDir) / "tables.txt", ReadAll(fs::path(inDir) / "tables.txt"));
}

}  // namespace OrvaneEngineCore

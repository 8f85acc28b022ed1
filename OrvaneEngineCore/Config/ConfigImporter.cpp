/*
 * Splits table text into three header lines and data lines, and files each data line under the
 * integer id in its first cell. Import checks the row type, keeps the header and passes the line
 * views to ImportTextSourceData. A plain table is gathered in a fresh store and installed whole,
 * while a derived table joins the base type's store line by line when that store exists. A bad or
 * repeated id costs that line and not the import. The importer lock is held throughout, the store
 * lock just for each insertion into a shared store.
 */
#include "OrvaneEngineCore/Config/ConfigImporter.h"

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Config/ConfigUtils.h"
#include "OrvaneEngineCore/Config/RepeatedLines.h"

namespace OrvaneEngineCore {

// Recursive, so a cell callback may start another import on the same thread without blocking
// itself.
std::recursive_mutex& ConfigImporter::ImporterLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {
// Without a TAB, find gives npos and substr returns the whole line, so a one-column line is its
// own id cell.
std::string_view IdCell(std::string_view line) { return line.substr(0, line.find('\t')); }
}  // namespace

void ConfigImporter::Import(ReflectType type, const std::string& strInfo, ReflectType derivedType,
                            const ConfigDataCallBack& callBack) {
    if (!IsRowType(type)) {
        Log::Error("导入的配置类型不符合要求，type name = ", type ? type->name : std::string());
        return;
    }
    std::lock_guard importLock(ImporterLock());
    configData_->AddToConfigs(type);
    // The check answers true while the type has no text yet (ConfigManager::Contains negates it).
    // A second plain import therefore leaves the installed table as it is; RefreshStrInfo erases
    // the table first to get past this.
    if (!configData_->CheckTextSourceData(type) && !derivedType) return;

    // Lines and cells are views of the text until a row's cells are stored.
    auto lines = ConfigText::LineViews(strInfo);
    if (lines.size() < 3) throw IndexOutOfRangeException("Index was outside the bounds of the array.");
    // Row 0 holds the column types and row 2 the field names. They are split into owned strings
    // because the header outlives strInfo.
    HeaderRows head{ConfigText::Split(lines[0], "\t"), ConfigText::Split(lines[1], "\t"), ConfigText::Split(lines[2], "\t")};
    ReflectType target = derivedType ? derivedType : type;
    // A header already kept for the type is not overwritten, so a refresh has to erase it before
    // importing.
    if (ConfigUtils::CheckConfig(target, head[2], head[0], false) && !configData_->DicFileFieldInfo(target))
        configData_->AddToDicFileFieldInfo(target, std::move(head));

    // Callbacks may look rows up, so no store lock is held while the lines are collected.
    auto existing = configData_->TextSourceData(type);
    auto store = ImportTextSourceData(type, lines, derivedType, callBack, existing && derivedType ? existing.get() : nullptr);
    // A derived import into an existing store has already written there and got back an empty map;
    // installing that map would wipe the table.
    if (!derivedType || !existing) configData_->AddToTextSourceData(type, store);
}

std::shared_ptr<TextStore> ConfigImporter::ImportTextSourceData(ReflectType type, const std::vector<std::string_view>& lineArr,
                                                                ReflectType derivedType, const ConfigDataCallBack& callBack,
                                                                TextStore* existing) {
    RepeatedLines scope(type);
    auto fresh = std::make_shared<TextStore>();
    fresh->Reserve(lineArr.size());
    ReflectType target = derivedType ? derivedType : type;
    std::vector<std::string> names;
    if (callBack) {
        if (auto head = configData_->DicFileFieldInfo(target)) names = (*head)[2];
    }
    for (std::size_t n = 3; n < lineArr.size(); ++n) {
        std::string_view line = lineArr[n];
        std::string_view idCell = IdCell(line);
        if (derivedType && idCell.empty()) continue;
        if (!derivedType) {
            if (!idCell.empty() && idCell[0] == '#') continue;
            if (idCell.empty()) {
                if (RepeatedLines::Allow(type, RepeatedLine::BadId))
                        Log::Warning("配置表", type->name, "导入配置数据id错误（第", n + 1, "行 , 第1列） ： 数据id号（", idCell,
                                 "）的格式不符合要求，导入此配置数据失败!");
                continue;
            }
        }
        // The key is read before the callback runs, so a callback that rewrites the first cell
        // does not change the id the line is stored under.
        auto id = Platform::Strings::ParseInt64(idCell);
        if (!id) {
            if (RepeatedLines::Allow(type, RepeatedLine::BadIdError))
                Log::Error("配置表", type->name, "导入配置数据id错误（第", n + 1, "行 , 第1列） ： 数据id号（", idCell,
                           "）的格式不符合要求，导入此配置数据失败!");
            continue;
        }
        FileLineInfo fi;
        if (callBack) {
            // A cell beyond the header's names has no field; it is passed with an empty name.
            static const std::string none;
            auto cells = ConfigText::Split(line, "\t");
            for (std::size_t i = 0; i < cells.size(); ++i)
                callBack(static_cast<int64_t>(n), i < names.size() ? names[i] : none, cells[i]);
            fi = FileLineInfo(cells, derivedType);
        } else {
            fi = FileLineInfo::FromLine(line, derivedType);
        }
        // Taken after the callback has returned, and for one line at a time. The fresh map is
        // still local to this call and needs no lock.
        std::unique_lock storeLock(ConfigData::StoreLock(), std::defer_lock);
        if (existing) storeLock.lock();
        TextStore* into = existing ? existing : fresh.get();
        // The first line with an id wins. In a shared store this also refuses a derived line whose
        // id a base line holds.
        if (!into->TryAdd(*id, std::move(fi))) {
            if (RepeatedLines::Allow(type, RepeatedLine::DuplicateId))
                Log::Error("配置表", existing ? derivedType->name : type->name, "导入配置数据id错误（第", n + 1,
                           "行 , 第1列） ： 数据id（", idCell, "）已导入，导入此配置数据失败!");
            continue;
        }
    }
    return fresh;
}

}  // namespace OrvaneEngineCore

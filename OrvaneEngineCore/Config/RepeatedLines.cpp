/*
 * Limits repeated log lines through a per-thread list of open scopes. Each RepeatedLines object
 * enters itself on construction, Allow counts against the innermost scope for the table, and the
 * destructor reports what was held back. A scope must therefore be destroyed on the thread that
 * created it.
 */
#include "OrvaneEngineCore/Config/RepeatedLines.h"

#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngineCore {

namespace {

// Sizes the counters from the last enumerator, so a new kind must go before RecordDamaged.
constexpr std::size_t kKinds = static_cast<std::size_t>(RepeatedLine::RecordDamaged) + 1;

const char* What(RepeatedLine kind) {
    switch (kind) {
        case RepeatedLine::BadId:
        case RepeatedLine::BadIdError: return "data lines with a bad id";
        case RepeatedLine::DuplicateId: return "data lines with an id imported already";
        case RepeatedLine::NotImported: return "lookups of ids the table lacks";
        case RepeatedLine::RowFailed: return "rows that failed to parse";
        case RepeatedLine::CellFailed: return "cells that gave no value";
        case RepeatedLine::BadReference: return "references with a bad id";
        case RepeatedLine::RecordMissing: return "lookups of ids the packed table lacks";
        case RepeatedLine::RecordDamaged: return "damaged records";
    }
    return "";
}

thread_local std::vector<RepeatedLines*> tScopes;

}  // namespace

RepeatedLines::RepeatedLines(ReflectType table) : table_(table), counts_(kKinds, 0) { tScopes.push_back(this); }

RepeatedLines::~RepeatedLines() {
    // Removal is by value, so scopes need not close in reverse order.
    std::erase(tScopes, this);
    for (std::size_t k = 0; k < kKinds; ++k) {
        // With 13 lines of a kind, 10 were written and "3 more" is reported; with exactly 10
        // nothing is added.
        if (counts_[k] <= kInFull) continue;
        auto kind = static_cast<RepeatedLine>(k);
        std::size_t left = counts_[k] - kInFull;
        if (kind == RepeatedLine::BadId)
            Log::Warning("Config Type ", table_->fullName, ": ", left, " more ", What(kind), " were not written.");
        else
            Log::Error("Config Type ", table_->fullName, ": ", left, " more ", What(kind), " were not written.");
    }
}

bool RepeatedLines::Allow(ReflectType table, RepeatedLine kind) {
    for (auto it = tScopes.rbegin(); it != tScopes.rend(); ++it) {
        if ((*it)->table_ != table) continue;
        // The search stops at the first match, so an outer scope for the same table does not count
        // this line.
        return ++(*it)->counts_[static_cast<std::size_t>(kind)] <= kInFull;
    }
    return true;
}

}  // namespace OrvaneEngineCore

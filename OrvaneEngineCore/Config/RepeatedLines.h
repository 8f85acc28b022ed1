#pragma once
// Repeated log lines about one table. While a scope for a table is open on a thread (an import,
// a pass over all of its rows), the first kInFull lines of each kind are written in full and the
// rest only counted; the scope's end writes one line with the count per kind. Outside a scope
// every line is written.
#include <cstddef>
#include <vector>

#include "OrvaneEngineCore/Config/Config.h"

namespace OrvaneEngineCore {

enum class RepeatedLine {
    BadId,           // a data line whose id cell is empty (warning)
    BadIdError,      // a data line whose id cell is no number
    DuplicateId,     // a data line whose id was imported already
    NotImported,     // a lookup of an id the table lacks
    RowFailed,       // a row whose cells did not parse
    CellFailed,      // a cell that gave no value
    BadReference,    // a reference cell whose id is no number
    RecordMissing,   // a lookup of an id the packed table lacks
    RecordDamaged,   // a packed record that cannot be decoded
};

class RepeatedLines {
public:
    static constexpr std::size_t kInFull = 10;

    explicit RepeatedLines(ReflectType table);
    ~RepeatedLines();
    RepeatedLines(const RepeatedLines&) = delete;
    RepeatedLines& operator=(const RepeatedLines&) = delete;

    // Whether a line of `kind` about `table` is to be written (it is counted either way).
    static bool Allow(ReflectType table, RepeatedLine kind);

private:
    ReflectType table_;
    std::vector<std::size_t> counts_;
};

}  // namespace OrvaneEngineCore

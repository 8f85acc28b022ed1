#pragma once
// Loads a folder of packed configuration tables (as `configconv to-binary` writes them) into the
// configuration manager, parses every row and logs the manager's status report.
#include <string>

namespace Player {
// False, with the reason logged, when a table cannot be read or is refused.
bool LoadSampleTables(const std::string& folder);
}

#pragma once
// Repair of a layer whose file replacement was cut short between its renames
// (the process killed, the machine stopped): the main, index and table files
// then stand partly under their backup names, partly as new files. Owns
// nothing; works on the names derived from the main file's name.

#include <string>

namespace curvista {

// When a main, index, table or field-name file is missing while its backup
// and its finished temporary file exist, puts the previous set back: every backup
// returns to its final name, and a final file that already took its new
// content (its temporary file is gone) is deleted first. A file whose
// temporary file still exists was never moved and stays. Returns true when
// it found such a cut-short replacement. Names taken by something it cannot
// delete are left as they are.
bool GisRecoverInterruptedReplace(const std::string& mainName);

}  // namespace curvista

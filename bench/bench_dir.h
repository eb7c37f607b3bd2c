// SPDX-License-Identifier: MIT
// The scratch directory of one benchmark run.
#pragma once

#include <string>

namespace twbench {

// A directory made at start-up under $TMPDIR (else /tmp) and removed with its
// contents when the run ends.
const std::string& benchDir();

} // namespace twbench

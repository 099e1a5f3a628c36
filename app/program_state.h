#pragma once
// The program-wide state: set at start and by the option handlers, read by
// the run. One reset serves test fixtures.

#include <cstdint>
#include <string>

namespace quorrin {

/// Option bits of `runFlags`; only ever set.
inline constexpr std::int32_t FLAG_REPLACE = 1;
inline constexpr std::int32_t FLAG_HEX = 2;
inline constexpr std::int32_t FLAG_JAVASCRIPT = 4;

extern std::int32_t runFlags;
extern std::string outputPath;
extern std::string inputMask;
extern std::string programName;
extern std::string helpFooter;

/// Puts every program-wide value back to its value at start.
void resetProgramState();

}  // namespace quorrin

#pragma once
// Base64 and percent-hex kernels: a portable one, vector ones for x86
// processors that have SSSE3 or AVX2, chosen once at run time, and a NEON one
// on ARM64, which every such processor runs. Every kernel writes exactly the
// same bytes as the portable one.

#include <cstddef>
#include <vector>

namespace quorrin {

/// One implementation of the two encoders.
enum class EncodeKernel { Scalar, Ssse3, Avx2, Neon };

/// The kernels this processor can run, Scalar first, fastest last.
std::vector<EncodeKernel> availableKernels();
/// The kernel that the Fast encoders use: the last of availableKernels().
EncodeKernel fastestKernel();
/// A short lower-case name ("scalar", "ssse3", "avx2", "neon").
const char* kernelName(EncodeKernel kernel);

/// Writes the Base64 text of `in` (standard alphabet, "=" fill, no line
/// breaks; (length + 2) / 3 * 4 bytes) to `out` with `kernel`; a kernel the
/// processor lacks falls back to Scalar. Reads no byte outside `in` and
/// writes none outside the text.
void encodeBase64With(EncodeKernel kernel, const unsigned char* in, std::size_t length, char* out);
/// Writes "%XY" (upper-case hex digits) per byte of `in`, 3 * length bytes.
void encodePercentHexWith(EncodeKernel kernel, const unsigned char* in, std::size_t length,
                          char* out);

/// The same with fastestKernel().
void encodeBase64Fast(const unsigned char* in, std::size_t length, char* out);
void encodePercentHexFast(const unsigned char* in, std::size_t length, char* out);

}  // namespace quorrin

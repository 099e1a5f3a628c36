/*
 * Checks the Base64 and percent-hex encoders in two stages. The scalar kernel is pinned to literal
 * texts, and its output then serves as the reference that the other available kernels and the fast
 * entry points must match byte for byte. Most comparisons go through the encode helpers, which
 * place the output between guard bytes. On x86 a further test inspects processor state after the
 * AVX2 kernel returns, because leftover register contents change speed and not output.
 */
#include "encoding/encode_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace quorrin {
namespace {

enum class Encoding { Base64, PercentHex };

std::size_t encodedLength(Encoding encoding, std::size_t length) {
  // Base64 rounds up to whole groups of three bytes, four characters each, so padding is counted:
  // 4 bytes give (4 + 2) / 3 * 4 = 8. Percent-hex takes three characters a byte. Length 0 gives 0
  // for both.
  return encoding == Encoding::Base64 ? (length + 2) / 3 * 4 : length * 3;
}

// Encodes into a buffer with guard bytes on both sides, so a kernel that
// writes one byte too many or too few is caught.
std::string encode(EncodeKernel kernel, Encoding encoding, const unsigned char* in,
                   std::size_t length) {
  constexpr std::size_t kGuard = 64;
  const std::size_t textLength = encodedLength(encoding, length);
  // 0x7F occurs in neither encoding's output. A kernel that writes too little therefore leaves
  // 0x7F inside the returned text, where the caller's comparison finds it; the guards themselves
  // only reveal writes outside the text.
  std::string buffer(textLength + 2 * kGuard, '\x7F');
  if (encoding == Encoding::Base64)
    encodeBase64With(kernel, in, length, buffer.data() + kGuard);
  else
    encodePercentHexWith(kernel, in, length, buffer.data() + kGuard);
  const std::string guard(kGuard, '\x7F');
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function returning a string.
  EXPECT_EQ(buffer.substr(0, kGuard), guard) << "wrote before the text";
  EXPECT_EQ(buffer.substr(kGuard + textLength), guard) << "wrote past the text";
  return buffer.substr(kGuard, textLength);
}

std::string encode(EncodeKernel kernel, Encoding encoding, const std::string& bytes) {
  return encode(kernel, encoding, reinterpret_cast<const unsigned char*>(bytes.data()),
                bytes.size());
}

std::vector<unsigned char> randomBytes(std::size_t length, std::mt19937& random) {
  std::vector<unsigned char> bytes(length);
  // The cast keeps the low eight bits of each draw. With a fixed seed the same bytes come back on
  // every run, so a failing length can be reproduced.
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

TEST(EncodeKernels, ScalarBase64MatchesKnownTexts) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abcd", "YWJjZA=="},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xFF\xFF\xFF", "////"},
      {"\xFB\xEF\xBE", "++++"},
      {"\xFF", "/w=="},
      {"\xFF\xFE", "//4="},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode(EncodeKernel::Scalar, Encoding::Base64, c.bytes), c.text) << c.text;
}

TEST(EncodeKernels, ScalarBase64UsesEveryDigitInOrder) {
  // 48 bytes whose 6-bit fields count 0..63 spell the whole alphabet.
  std::string bytes;
  for (unsigned value = 0; value < 64; value += 4) {
    // Packs four consecutive 6-bit values into 24 bits. For value 0 the fields 0, 1, 2, 3 make
    // 0x001083, stored as 00 10 83 and encoded as "ABCD".
    const unsigned group = value << 18 | (value + 1) << 12 | (value + 2) << 6 | (value + 3);
    bytes += static_cast<char>(group >> 16);
    bytes += static_cast<char>(group >> 8);
    bytes += static_cast<char>(group);
  }
  EXPECT_EQ(encode(EncodeKernel::Scalar, Encoding::Base64, bytes),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(EncodeKernels, ScalarPercentHexEscapesEveryByte) {
  EXPECT_EQ(encode(EncodeKernel::Scalar, Encoding::PercentHex, ""), "");
  EXPECT_EQ(encode(EncodeKernel::Scalar, Encoding::PercentHex, "a"), "%61");
  // The explicit length keeps the leading zero byte; a plain literal would end there and give an
  // empty string.
  EXPECT_EQ(encode(EncodeKernel::Scalar, Encoding::PercentHex, std::string("\0\xFF", 2)),
            "%00%FF");
  std::string all, expected;
  const char* digits = "0123456789ABCDEF";
  for (int value = 0; value < 256; ++value) {
    all += static_cast<char>(value);
    // High nibble first, in upper case: 47 is 0x2F and becomes "%2F".
    expected += {'%', digits[value >> 4], digits[value & 15]};
  }
  EXPECT_EQ(encode(EncodeKernel::Scalar, Encoding::PercentHex, all), expected);
}

TEST(EncodeKernels, ScalarIsAlwaysAvailableAndFirst) {
  const std::vector<EncodeKernel> kernels = availableKernels();
  // Fatal, because front() and back() below are undefined on an empty vector.
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front(), EncodeKernel::Scalar);
  EXPECT_EQ(fastestKernel(), kernels.back());
#if defined(__aarch64__)
  // Every ARM64 processor has NEON: an ARM64 build never settles for scalar.
  EXPECT_EQ(kernels, (std::vector<EncodeKernel>{EncodeKernel::Scalar, EncodeKernel::Neon}));
#endif
}

TEST(EncodeKernels, EveryKernelMatchesScalarOnEveryShortLength) {
  std::mt19937 random(20240601);
  for (const Encoding encoding : {Encoding::Base64, Encoding::PercentHex}) {
    for (std::size_t length = 0; length <= 300; ++length) {
      // Exactly sized, so a sanitizer sees any read past the end.
      const std::vector<unsigned char> bytes = randomBytes(length, random);
      const std::string expected = encode(EncodeKernel::Scalar, encoding, bytes.data(), length);
      for (const EncodeKernel kernel : availableKernels()) {
        ASSERT_EQ(encode(kernel, encoding, bytes.data(), length), expected)
            << kernelName(kernel) << " length " << length;
      }
    }
  }
}

TEST(EncodeKernels, EveryKernelMatchesScalarOnLargeMisalignedBuffers) {
  std::mt19937 random(7);
  const std::size_t sizes[] = {1000, 4096, 65536 + 17, 300001, 1 << 20};
  for (const std::size_t size : sizes) {
    // Starts the input 0 to 63 bytes into the allocation, so kernels cannot rely on aligned input.
    const std::size_t offset = random() % 64;
    const std::vector<unsigned char> buffer = randomBytes(offset + size, random);
    const unsigned char* bytes = buffer.data() + offset;
    for (const Encoding encoding : {Encoding::Base64, Encoding::PercentHex}) {
      const std::string expected = encode(EncodeKernel::Scalar, encoding, bytes, size);
      for (const EncodeKernel kernel : availableKernels()) {
        // Compares inside ASSERT_TRUE so that a failure does not print both texts: 1 << 20 bytes
        // make 3,145,728 percent-hex characters.
        ASSERT_TRUE(encode(kernel, encoding, bytes, size) == expected)
            << kernelName(kernel) << " size " << size << " offset " << offset;
      }
    }
  }
}

TEST(EncodeKernels, FastEncodersMatchScalar) {
  std::mt19937 random(99);
  const std::vector<unsigned char> bytes = randomBytes(1234, random);
  std::string base64(encodedLength(Encoding::Base64, bytes.size()), '\0');
  std::string hex(encodedLength(Encoding::PercentHex, bytes.size()), '\0');
  encodeBase64Fast(bytes.data(), bytes.size(), base64.data());
  encodePercentHexFast(bytes.data(), bytes.size(), hex.data());
  EXPECT_EQ(base64, encode(EncodeKernel::Scalar, Encoding::Base64, bytes.data(), bytes.size()));
  EXPECT_EQ(hex, encode(EncodeKernel::Scalar, Encoding::PercentHex, bytes.data(), bytes.size()));
}

#if defined(__x86_64__) || defined(__i386__)
// Bit 2 of XINUSE, read with XGETBV(1): the upper halves of the vector
// registers hold something. SSE code that runs while they do is slowed down
// many times over. Nothing where the processor cannot tell.
std::optional<bool> upperHalvesInUse() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) < 0xD) return std::nullopt;
  __cpuid(1, eax, ebx, ecx, edx);
  // Without OSXSAVE the xgetbv instruction below raises an invalid-opcode fault, so this check has
  // to come first.
  if ((ecx & bit_OSXSAVE) == 0) return std::nullopt;
  __cpuid_count(0xD, 1, eax, ebx, ecx, edx);
  if ((eax & (1u << 2)) == 0) return std::nullopt;  // no XGETBV(1)
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
  return (low & 4u) != 0;
}

// Behind the compiler's back, so that it clears nothing after it.
void dirtyUpperHalves() { asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }

TEST(EncodeKernels, AvxKernelsLeaveTheUpperHalvesClear) {
  const std::vector<EncodeKernel> kernels = availableKernels();
  // Must precede dirtyUpperHalves(), whose 256-bit integer compare is itself an AVX2 instruction.
  if (std::find(kernels.begin(), kernels.end(), EncodeKernel::Avx2) == kernels.end())
    GTEST_SKIP() << "no AVX2 here";
  dirtyUpperHalves();
  const std::optional<bool> dirty = upperHalvesInUse();
  // Proves that a dirty state is visible here. Otherwise the checks below could pass without
  // showing anything, and dereferencing the optional there relies on it holding a value.
  if (!dirty || !*dirty) GTEST_SKIP() << "the processor does not report the upper halves' state";

  std::mt19937 random(5);
  // Past the vector loops and short of them, so every way out is taken.
  for (const std::size_t length : {std::size_t{20}, std::size_t{31}, std::size_t{4099}}) {
    const std::vector<unsigned char> bytes = randomBytes(length, random);
    // Sized for percent-hex, the longer of the two, so one buffer serves both: 20 bytes need 60
    // characters against 28 for Base64.
    std::string text(encodedLength(Encoding::PercentHex, length), '\0');
    for (const Encoding encoding : {Encoding::Base64, Encoding::PercentHex}) {
      // Dirtied anew before each call, so a clear state afterwards is the work of this kernel and
      // not of the previous one.
      dirtyUpperHalves();
      if (encoding == Encoding::Base64)
        encodeBase64With(EncodeKernel::Avx2, bytes.data(), length, text.data());
      else
        encodePercentHexWith(EncodeKernel::Avx2, bytes.data(), length, text.data());
      EXPECT_FALSE(*upperHalvesInUse())
          << (encoding == Encoding::Base64 ? "Base64" : "percent-hex") << ", length " << length;
    }
  }
}
#endif

}  // namespace
}  // namespace quorrin

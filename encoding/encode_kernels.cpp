#include "encoding/encode_kernels.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUORRIN_X86_KERNELS 1
#include <immintrin.h>
#else
#define QUORRIN_X86_KERNELS 0
#endif

// Every ARM64 processor has NEON (Advanced SIMD), so it needs no check.
#if defined(__aarch64__) && defined(__ARM_NEON)
#define QUORRIN_NEON_KERNELS 1
#include <arm_neon.h>
#else
#define QUORRIN_NEON_KERNELS 0
#endif

namespace quorrin {
namespace {

using Encoder = void (*)(const unsigned char* in, std::size_t length, char* out);

constexpr char kBase64Digits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two Base64 digits for every 12-bit value: one lookup per half group.
struct PairTable {
  char pair[4096][2];
};

constexpr PairTable makePairTable() {
  PairTable table{};
  for (int value = 0; value < 4096; ++value) {
    table.pair[value][0] = kBase64Digits[value >> 6];
    table.pair[value][1] = kBase64Digits[value & 63];
  }
  return table;
}

constexpr PairTable kPairs = makePairTable();

// "%XY" for every byte, with a fourth "%" so that entries may be stored four
// bytes at a time, each store's spare byte overwritten by the next one.
struct EscapeTable {
  char escape[256][4];
};

constexpr EscapeTable makeEscapeTable() {
  EscapeTable table{};
  for (int value = 0; value < 256; ++value) {
    table.escape[value][0] = '%';
    table.escape[value][1] = kHexDigits[value >> 4];
    table.escape[value][2] = kHexDigits[value & 15];
    table.escape[value][3] = '%';
  }
  return table;
}

constexpr EscapeTable kEscapes = makeEscapeTable();

void base64Scalar(const unsigned char* in, std::size_t length, char* out) {
  for (; length >= 3; length -= 3, in += 3, out += 4) {
    const unsigned group = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
    std::memcpy(out, kPairs.pair[group >> 12], 2);
    std::memcpy(out + 2, kPairs.pair[group & 0xFFF], 2);
  }
  if (length == 0) return;
  const unsigned group = unsigned(in[0]) << 16 | (length == 2 ? unsigned(in[1]) << 8 : 0u);
  std::memcpy(out, kPairs.pair[group >> 12], 2);
  out[2] = length == 2 ? kBase64Digits[(group >> 6) & 63] : '=';
  out[3] = '=';
}

void percentHexScalar(const unsigned char* in, std::size_t length, char* out) {
  if (length == 0) return;
  for (; length > 1; --length, ++in, out += 3) std::memcpy(out, kEscapes.escape[*in], 4);
  std::memcpy(out, kEscapes.escape[*in], 3);
}

#if QUORRIN_X86_KERNELS

#define QUORRIN_TARGET(isa) __attribute__((target(isa)))

// Base64, 12 bytes into 16 digits per 128-bit lane. Each 32-bit word first
// gets bytes b, a, c, b of its group a b c; two multiplies then move the four
// 6-bit fields into four bytes, and a 16-entry offset table turns each value
// into its digit.
QUORRIN_TARGET("ssse3") inline __m128i base64Fields(__m128i words) {
  const __m128i high = _mm_mulhi_epu16(_mm_and_si128(words, _mm_set1_epi32(0x0FC0FC00)),
                                       _mm_set1_epi32(0x04000040));
  const __m128i low = _mm_mullo_epi16(_mm_and_si128(words, _mm_set1_epi32(0x003F03F0)),
                                      _mm_set1_epi32(0x01000010));
  return _mm_or_si128(high, low);
}

QUORRIN_TARGET("ssse3") inline __m128i base64Ascii(__m128i values) {
  // Offset table slots: 0 upper case, 1 lower case, 2..11 digits, 12 "+",
  // 13 "/". Saturating 51 off gives 0 for letters and 1..12 for the rest;
  // adding 1 to everything past "Z" makes the slot.
  const __m128i slot = _mm_sub_epi8(_mm_subs_epu8(values, _mm_set1_epi8(51)),
                                    _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
  const __m128i offsets = _mm_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '+' - 62, '/' - 63, 0, 0);
  return _mm_add_epi8(_mm_shuffle_epi8(offsets, slot), values);
}

QUORRIN_TARGET("ssse3") inline __m128i base64Block(__m128i bytes) {
  const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  return base64Ascii(base64Fields(_mm_shuffle_epi8(bytes, spread)));
}

QUORRIN_TARGET("ssse3") void base64Ssse3(const unsigned char* in, std::size_t length, char* out) {
  // Each block reads 16 bytes and uses 12, so it stops while 16 remain.
  for (; length >= 16; length -= 12, in += 12, out += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), base64Block(bytes));
  }
  base64Scalar(in, length, out);
}

// Without masks first: the multiplies leave A and C clean in bytes 0 and 2
// of the high halves, B and D in bytes 1 and 3 of the low ones, the latter
// three with stray bits above their six, which one mask then clears.
QUORRIN_TARGET("avx2") inline __m256i base64Fields256(__m256i words) {
  const __m256i high = _mm256_mulhi_epu16(words, _mm256_set1_epi32(0x04000040));
  const __m256i low = _mm256_mullo_epi16(words, _mm256_set1_epi32(0x01000010));
  const __m256i mixed = _mm256_blendv_epi8(high, low, _mm256_set1_epi32(int(0xFF00FF00u)));
  return _mm256_and_si256(mixed, _mm256_set1_epi8(0x3F));
}

QUORRIN_TARGET("avx2") inline __m256i base64Ascii256(__m256i values) {
  const __m256i slot = _mm256_sub_epi8(_mm256_subs_epu8(values, _mm256_set1_epi8(51)),
                                       _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  const __m256i offsets = _mm256_setr_epi8(
      'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0, 'A', 'a' - 26, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
      '/' - 63, 0, 0);
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, slot), values);
}

// A 32-byte load from 4 bytes before the block puts the first 12 bytes at
// offsets 4..15 of the low lane and the next 12 at 0..11 of the high lane.
QUORRIN_TARGET("avx2") inline __m256i base64Block256(__m256i bytes) {
  const __m256i spread = _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  return base64Ascii256(base64Fields256(_mm256_shuffle_epi8(bytes, spread)));
}

QUORRIN_TARGET("avx2") inline __m256i loadBefore(const unsigned char* block) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block - 4));
}

QUORRIN_TARGET("avx2") inline void store256(char* out, __m256i digits) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), digits);
}

QUORRIN_TARGET("avx2") void base64Avx2(const unsigned char* in, std::size_t length, char* out) {
  if (length >= 28) {
    // The first block has no 4 bytes before it: shift them in.
    const __m128i first = _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), 4);
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    store256(out, base64Block256(_mm256_setr_m128i(first, second)));
    in += 24;
    out += 32;
    length -= 24;
    // Later blocks read 4 bytes past their 24, so they stop while 4 remain.
    for (; length >= 2 * 24 + 4; length -= 2 * 24, in += 2 * 24, out += 2 * 32) {
      const __m256i a = loadBefore(in), b = loadBefore(in + 24);
      store256(out, base64Block256(a));
      store256(out + 32, base64Block256(b));
    }
    for (; length >= 24 + 4; length -= 24, in += 24, out += 32)
      store256(out, base64Block256(loadBefore(in)));
  }
  // The tail and the caller run SSE code, which waits on dirty upper halves
  // of the vector registers until they are cleared; the compiler does not
  // clear them before a tail call.
  _mm256_zeroupper();
  base64Ssse3(in, length, out);
}

// Percent-hex: 16 bytes become 48 output bytes, three vectors. The digits of
// byte g sit at 2g, 2g + 1 of the interleaved pairs; each output vector is
// one shuffle of 16 pair bytes with zeros where "%" goes.
struct HexLayout {
  alignas(16) signed char index[3][16];
  alignas(16) char percent[3][16];
};

constexpr HexLayout makeHexLayout() {
  HexLayout layout{};
  // First byte whose digits each output vector's source holds.
  constexpr int firstByte[3] = {0, 5, 8};
  for (int vector = 0; vector < 3; ++vector) {
    for (int i = 0; i < 16; ++i) {
      const int position = vector * 16 + i, byte = position / 3, slot = position % 3;
      layout.index[vector][i] =
          static_cast<signed char>(slot == 0 ? -128 : 2 * (byte - firstByte[vector]) + slot - 1);
      layout.percent[vector][i] = slot == 0 ? '%' : 0;
    }
  }
  return layout;
}

constexpr HexLayout kHexLayout = makeHexLayout();

QUORRIN_TARGET("ssse3") inline __m128i load128(const void* table) {
  return _mm_load_si128(static_cast<const __m128i*>(table));
}

QUORRIN_TARGET("ssse3")
void percentHexSsse3(const unsigned char* in, std::size_t length, char* out) {
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  for (; length >= 16; length -= 16, in += 16, out += 48) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, nibble));
    const __m128i first = _mm_unpacklo_epi8(high, low), last = _mm_unpackhi_epi8(high, low);
    const __m128i middle = _mm_alignr_epi8(last, first, 10);
    const __m128i sources[3] = {first, middle, last};
    for (int v = 0; v < 3; ++v) {
      const __m128i text = _mm_or_si128(_mm_shuffle_epi8(sources[v], load128(kHexLayout.index[v])),
                                        load128(kHexLayout.percent[v]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), text);
    }
  }
  percentHexScalar(in, length, out);
}

QUORRIN_TARGET("avx2") inline __m256i both128(const void* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(table)));
}

// Each lane makes the three vectors of its 16 bytes; the stores then pair the
// lanes up so that the 96 bytes come out in order.
QUORRIN_TARGET("avx2")
void percentHexAvx2(const unsigned char* in, std::size_t length, char* out) {
  const __m256i digits = both128(kHexDigits);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i index0 = both128(kHexLayout.index[0]), percent0 = both128(kHexLayout.percent[0]);
  const __m256i index1 = both128(kHexLayout.index[1]), percent1 = both128(kHexLayout.percent[1]);
  const __m256i index2 = both128(kHexLayout.index[2]), percent2 = both128(kHexLayout.percent[2]);
  for (; length >= 32; length -= 32, in += 32, out += 96) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high =
        _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(digits, _mm256_and_si256(bytes, nibble));
    const __m256i first = _mm256_unpacklo_epi8(high, low), last = _mm256_unpackhi_epi8(high, low);
    const __m256i middle = _mm256_alignr_epi8(last, first, 10);
    const __m256i a = _mm256_or_si256(_mm256_shuffle_epi8(first, index0), percent0);
    const __m256i b = _mm256_or_si256(_mm256_shuffle_epi8(middle, index1), percent1);
    const __m256i c = _mm256_or_si256(_mm256_shuffle_epi8(last, index2), percent2);
    store256(out, _mm256_permute2x128_si256(a, b, 0x20));
    store256(out + 32, _mm256_blend_epi32(c, a, 0xF0));
    store256(out + 64, _mm256_permute2x128_si256(b, c, 0x31));
  }
  _mm256_zeroupper();  // as in base64Avx2
  percentHexSsse3(in, length, out);
}

bool processorHas(EncodeKernel kernel) {
  switch (kernel) {
    case EncodeKernel::Scalar: return true;
    case EncodeKernel::Ssse3: return __builtin_cpu_supports("ssse3");
    case EncodeKernel::Avx2: return __builtin_cpu_supports("avx2");
    case EncodeKernel::Neon: return false;
  }
  return false;
}

#elif QUORRIN_NEON_KERNELS

// Base64, 48 bytes into 64 digits per round: the 3-way load puts the first,
// second and third byte of every group in a register of its own, so the four
// 6-bit fields are a few shifts, shift-inserts and masks away; a 64-byte
// table lookup makes the digits, and the 4-way store interleaves them.
void base64Neon(const unsigned char* in, std::size_t length, char* out) {
  const uint8x16x4_t digits = vld1q_u8_x4(reinterpret_cast<const uint8_t*>(kBase64Digits));
  const uint8x16_t six = vdupq_n_u8(0x3F);
  for (; length >= 48; length -= 48, in += 48, out += 64) {
    const uint8x16x3_t bytes = vld3q_u8(in);
    const uint8x16_t a = bytes.val[0], b = bytes.val[1], c = bytes.val[2];
    // Written out, not looped over: GCC keeps an indexed array of vectors
    // on the stack.
    uint8x16x4_t text;
    text.val[0] = vqtbl4q_u8(digits, vshrq_n_u8(a, 2));
    text.val[1] = vqtbl4q_u8(digits, vandq_u8(vsliq_n_u8(vshrq_n_u8(b, 4), a, 4), six));
    text.val[2] = vqtbl4q_u8(digits, vandq_u8(vsliq_n_u8(vshrq_n_u8(c, 6), b, 2), six));
    text.val[3] = vqtbl4q_u8(digits, vandq_u8(c, six));
    vst4q_u8(reinterpret_cast<uint8_t*>(out), text);
  }
  base64Scalar(in, length, out);
}

// Percent-hex, 32 bytes into 96 output bytes per round: one lookup in the
// 16 digits per nibble, and a 3-way store of "%", high digit and low digit.
void percentHexNeon(const unsigned char* in, std::size_t length, char* out) {
  const uint8x16_t digits = vld1q_u8(reinterpret_cast<const uint8_t*>(kHexDigits));
  const uint8x16_t nibble = vdupq_n_u8(0x0F);
  uint8x16x3_t text;
  text.val[0] = vdupq_n_u8('%');
  for (; length >= 32; length -= 32, in += 32, out += 96) {
    const uint8x16x2_t bytes = vld1q_u8_x2(in);
    text.val[1] = vqtbl1q_u8(digits, vshrq_n_u8(bytes.val[0], 4));
    text.val[2] = vqtbl1q_u8(digits, vandq_u8(bytes.val[0], nibble));
    vst3q_u8(reinterpret_cast<uint8_t*>(out), text);
    text.val[1] = vqtbl1q_u8(digits, vshrq_n_u8(bytes.val[1], 4));
    text.val[2] = vqtbl1q_u8(digits, vandq_u8(bytes.val[1], nibble));
    vst3q_u8(reinterpret_cast<uint8_t*>(out + 48), text);
  }
  percentHexScalar(in, length, out);
}

bool processorHas(EncodeKernel kernel) {
  return kernel == EncodeKernel::Scalar || kernel == EncodeKernel::Neon;
}

#else

bool processorHas(EncodeKernel kernel) { return kernel == EncodeKernel::Scalar; }

#endif

struct Kernel {
  Encoder base64;
  Encoder percentHex;
};

Kernel kernelFor(EncodeKernel kernel) {
  if (!processorHas(kernel)) kernel = EncodeKernel::Scalar;
  switch (kernel) {
#if QUORRIN_X86_KERNELS
    case EncodeKernel::Ssse3: return {base64Ssse3, percentHexSsse3};
    case EncodeKernel::Avx2: return {base64Avx2, percentHexAvx2};
#endif
#if QUORRIN_NEON_KERNELS
    case EncodeKernel::Neon: return {base64Neon, percentHexNeon};
#endif
    default: return {base64Scalar, percentHexScalar};
  }
}

const Kernel& fastest() {
  static const Kernel kernel = kernelFor(fastestKernel());
  return kernel;
}

}  // namespace

std::vector<EncodeKernel> availableKernels() {
  std::vector<EncodeKernel> kernels;
  for (EncodeKernel kernel :
       {EncodeKernel::Scalar, EncodeKernel::Ssse3, EncodeKernel::Avx2, EncodeKernel::Neon})
    if (processorHas(kernel)) kernels.push_back(kernel);
  return kernels;
}

EncodeKernel fastestKernel() {
  static const EncodeKernel kernel = availableKernels().back();
  return kernel;
}

const char* kernelName(EncodeKernel kernel) {
  switch (kernel) {
    case EncodeKernel::Scalar: return "scalar";
    case EncodeKernel::Ssse3: return "ssse3";
    case EncodeKernel::Avx2: return "avx2";
    case EncodeKernel::Neon: return "neon";
  }
  return "?";
}

void encodeBase64With(EncodeKernel kernel, const unsigned char* in, std::size_t length, char* out) {
  kernelFor(kernel).base64(in, length, out);
}

void encodePercentHexWith(EncodeKernel kernel, const unsigned char* in, std::size_t length,
                          char* out) {
  kernelFor(kernel).percentHex(in, length, out);
}

void encodeBase64Fast(const unsigned char* in, std::size_t length, char* out) {
  fastest().base64(in, length, out);
}

void encodePercentHexFast(const unsigned char* in, std::size_t length, char* out) {
  fastest().percentHex(in, length, out);
}

}  // namespace quorrin

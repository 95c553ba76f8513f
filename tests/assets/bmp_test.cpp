/*
 * Checks decodeBmp against files built in memory: good ones must give back the pixels they were
 * made from, and spoiled ones must be refused with a fitting message. A two-row sample file is the
 * common starting point. The refusal table holds one edit per case, and a parameterised test
 * applies it to a new sample and decodes the result with and without an error string. Separate
 * tests cut the sample at each shorter length and try a picture of the greatest permitted width.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/bmp/bmp.h"
#include "tests/assets/bmp_samples.h"

namespace {

using namespace bmp_samples;

// Three pixels wide, so each stored row carries three bytes of padding.
std::uint32_t sample(int x, int y) { return static_cast<std::uint32_t>(0x102030 * (x + 1) + 0x010101 * y * 7); }
// The file is 78 bytes long: 54 of headers and two rows of 12. The refusal cases rely on that
// size.
std::vector<std::uint8_t> sampleFile(bool topDown = false) { return makeBmp(3, 2, sample, topDown); }

TEST(DecodeBmp, ReadsBothRowOrdersTopDownWithColoursAsRgb) {
  // The expected pixels are the same for both storage orders, so a decoder that ignored the sign
  // of the height would swap the two rows and fail.
  for (bool topDown : {false, true}) {
    std::string error;
    const std::optional<Bitmap> bitmap = decodeBmp(sampleFile(topDown), &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(bitmap->at(x, y), sample(x, y)) << "topDown " << topDown << " at " << x << "," << y;
  }
}

TEST(DecodeBmp, ReadsBlueGreenRedByteOrder) {
  // The pixel bytes are written by hand over a black picture, so this test does not depend on the
  // channel order used by makeBmp. An error there and a matching one in the decoder could
  // otherwise cancel out.
  std::vector<std::uint8_t> file = makeBmp(1, 1, [](int, int) { return 0u; });
  file[HeadersEnd] = 0x01;      // blue
  file[HeadersEnd + 1] = 0x02;  // green
  file[HeadersEnd + 2] = 0x03;  // red
  const std::optional<Bitmap> bitmap = decodeBmp(file, nullptr);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->at(0, 0), 0x030201u);
}

// One way to damage a good file: spoil edits the bytes in place, and message must occur somewhere
// in the error that follows.
struct Refusal {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  const char* message;  // a part of the error text
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is printed by its name
// instead of as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class DecodeBmpRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(DecodeBmpRefuses, WithAClearMessage) {
  std::vector<std::uint8_t> file = sampleFile();
  GetParam().spoil(file);
  // Copied to its exact size, so that a read past the end is caught by the sanitizers.
  const std::vector<std::uint8_t> exact(file.begin(), file.end());
  std::string error;
  EXPECT_FALSE(decodeBmp(exact, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << "error was: " << error;
  // The error pointer is optional, so the same refusal has to work with nowhere to put the text.
  EXPECT_FALSE(decodeBmp(exact, nullptr));
}

// The sizes are chosen against the 78-byte sample. Width 5 makes the stride 16 and needs 54 + 32 =
// 86 bytes, while width 4 would still fit in the old stride of 12. Height 3 needs 54 + 36 = 90.
// The offset 0xFFFFFFF0 plus 24 bytes of pixels wraps to 8 in 32 bits, so a sum of that width
// would seem to fit. Height 0x80000000 is the one negative int whose negation does not fit in an
// int.
const Refusal refusals[] = {
    {"Empty", [](auto& f) { f.clear(); }, "truncated"},
    {"HeadersCutShort", [](auto& f) { f.resize(HeadersEnd - 1); }, "truncated"},
    {"NoSignature", [](auto& f) { f[1] = 'A'; }, "'BM'"},
    {"CoreHeader", [](auto& f) { putU32(f, InfoSize, 12); }, "info header of 12 bytes"},
    {"V5Header", [](auto& f) { putU32(f, InfoSize, 124); }, "info header of 124 bytes"},
    {"EightBit", [](auto& f) { putU16(f, BitCount, 8); }, "bit depth 8"},
    {"ThirtyTwoBit", [](auto& f) { putU16(f, BitCount, 32); }, "bit depth 32"},
    {"RunLength", [](auto& f) { putU32(f, Compression, 1); }, "compressed"},
    {"BitFields", [](auto& f) { putU32(f, Compression, 3); }, "compressed"},
    {"NoPlanes", [](auto& f) { putU16(f, Planes, 0); }, "plane count"},
    {"ZeroWidth", [](auto& f) { putU32(f, Width, 0); }, "bad size"},
    {"NegativeWidth", [](auto& f) { putU32(f, Width, static_cast<std::uint32_t>(-3)); }, "bad size"},
    {"ZeroHeight", [](auto& f) { putU32(f, Height, 0); }, "bad size"},
    {"WidthOverCap", [](auto& f) { putU32(f, Width, MaxBitmapSide + 1); }, "bad size"},
    {"TopDownHeightOverCap", [](auto& f) { putU32(f, Height, static_cast<std::uint32_t>(-(MaxBitmapSide + 1))); },
     "bad size"},
    {"HeightMostNegative", [](auto& f) { putU32(f, Height, 0x80000000u); }, "bad size"},
    {"WidthLargest", [](auto& f) { putU32(f, Width, 0x7FFFFFFFu); }, "bad size"},
    {"OffsetInsideHeaders", [](auto& f) { putU32(f, PixelOffset, 10); }, "inside the headers"},
    {"OffsetAtEnd", [](auto& f) { putU32(f, PixelOffset, static_cast<std::uint32_t>(f.size())); }, "truncated"},
    {"OffsetWrapsAround", [](auto& f) { putU32(f, PixelOffset, 0xFFFFFFF0u); }, "truncated"},
    {"LastPaddingMissing", [](auto& f) { f.pop_back(); }, "truncated"},
    {"TallerThanItsData", [](auto& f) { putU32(f, Height, 3); }, "truncated"},
    {"WiderThanItsData", [](auto& f) { putU32(f, Width, 5); }, "truncated"},
};

// The name becomes part of the test's name, so each must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Table, DecodeBmpRefuses, testing::ValuesIn(refusals),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DecodeBmp, RefusesEveryTruncationOfAGoodFile) {
  const std::vector<std::uint8_t> file = sampleFile();
  // Covers lengths 0 to 77, so cuts fall in the headers, the pixels and the final padding. The
  // full length is left out because that file is valid.
  for (std::size_t length = 0; length < file.size(); ++length) {
    const std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(decodeBmp(prefix, nullptr)) << "length " << length;
  }
}

TEST(DecodeBmp, TakesTheLargestAllowedPicture) {
  // The accepted side of the limit whose refused side is WidthOverCap. One row keeps the file
  // small, and the single coloured pixel shows that the row begins in the right place.
  const std::vector<std::uint8_t> file = makeBmp(MaxBitmapSide, 1, [](int x, int) { return x == 0 ? 0xABCDEFu : 0u; });
  const std::optional<Bitmap> bitmap = decodeBmp(file, nullptr);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width, MaxBitmapSide);
  EXPECT_EQ(bitmap->at(0, 0), 0xABCDEFu);
}

}  // namespace

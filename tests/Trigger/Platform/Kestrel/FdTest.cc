/*
 * Checks the packing of mirror, column and row into one pixel word and the way back.
 * MakeFdPixelNumber builds the word, GetEyeMirrorNo reads the mirror, and GetPixelNumber yields
 * the number within the mirror that GetColumnNo and GetRowNo take apart. Zero stands for no pixel
 * throughout.
 */
#include <gtest/gtest.h>

#include "Kestrel/Fd.h"

using Kestrel::_FdPixelNumber;
using Kestrel::Fd;

namespace {

TEST(Fd, EveryPixelOfAnEyeRoundTrips) {
  for (unsigned mirror = 1; mirror <= 6; ++mirror)
    for (unsigned col = 1; col <= 20; ++col)
      for (unsigned row = 1; row <= 22; ++row) {
        const _FdPixelNumber p = Fd::MakeFdPixelNumber(mirror, col, row);
        // Numbers run by row, then column, then mirror, from 1: mirror 2, column 3, row 4 gives
        // 440 + 44 + 4 = 488.
        ASSERT_EQ(Fd::GetPixelNo(&p), (mirror - 1) * 440 + (col - 1) * 22 + row);
        ASSERT_EQ(Fd::GetEyeMirrorNo(&p), mirror);
        ASSERT_EQ(Fd::GetColumnNo(Fd::GetPixelNumber(&p)), col);
        ASSERT_EQ(Fd::GetRowNo(Fd::GetPixelNumber(&p)), row);
        ASSERT_EQ(Fd::GetPixelNumber(&p)->fPixelNo, (col - 1) * 22 + row);
      }
}

TEST(Fd, FlagBitsDoNotChangeThePixel) {
  _FdPixelNumber p = Fd::MakeFdPixelNumber(3, 7, 9);
  const unsigned number = p.GetPixelNo();
  // Sets the top two bits of the 16-bit word; the pixel number sits in the 14 below.
  p.fWord = static_cast<uint16_t>(p.fWord | 0xC000u);
  EXPECT_EQ(p.GetBit0(), 1u);
  EXPECT_EQ(p.GetBit1(), 1u);
  EXPECT_EQ(p.GetPixelNo(), number);
  EXPECT_EQ(Fd::GetEyeMirrorNo(&p), 3u);
  EXPECT_EQ(Fd::GetColumnNo(Fd::GetPixelNumber(&p)), 7u);
  EXPECT_EQ(Fd::GetRowNo(Fd::GetPixelNumber(&p)), 9u);
}

TEST(Fd, InvalidNumbersNameNoPixel) {
  const _FdPixelNumber made[] = {Fd::MakeFdPixelNumber(0, 1, 1), Fd::MakeFdPixelNumber(7, 1, 1),
                                 Fd::MakeFdPixelNumber(1, 0, 1), Fd::MakeFdPixelNumber(1, 21, 1),
                                 Fd::MakeFdPixelNumber(1, 1, 0), Fd::MakeFdPixelNumber(1, 1, 23)};
  for (const _FdPixelNumber& p : made) EXPECT_EQ(p.GetPixelNo(), 0u);

  _FdPixelNumber beyond;
  beyond.fWord = 6 * 440 + 1;  // a 14-bit number past the last mirror
  const _FdPixelNumber* const invalid[] = {&made[0], &beyond, nullptr};
  for (const _FdPixelNumber* p : invalid) {
    EXPECT_EQ(Fd::GetEyeMirrorNo(p), 0u);
    // Even a null or invalid pixel must give a usable pointer, whose column and row read as 0.
    ASSERT_NE(Fd::GetPixelNumber(p), nullptr);
    EXPECT_EQ(Fd::GetColumnNo(Fd::GetPixelNumber(p)), 0u);
    EXPECT_EQ(Fd::GetRowNo(Fd::GetPixelNumber(p)), 0u);
  }
  EXPECT_EQ(Fd::GetPixelNo(nullptr), 0u);
  Kestrel::_PixelNumber tooLarge;
  // A mirror has 20 * 22 = 440 pixels, so 441 is the first number too large.
  tooLarge.fPixelNo = 441;
  EXPECT_EQ(Fd::GetColumnNo(&tooLarge), 0u);
  EXPECT_EQ(Fd::GetRowNo(nullptr), 0u);
}

}  // namespace

// The plane computation depends on these formulas to the last bit, so they are compared
// exactly, on vectors where the obvious alternatives (acos for the polar angle, hypot for
// the length, another order of the products) give a different double.
#include <gtest/gtest.h>

#include <cmath>

#include "TVector3.h"

namespace {

struct Xyz {
  double x, y, z;
};

// Each row was picked because one alternative formula rounds differently on it.
const Xyz kVectors[] = {
    {0.17962385843082807, -0.60977692700805619, -1.857857346002644},   // acos and hypot differ
    {-1.2740492553101941, -0.53854659326525756, 1.3076402271381493},   // acos differs
    {-2.1967401359248035, -2.1815577818028165, -0.29271057693277092},  // hypot differs
    {0.41908289221257977, 0.81138730988241647, -2.4632808381320728},   // product order differs
    {1.7379118170389019, -1.6701979560396221, -0.48798882384625797},   // product order differs
};

TEST(TVector3, LengthsAndAnglesUseTheRootFormulas) {
  for (const Xyz& v : kVectors) {
    SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
    const TVector3 t(v.x, v.y, v.z);
    const double perp = std::sqrt(v.x * v.x + v.y * v.y);
    EXPECT_EQ(t.Mag(), std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    EXPECT_EQ(t.Perp(), perp);
    EXPECT_EQ(t.Phi(), std::atan2(v.y, v.x));
    EXPECT_EQ(t.Theta(), std::atan2(perp, v.z));
  }
  // The first row shows that the test can tell the formulas apart.
  const Xyz& v = kVectors[0];
  const double mag = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  EXPECT_NE(TVector3(v.x, v.y, v.z).Theta(), std::acos(v.z / mag));
}

TEST(TVector3, AnglesOfVectorsOnTheAxis) {
  EXPECT_EQ(TVector3().Phi(), 0.0);
  EXPECT_EQ(TVector3().Theta(), 0.0);
  EXPECT_EQ(TVector3(0.0, 0.0, 2.0).Phi(), 0.0);
  EXPECT_EQ(TVector3(0.0, 0.0, 2.0).Theta(), 0.0);
  EXPECT_EQ(TVector3(0.0, 0.0, -2.0).Theta(), std::atan2(0.0, -2.0));
  EXPECT_EQ(TVector3(0.0, -1.0, 0.0).Phi(), std::atan2(-1.0, 0.0));
}

TEST(TVector3, SetThetaKeepsLengthAndAzimuthMultiplyingLeftToRight) {
  const double thetas[] = {0.33707339473427966, -1.501332459499743, 2.0};
  for (const Xyz& v : kVectors)
    for (double th : thetas) {
      TVector3 t(v.x, v.y, v.z);
      const double ma = t.Mag();
      const double ph = t.Phi();
      t.SetTheta(th);
      EXPECT_EQ(t.X(), ma * std::sin(th) * std::cos(ph));
      EXPECT_EQ(t.Y(), ma * std::sin(th) * std::sin(ph));
      EXPECT_EQ(t.Z(), ma * std::cos(th));
    }
  // From (1, 1, 1), as the plane computation starts: the azimuth of 45 degrees is kept.
  TVector3 t(1.0, 1.0, 1.0);
  t.SetTheta(0.5);
  EXPECT_EQ(t.X(), std::sqrt(3.0) * std::sin(0.5) * std::cos(std::atan2(1.0, 1.0)));
  EXPECT_DOUBLE_EQ(t.Mag(), std::sqrt(3.0));
  EXPECT_DOUBLE_EQ(t.Theta(), 0.5);
}

TEST(TVector3, SetPhiKeepsTransverseLengthAndZ) {
  for (const Xyz& v : kVectors) {
    TVector3 t(v.x, v.y, v.z);
    const double xy = t.Perp();
    t.SetPhi(1.25);
    EXPECT_EQ(t.X(), xy * std::cos(1.25));
    EXPECT_EQ(t.Y(), xy * std::sin(1.25));
    EXPECT_EQ(t.Z(), v.z);
  }
  // A vector on the z axis has no transverse length to turn.
  TVector3 t(0.0, 0.0, 3.0);
  t.SetPhi(1.0);
  EXPECT_EQ(t.X(), 0.0);
  EXPECT_EQ(t.Y(), 0.0);
  EXPECT_EQ(t.Z(), 3.0);
}

TEST(TVector3, CrossAndSum) {
  const TVector3 a(1.0, 2.0, 3.0);
  const TVector3 b(4.0, 5.0, 6.0);
  const TVector3 c = a.Cross(b);
  EXPECT_EQ(c.X(), -3.0);
  EXPECT_EQ(c.Y(), 6.0);
  EXPECT_EQ(c.Z(), -3.0);
  const TVector3 z = TVector3(1.0, 0.0, 0.0).Cross(TVector3(0.0, 1.0, 0.0));
  EXPECT_EQ(z.X(), 0.0);
  EXPECT_EQ(z.Y(), 0.0);
  EXPECT_EQ(z.Z(), 1.0);
  // Component order of the products as ROOT writes them.
  const Xyz& p = kVectors[0];
  const Xyz& q = kVectors[3];
  const TVector3 r = TVector3(p.x, p.y, p.z).Cross(TVector3(q.x, q.y, q.z));
  EXPECT_EQ(r.X(), p.y * q.z - q.y * p.z);
  EXPECT_EQ(r.Y(), p.z * q.x - q.z * p.x);
  EXPECT_EQ(r.Z(), p.x * q.y - q.x * p.y);

  TVector3 s(1.0, 2.0, 3.0);
  s += TVector3(0.5, -2.0, 10.0);
  EXPECT_EQ(s.X(), 1.5);
  EXPECT_EQ(s.Y(), 0.0);
  EXPECT_EQ(s.Z(), 13.0);
}

}  // namespace

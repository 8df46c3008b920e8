#pragma once
/// @file T3PixelSel.h
/// @brief The record of one pixel selected from the trigger patterns.

#include <cstddef>
#include <new>

#include "Kestrel/FdGeometry.h"

/// One selected pixel: where it is, where it looks, when it triggered and its pulse.
class T3PixelSel {
 public:
  /// A pixel of the camera with this pointing.
  T3PixelSel(Kestrel::FdGeometry::_CameraPointingRec& axis, int mirror, int col, int row, int t1);
  /// A pixel of this camera geometry.
  T3PixelSel(Kestrel::FdGeometry& geo, int mirror, int col, int row, int t1);
  /// A pixel of mirror `mirror` of eye `eye` of the default station.
  T3PixelSel(int eye, int mirror, int col, int row, int t1);

  /// Records are made and destroyed for every event: their memory is recycled (T3BlockCache).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;

  int GetMirror() const { return fMirror; }
  int GetCol() const { return fCol; }
  int GetRow() const { return fRow; }

  /// Index of the pixel in the event's pixel list (the one that carries the trace).
  int GetfPixel() const { return fPixel; }
  void SetfPixel(int ipixel) { fPixel = ipixel; }

  /// Trigger time: a trigger time bin, nanoseconds after the time conversion.
  int GetT1() const { return fT1; }
  void SetT1(int t) { fT1 = t; }

  /// Pulse time: a trace bin, nanoseconds after the time conversion; -1 for no pulse.
  int GetTPulse() const { return fTPulse; }
  void SetTPulse(int t) { fTPulse = t; }

  /// Azimuth in degrees.
  float GetAzimuth() const { return fAzimuth; }
  void SetAzimuth(float az) { fAzimuth = az; }
  /// Elevation in degrees.
  float GetElevation() const { return fElevation; }

  /// Pulse integral, always a single-precision value.
  float GetIntegral() const { return static_cast<float>(fIntegral); }
  void SetIntegral(float integral) { fIntegral = integral; }

  /// Largest three-bin mean of the pulse.
  double GetPeakValue() const { return fPeak; }
  void SetPeakValue(double peak) { fPeak = peak; }

  /// Pulse signal over pedestal noise.
  float GetSignOvSigm() const { return fSignOvSigm; }
  void SetSignOvSigm(float a) { fSignOvSigm = a; }

 private:
  void SetDirection(const Kestrel::FdGeometry& geo);

  int fMirror;
  int fCol;
  int fRow;
  int fPixel = -1;  // no counterpart in the event's pixel list yet
  float fAzimuth = 0.0f;
  float fElevation = 0.0f;
  int fT1;
  int fTPulse = 0;
  double fIntegral = 0.0;
  double fPeak = 0.0;
  float fSignOvSigm = 0.0f;
};

#include "EyeEventClassifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ErrorLogger.h"
#include "Fd.h"
#include "FdConfig.h"
#include "FitSums.h"
#include "OstdioStream.h"
#include "RejectionPoints.h"
#include "SltPattern.h"
#include "TVector3.h"

using Kestrel::ErrorLogger;
using Kestrel::Fd;
using Kestrel::FdGeometry;

namespace {

// Event counters of the whole process, one per reported class.
int fNMuon = 0;
int fNNoise = 0;
int fNEmpty = 0;
int fNLongMuon = 0;
int fNMuonAndNoise = 0;
int fNCloseShower = 0;
int fNShowerCandidate = 0;
int fNUnclassified = 0;
int fNLargeEvent = 0;
int fNHorizontalShower = 0;

constexpr double kPi = 3.141592653589793;
constexpr int kNoTime = 1000000000;  // time sentinel of the classification

void LogLine(ErrorLogger::ESeverity severity, const std::string& text) {
  ErrorLogger::GetInstance().Log(severity, text);
}

// Row bit of a trigger word, rows 1..22.
inline bool RowBit(const TPixelTriggerWord* word, int row) { return (word->GetPixel() >> (row - 1)) & 1u; }

// Number of set bits (the build targets no particular instruction set, so no popcount instruction).
inline int Bits(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

inline int Bits64(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56);
}

// The triggered pixels of one bin of a camera by linear index, bit 64 + p for pixel p, with 64 zero bits
// on either side and room for a window 120 pixels on, so that every offset of a pattern reads inside the
// array (and reads 0 outside the camera).
struct CameraBits {
  uint64_t w[10] = {};
  void Fill(const TMirrorPixelData& data, int time) {
    for (int col = 1; col <= 20; ++col) {
      const uint64_t rows = data.GetPixelData(static_cast<unsigned>(col), static_cast<unsigned>(time))->GetPixel();
      const int bit = 64 + (col - 1) * 22 + 1;
      w[bit >> 6] |= rows << (bit & 63);
      if ((bit & 63) + 22 > 64) w[(bit >> 6) + 1] |= rows >> (64 - (bit & 63));
    }
  }
  // The 64 bits from linear index p - 8 upward.
  uint64_t From(int p) const { return BitsFrom(w, p); }
  static uint64_t BitsFrom(const uint64_t* w, int p) {
    const int bit = 64 + p - 8;
    const int i = bit >> 6, s = bit & 63;
    return s == 0 ? w[i] : (w[i] >> s) | (w[i + 1] << (64 - s));
  }
};

// Per pattern class and starting row parity, the three other pixels as bits of CameraBits::From(p0) (offsets
// -8 to 55) and of CameraBits::From(p0 + 64) (offsets 56 to 119): a pattern can be confirmed only where all
// three are set. A class with an offset beyond both has no mask and is always tested the long way.
struct PatternMasks {
  uint64_t lo[2][SltPattern::kNPattern];  // [0]: odd starting row, [1]: even
  uint64_t hi[2][SltPattern::kNPattern];
  bool usable[2][SltPattern::kNPattern];
  // byLowest[parity][j]: the classes (bit p - 1 of two words) whose lowest window bit is j (0..127);
  // unusable[parity]: the classes without masks, always candidates.
  uint64_t byLowest[2][128][2];
  // byBit[parity][j]: the classes that need window bit j.
  uint64_t byBit[2][128][2];
  uint64_t unusable[2][2];
  PatternMasks() : byLowest(), byBit(), unusable() {
    for (int parity = 0; parity < 2; ++parity)
      for (int p = 0; p < SltPattern::kNPattern; ++p) {
        const short* d = parity == 0 ? SltPattern::fgDiffOdd[p] : SltPattern::fgDiffEven[p];
        lo[parity][p] = hi[parity][p] = 0;
        usable[parity][p] = true;
        for (int k = 0; k < 3; ++k) {
          if (d[k] >= -8 && d[k] < 56)
            lo[parity][p] |= uint64_t{1} << (d[k] + 8);
          else if (d[k] >= 56 && d[k] < 120)
            hi[parity][p] |= uint64_t{1} << (d[k] - 56);
          else
            usable[parity][p] = false;
        }
        const uint64_t classBit = uint64_t{1} << (p & 63);
        if (!usable[parity][p] || (lo[parity][p] == 0 && hi[parity][p] == 0)) {
          usable[parity][p] = false;
          unusable[parity][p >> 6] |= classBit;
          continue;
        }
        const int lowest = lo[parity][p] != 0 ? __builtin_ctzll(lo[parity][p]) : 64 + __builtin_ctzll(hi[parity][p]);
        byLowest[parity][lowest][p >> 6] |= classBit;
        for (uint64_t b = lo[parity][p]; b != 0; b &= b - 1) byBit[parity][__builtin_ctzll(b)][p >> 6] |= classBit;
        for (uint64_t b = hi[parity][p]; b != 0; b &= b - 1) byBit[parity][64 + __builtin_ctzll(b)][p >> 6] |= classBit;
      }
  }
};

const PatternMasks& Masks() {
  static const PatternMasks masks;
  return masks;
}

// Sums of the 12-bit values of the first n trace words and of their squares, in whole numbers.
void PedestalSums(const TFADCWord* trace, int n, uint64_t& sum, uint64_t& sum2) {
  sum = 0;
  sum2 = 0;
  int k = 0;
#if defined(__SSE2__)
  static_assert(sizeof(TFADCWord) == 2, "a trace word is 16 bits");
  // Eight words at a time; a 32-bit lane gathers at most 2 * 4095^2 per step, 50 steps per block.
  const __m128i mask = _mm_set1_epi16(0x0FFF);
  const __m128i ones = _mm_set1_epi16(1);
  while (n - k >= 8) {
    __m128i s = _mm_setzero_si128();
    __m128i s2 = _mm_setzero_si128();
    const int blockEnd = k + 400 < n ? k + 400 : n;
    for (; k + 8 <= blockEnd; k += 8) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(trace + k)), mask);
      s = _mm_add_epi32(s, _mm_madd_epi16(v, ones));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(v, v));
    }
    uint32_t lanes[4], lanes2[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes2), s2);
    for (int i = 0; i < 4; ++i) {
      sum += lanes[i];
      sum2 += lanes2[i];
    }
  }
#endif
  for (; k < n; ++k) {
    const uint64_t v = trace[k].GetData();
    sum += v;
    sum2 += v * v;
  }
}

// The running mean of three words, float(s / 3.0), for every sum s of three 12-bit values.
const float* ThirdOf() {
  static const std::vector<float> table = [] {
    std::vector<float> t(3 * 4095 + 1);
    for (std::size_t s = 0; s < t.size(); ++s) t[s] = static_cast<float>(static_cast<double>(s) / 3.0);
    return t;
  }();
  return table.data();
}

// The index of (mirror 0..6, column 0..20, row 0..22) in the classifier's per-pixel tables, -1 outside.
int PixelKey(int mirror, int col, int row) {
  if (mirror < 0 || mirror > 6 || col < 0 || col > 20 || row < 0 || row > 22) return -1;
  return (mirror * 21 + col) * 23 + row;
}

// Viewing direction of a selected pixel as the plane computation builds it.
TVector3 PixelDirection(const T3PixelSel& pixel) {
  const float y = static_cast<float>(static_cast<double>(pixel.GetAzimuth()) * kPi / 180.0);
  const float x = static_cast<float>((90.0 - static_cast<double>(pixel.GetElevation())) * kPi / 180.0);
  TVector3 dir(1.0, 1.0, 1.0);
  dir.SetTheta(x);
  dir.SetPhi(y);
  return dir;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

EyeEventClassifier::EyeEventClassifier()
    : fT3List(nullptr),
      fCurrentAxis(),
      fNT1(0),
      fHeader(nullptr),
      fEyePixelList(nullptr),
      fPixelData(nullptr),
      fEyeFadcData(nullptr),
      fClassificationTime(),
      fPrintLevel(2),
      fLogLevel(0),
      fLogfile(nullptr) {
  fCurrentMirror = 0;
  fTotSignal = 0.0f;
  LogLine(ErrorLogger::eInfo, "EyeEventClassifier::EyeEventClassifier() - initializing ...");
  fClassificationTime.Reset();
  Clear();
  fSDPTheta = -9999.0f;
  fSDPPhi = -9999.0f;
  fSDPPhiGround = -9999.0f;
  fDirections.reserve(Fd::kMaxPixelNo);
  fPoints = std::make_unique<eyet3::t3::detail::RejectionPoints>();
  fPoints->Reserve(Fd::kMaxPixelNo);
  fRemoved.reserve(Fd::kMaxPixelNo);
}

EyeEventClassifier::~EyeEventClassifier() {
  Clear();
  PrintStatistics(stdout);
  if (fLogfile) {
    PrintStatistics(fLogfile);
    std::fclose(fLogfile);
    fLogfile = nullptr;
  }
  ResetCounters();
}

void EyeEventClassifier::ResetCounters() {
  fNMuon = 0;
  fNLongMuon = 0;
  fNCloseShower = 0;
  fNUnclassified = 0;
  fNNoise = 0;
  fNMuonAndNoise = 0;
  fNShowerCandidate = 0;
  fNHorizontalShower = 0;
  fNEmpty = 0;
  fNLargeEvent = 0;
}

void EyeEventClassifier::CountEvent(TEyeEventHeader::EEventClass eventClass) {
  // One unsigned comparison sends every code above 12 (and any negative one) to the unclassified.
  switch (static_cast<unsigned int>(eventClass) > 12u ? TEyeEventHeader::kUnClassified : eventClass) {
    case TEyeEventHeader::kLargeEvent: ++fNLargeEvent; break;
    case TEyeEventHeader::kEmpty: ++fNEmpty; break;
    case TEyeEventHeader::kIsMuon: ++fNMuon; break;
    case TEyeEventHeader::kLongMuon: ++fNLongMuon; break;
    case TEyeEventHeader::kCloseShower: ++fNCloseShower; break;
    case TEyeEventHeader::kNoise: ++fNNoise; break;
    case TEyeEventHeader::kMuonAndNoise: ++fNMuonAndNoise; break;
    case TEyeEventHeader::kShowerCandidate: ++fNShowerCandidate; break;
    case TEyeEventHeader::kHorizontalShower: ++fNHorizontalShower; break;
    default: ++fNUnclassified; break;
  }
}

void EyeEventClassifier::Clear() {
  for (auto& column : fPixelSelected)
    for (bool& selected : column) selected = false;
  fEyeFadcData = nullptr;
  fPixelData = nullptr;
  fEyePixelList = nullptr;
  fHeader = nullptr;
  if (fT3List) {
    delete fT3List;
    fT3List = nullptr;
  }
  fEventClass = TEyeEventHeader::kUnClassified;
  fRejectedPixels.clear();
  fRejectedPixels.reserve(Fd::kMaxPixelNo);  // room for every pixel of an eye: no allocation after the first event
  for (int& t : fNanoTime) t = -1;
  fCurrentAxis.fAzimuth = 0.0;
  fCurrentAxis.fElevation = 0.0;
  fTimeAtGround = 0;
  fAzimuth0 = 0.0f;
  fAzimuthSlope = 0.0f;
  fTime0 = 0.0f;
  fTimeSlope = 0.0f;
  fAzimuthAtGround = 0.0f;
}

void EyeEventClassifier::ClearMirrorData() {
  for (auto& column : fPixelSelected)
    for (bool& selected : column) selected = false;
  fPixelData = nullptr;
}

void EyeEventClassifier::OpenLogfile(const char* filename) {
  if (!fLogfile && filename) fLogfile = std::fopen(filename, "w");
  fLogLevel = 1;
}

void EyeEventClassifier::SetLogLevel(unsigned int level) {
  if (fLogfile) fLogLevel = level;
}

// ---------------------------------------------------------------------------------------------
// The road of one event

void EyeEventClassifier::DoClassification(TEyeEvent* event) {
  static int event_no = -1;

  fClassificationTime.Start(kFALSE);
  fSDPTheta = 0.0f;
  fSDPPhi = 0.0f;
  fSDPPhiGround = 0.0f;
  fTotSignal = 0.0f;
  Clear();

  if (!event) {
    LogLine(ErrorLogger::eError, "EyeEventClassifier::DoClassification() - no event !");
    fEventClass = TEyeEventHeader::kEmpty;
    ++fNEmpty;
    fClassificationTime.Stop();
    return;
  }

  fHeader = event->GetEventHeader();

  // A new run shows as an event number below the previous one.
  const int eventNo = static_cast<int>(fHeader->GetEventNo());
  if (eventNo < event_no) event_no = -1;
  if (event_no == -1) event->GetGeometryData()->Print(ErrorLogger::GetInstance().GetStream(ErrorLogger::eInfo), 1);
  event_no = eventNo;

  const char* missing = nullptr;
  TEyePixelData* eyeTrigger = nullptr;
  fEyePixelList = event->GetPixelList();
  if (!fEyePixelList) {
    missing = "no pixelList !";
  } else {
    fEyeFadcData = event->GetFADCData();
    if (!fEyeFadcData) {
      missing = "no FADC data !";
    } else {
      eyeTrigger = event->GetPixelData();
      if (!eyeTrigger) missing = "no Eye Triggerdata  ";
    }
  }
  if (missing) {
    LogLine(ErrorLogger::eError, std::string("EyeEventClassifier::DoClassification() - ") + missing);
    fEventClass = TEyeEventHeader::kEmpty;
    ++fNEmpty;
    fClassificationTime.Stop();
    return;
  }

  fT3List = new T3PixelList();
  fNT1 = 0;

  bool anyMirrorData = false;
  for (int m = 1; m <= 6; ++m) {
    ClearMirrorData();
    fPixelData = eyeTrigger->GetPixelData(static_cast<unsigned>(m));
    if (!fPixelData) continue;
    anyMirrorData = true;
    const TTimeStamp* stamp = fHeader->GetRawMirrorTimeStamp(static_cast<unsigned>(m));
    if (stamp) {
      fNanoTime[m] = stamp->GetNanoSec();
    } else {
      LogLine(ErrorLogger::eError,
              "EyeEventClassifier::DoClassification() - no time stamp for mirror " + std::to_string(m) + " !");
    }
    fCurrentMirror = m;
    event->GetGeometryData()->GetCameraPointing(static_cast<unsigned>(m), fCurrentAxis);
    PixelSelection();
  }
  // An event is empty when all its mirrors together leave three selected pixels or fewer.
  if (anyMirrorData && fT3List->GetT3Pixels() <= 3) fEventClass = TEyeEventHeader::kEmpty;

  RejectMuons();

  if (fEventClass == TEyeEventHeader::kUnClassified) {
    AssignPixel();
    PulseFinding();
    ConvertAzimuthTimePixel();
    ClassifyEvent();
  }

  if (fEventClass == TEyeEventHeader::kShowerCandidate || fEventClass == TEyeEventHeader::kCloseShower) ProcessShower();

  CountEvent(fEventClass);

  fClassificationTime.Stop();

  if (fPrintLevel > 2)
    std::printf("DoClassification: <time>= %f ms\n",
                fClassificationTime.RealTime() * 1000.0 / static_cast<double>(fClassificationTime.Counter()));

  Show(fPrintLevel, ErrorLogger::GetInstance().GetStream(ErrorLogger::eInfo));
  if (fLogfile) Show(fLogLevel, fLogfile);
}

// ---------------------------------------------------------------------------------------------
// Pixel selection from the trigger patterns

void EyeEventClassifier::PixelSelection() {
  // Count pass: a pixel counts when it triggered in any of bins 0 to 98 (bin 99 is not counted), so the
  // column's count is the number of rows set in the OR of its 99 words. The same pass notes the columns
  // that carry a pattern class in any bin: the scan below visits no other column.
  int np = 0;
  uint32_t patternColumns = 0;  // bit c: column c has a pattern class somewhere
  for (int col = 1; col <= 20; ++col) {
    const auto word = [this, col](int bin) {
      return fPixelData->GetPixelData(static_cast<unsigned>(col), static_cast<unsigned>(bin))->fWord;
    };
    uint32_t any[4] = {0, 0, 0, 0};  // four ORs side by side
    int bin = 0;
    for (; bin + 4 <= 99; bin += 4)
      for (int k = 0; k < 4; ++k) any[k] |= word(bin + k);
    for (; bin <= 98; ++bin) any[0] |= word(bin);
    const uint32_t rows = any[0] | any[1] | any[2] | any[3];  // bins 0 to 98
    const uint32_t words = rows | word(99);
    np += Bits(rows & 0x3FFFFFu);
    if (((words >> 23) & 0x7Fu) != 0) patternColumns |= 1u << col;
  }
  fNT1 += np;

  // Pattern scan over all 100 bins: only words with a pattern class, only their set rows, in ascending order.
  if (patternColumns == 0) return;
  for (int col = 1; col <= 20; ++col) {
    uint32_t rows = 0;
    for (int row = 1; row <= 22; ++row)
      if (fPixelSelected[col][row]) rows |= 1u << (row - 1);
    fSelectedRows[col] = rows;
  }
  fSelectedRowsValid = true;
  for (int time = 0; time <= 99; ++time)
    for (uint32_t cols = patternColumns; cols != 0; cols &= cols - 1) {
      const int col = __builtin_ctz(cols);
      const TPixelTriggerWord* word = fPixelData->GetPixelData(static_cast<unsigned>(col), static_cast<unsigned>(time));
      const int pattern = static_cast<int>(word->GetPatternClass());
      if (pattern == 0) continue;
      if (pattern == 127) {
        TestMultiPatterns(col, time, word->GetPixel());
        continue;
      }
      // Classes 109 to 126 have no offsets: nothing to test.
      if (pattern > SltPattern::kNPattern) continue;
      for (uint32_t rows = word->GetPixel(); rows != 0; rows &= rows - 1)
        TestPattern(pattern, col, __builtin_ctz(rows) + 1, time);
    }
  fSelectedRowsValid = false;
}

void EyeEventClassifier::TestPattern(int pattern, int col, int row, int time) {
  if (pattern < 1 || pattern > SltPattern::kNPattern) return;
  int p[4];
  short c[4];
  short r[4];
  int t[4];
  p[0] = (col - 1) * 22 + row;
  c[0] = static_cast<short>((p[0] - 1) / 22 + 1);
  r[0] = static_cast<short>((p[0] - 1) % 22 + 1);
  if (c[0] < 1 || c[0] > 20 || r[0] < 1 || r[0] > 22) return;

  const short(*table)[3] = (row % 2 != 0) ? SltPattern::fgDiffOdd : SltPattern::fgDiffEven;
  for (int m = 1; m <= 3; ++m) {
    p[m] = p[0] + table[pattern - 1][m - 1];
    c[m] = static_cast<short>((p[m] - 1) / 22 + 1);
    r[m] = static_cast<short>((p[m] - 1) % 22 + 1);
    if (p[m] >= 1 && p[m] <= 440)
      t[m] = RowBit(fPixelData->GetPixelData(static_cast<unsigned>(c[m]), static_cast<unsigned>(time)), r[m]) ? 1 : 0;
    else
      t[m] = 0;
  }
  if (t[1] == 0 || t[2] == 0 || t[3] == 0) return;

  for (int m = 0; m < 4; ++m) {
    if (fPixelSelected[c[m]][r[m]]) continue;
    // Walk back to the first bin of the pixel's trigger run; a run reaching bin 0 starts at 1.
    int t1 = time;
    while (t1 > 0) {
      --t1;
      if (!RowBit(fPixelData->GetPixelData(static_cast<unsigned>(c[m]), static_cast<unsigned>(t1)), r[m])) break;
    }
    T3PixelSel* pixel = new (std::nothrow) T3PixelSel(fCurrentAxis, fCurrentMirror, c[m], r[m], t1 + 1);
    if (pixel)
      fT3List->AddT3Pixel(pixel);
    else
      LogLine(ErrorLogger::eError, "EyeEventClassifier::TestPattern() - new T3PixelSel() returned NULL-ptr!");
    fPixelSelected[c[m]][r[m]] = true;
    if (fSelectedRowsValid) fSelectedRows[c[m]] |= 1u << (r[m] - 1);
  }
}

void EyeEventClassifier::TestMultiPattern(int col, int row, int time) {
  // The window's rows row - 4 .. row + 4 within the camera, as a mask of row bits.
  const int lo = row - 4 < 1 ? 1 : row - 4;
  const int hi = row + 4 > 22 ? 22 : row + 4;
  if (lo > hi) return;
  const uint32_t window = ((hi - lo + 1) >= 32 ? ~0u : ((1u << (hi - lo + 1)) - 1u)) << (lo - 1);
  int tot = 0;
  bool anyNew = false;
  for (int cc = col < 1 ? 1 : col; cc <= col + 4 && cc <= 20; ++cc) {
    uint32_t rows =
        fPixelData->GetPixelData(static_cast<unsigned>(cc), static_cast<unsigned>(time))->GetPixel() & window;
    tot += Bits(rows);
    if (fSelectedRowsValid) {
      anyNew = anyNew || (rows & ~fSelectedRows[cc]) != 0;
    } else {
      for (; rows != 0 && !anyNew; rows &= rows - 1)
        if (!fPixelSelected[cc][__builtin_ctz(rows) + 1]) anyNew = true;
    }
  }
  if (tot < 4 || !anyNew) return;
  CameraBits bits;
  bits.Fill(*fPixelData, time);
  TestPatternsAt(col, row, time, bits.w);
}

void EyeEventClassifier::TestMultiPatterns(int col, int time, uint32_t rows) {
  // The rows of the word in ascending order, each as TestMultiPattern would test it: the window's count of
  // triggered pixels from the five column words read once, the new pixels from the selected masks.
  uint32_t words[5] = {0, 0, 0, 0, 0};
  for (int k = 0; k < 5 && col + k <= 20; ++k)
    words[k] = fPixelData->GetPixelData(static_cast<unsigned>(col + k), static_cast<unsigned>(time))->GetPixel();
  const auto freshRows = [&] {  // triggered in the window's columns and not selected
    uint32_t fresh = 0;
    for (int k = 0; k < 5 && col + k <= 20; ++k) fresh |= words[k] & ~fSelectedRows[col + k];
    return fresh;
  };
  uint32_t fresh = freshRows();
  bool filled = false;
  CameraBits bits;
  for (; rows != 0 && fresh != 0; rows &= rows - 1) {
    const int row = __builtin_ctz(rows) + 1;
    const int lo = row - 4 < 1 ? 1 : row - 4;
    const int hi = row + 4 > 22 ? 22 : row + 4;
    const uint32_t window = ((1u << (hi - lo + 1)) - 1u) << (lo - 1);
    if ((fresh & window) == 0) continue;
    const int tot = Bits64((words[0] & window) | (uint64_t{words[1] & window} << 22)) +
                    Bits64((words[2] & window) | (uint64_t{words[3] & window} << 22)) + Bits(words[4] & window);
    if (tot < 4) continue;
    if (!filled) {
      bits.Fill(*fPixelData, time);
      filled = true;
    }
    TestPatternsAt(col, row, time, bits.w);
    fresh = freshRows();
  }
}

void EyeEventClassifier::TestPatternsAt(int col, int row, int time, const uint64_t* triggered) {
  // TestPattern changes nothing unless the three other pixels triggered: look at their bits first.
  const int p0 = (col - 1) * 22 + row;
  const uint64_t near = CameraBits::BitsFrom(triggered, p0);
  const uint64_t far = CameraBits::BitsFrom(triggered, p0 + 64);
  const PatternMasks& masks = Masks();
  const int parity = row % 2 != 0 ? 0 : 1;
  // A confirmed pattern whose four pixels are all selected changes nothing either, and a confirmed
  // TestPattern leaves all four of its pixels selected. So with the starting pixel selected only the classes
  // that need a triggered pixel not yet selected can change anything; otherwise every class whose lowest
  // pixel triggered is a candidate. Candidates are tested in class order.
  // The selected pixels as the same two windows of bits (from linear index p0 - 8 and p0 + 56), built in
  // registers from the columns that reach into them.
  const auto place = [](uint64_t rows, int shift) {
    return shift >= 64 || shift <= -64 ? uint64_t{0} : shift >= 0 ? rows << shift : rows >> -shift;
  };
  uint64_t selectedNear = 0, selectedFar = 0;
  for (int cc = col - 1 < 1 ? 1 : col - 1; cc <= col + 6 && cc <= 20; ++cc) {
    uint64_t rows = 0;
    if (fSelectedRowsValid) {
      rows = fSelectedRows[cc];
    } else {
      for (int rr = 1; rr <= 22; ++rr)
        if (fPixelSelected[cc][rr]) rows |= uint64_t{1} << (rr - 1);
    }
    const int shift = (cc - 1) * 22 + 1 - (p0 - 8);  // where row 1 of the column falls in the first window
    selectedNear |= place(rows, shift);
    selectedFar |= place(rows, shift - 64);
  }
  bool startSelected = fPixelSelected[col][row];
  uint64_t candidates[2] = {masks.unusable[parity][0], masks.unusable[parity][1]};
  const uint64_t(*index)[2] = startSelected ? masks.byBit[parity] : masks.byLowest[parity];
  const uint64_t look[2] = {startSelected ? near & ~selectedNear : near, startSelected ? far & ~selectedFar : far};
  for (int half = 0; half < 2; ++half)
    for (uint64_t b = look[half]; b != 0; b &= b - 1) {
      const uint64_t* classes = index[64 * half + __builtin_ctzll(b)];
      candidates[0] |= classes[0];
      candidates[1] |= classes[1];
    }
  for (int half = 0; half < 2; ++half)
    for (uint64_t c = candidates[half]; c != 0; c &= c - 1) {
      const int pattern = 64 * half + __builtin_ctzll(c) + 1;
      if (!masks.usable[parity][pattern - 1]) {
        TestPattern(pattern, col, row, time);
        continue;
      }
      const uint64_t lo = masks.lo[parity][pattern - 1];
      const uint64_t hi = masks.hi[parity][pattern - 1];
      if ((near & lo) != lo || (far & hi) != hi) continue;
      if (startSelected && (selectedNear & lo) == lo && (selectedFar & hi) == hi) continue;
      TestPattern(pattern, col, row, time);
      startSelected = true;
      selectedNear |= lo;
      selectedFar |= hi;
    }
}

// ---------------------------------------------------------------------------------------------
// FADC pulses

void EyeEventClassifier::AssignPixel() {
  // One pass over the event's pixel list records the last index of every (mirror, column, row), which is
  // the match that a comparison of every selected pixel with every entry would keep.
  if (++fAssignStamp == 0) {
    for (unsigned& stamp : fListStamp) stamp = 0;
    fAssignStamp = 1;
  }
  const unsigned numPixels = fEyePixelList->GetNumPixels();
  for (unsigned j = 0; j < numPixels; ++j) {
    const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(j);
    if (!p) continue;
    const unsigned pcol = Fd::GetColumnNo(Fd::GetPixelNumber(p));
    const unsigned prow = Fd::GetRowNo(Fd::GetPixelNumber(p));
    const unsigned pmirror = Fd::GetEyeMirrorNo(p);
    const int key = PixelKey(static_cast<int>(pmirror), static_cast<int>(pcol), static_cast<int>(prow));
    if (key < 0) continue;  // matches no selected pixel
    fListIndex[key] = static_cast<int>(j);
    fListStamp[key] = fAssignStamp;
  }
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int key = PixelKey(sel->GetMirror(), sel->GetCol(), sel->GetRow());
    if (key >= 0 && fListStamp[key] == fAssignStamp) sel->SetfPixel(fListIndex[key]);
  }
}

void EyeEventClassifier::PrefetchTrace(const T3PixelSel& pixel) const {
  const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(static_cast<unsigned>(pixel.GetfPixel()));
  const TFADCData* fadc = p ? fEyeFadcData->GetFADCData(p) : nullptr;
  if (!fadc || !fadc->GetFADCTrace()) return;
  const unsigned factor = 1u << (fadc->GetTraceResolution() & 3u);
  const unsigned n = fadc->GetNFADCBins();
  const char* words = reinterpret_cast<const char*>(fadc->GetFADCTrace());
  const unsigned pedestal = std::min(n, 100 * factor);
  for (unsigned b = 0; b < 2 * pedestal; b += 64) __builtin_prefetch(words + b);
  const int start = (10 * pixel.GetT1() - 20) * static_cast<int>(factor);
  if (start > 0 && static_cast<unsigned>(start) < n) {
    const unsigned end = std::min(n, static_cast<unsigned>(start) + 51 * factor);
    for (unsigned b = 2 * static_cast<unsigned>(start); b < 2 * end; b += 64) __builtin_prefetch(words + b);
  }
}

const TFADCData* EyeEventClassifier::FindTrace(const T3PixelSel& pixel) const {
  const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(static_cast<unsigned>(pixel.GetfPixel()));
  return p ? fEyeFadcData->GetFADCData(p) : nullptr;
}

void EyeEventClassifier::PulseFinding() {
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    // Ask the memory for the next pixel's pedestal and window words while this one is worked on.
    if (i + 1 < fT3List->GetT3Pixels()) PrefetchTrace(*fT3List->GetPixel(static_cast<unsigned>(i + 1)));

    const Kestrel::_FdPixelNumber* p = fEyePixelList->GetPixel(static_cast<unsigned>(sel->GetfPixel()));
    if (!p) {
      std::cerr << "FdPixelNumber is NULL, returned by TEyePixelList(" << sel->GetfPixel() << ") " << i << std::endl;
      std::cerr << "TEyePixelList::GetNumPixels()= " << fEyePixelList->GetNumPixels() << std::endl;
      continue;
    }
    const TFADCData* fadc = fEyeFadcData->GetFADCData(p);
    if (!fadc) {
      std::cerr << "TEyeFADCData::GetFADCData(" << Fd::GetPixelNo(p) << ") is NULL !" << std::endl;
      std::cerr << "\tloop index= " << i << std::endl;
      continue;
    }

    const int width = static_cast<int>(TFADCData::GetBinWidth(fadc->GetTraceResolution()));
    const int factor = width > 0 ? static_cast<int>(TFADCData::GetBinWidth(kFADC_RESOLUTION_1000_BINS)) / width : 0;
    const unsigned nbins = fadc->GetNFADCBins();
    const TFADCWord* trace = fadc->GetFADCTrace();
    // A trace too short for the pedestal or for its own resolution cannot be analysed.
    if (factor <= 0 || !trace || nbins < static_cast<unsigned>(100 * factor) ||
        nbins < TFADCData::GetNFADCBins(fadc->GetTraceResolution())) {
      std::cerr << "TEyeFADCData::GetFADCData(" << Fd::GetPixelNo(p) << ") has a trace of " << nbins
                << " bins, too short for resolution " << fadc->GetTraceResolution() << " !" << std::endl;
      std::cerr << "\tloop index= " << i << std::endl;
      continue;
    }

    // The sums in whole numbers: below 2^53 every partial sum is exact in double as well, so these are
    // the values that adding in double gives, at integer speed.
    uint64_t isum = 0;
    uint64_t isum2 = 0;
    PedestalSums(trace, 100 * factor, isum, isum2);
    const double sum = static_cast<double>(isum);
    const double sum2 = static_cast<double>(isum2);
    const double N = factor * 100.0;
    const double ped = sum / N;
    const double variance = sum2 / N - ped * ped;
    const double sig = std::sqrt(variance);

    int tstart = (10 * sel->GetT1() - 20) * factor;
    if (tstart < 0) tstart = 0;
    const unsigned lastBin = nbins - 1;
    const unsigned windowEnd = static_cast<unsigned>(tstart + 50 * factor);
    const int tend = static_cast<int>(lastBin < windowEnd ? lastBin : windowEnd);

    float pulsemax = 0.0f;
    float pulseint = 0.0f;
    int tmax = 0;
    const float* third = ThirdOf();  // float(s / 3.0) without a division
    for (int t = tstart + 1; t < tend; ++t) {
      const unsigned s = trace[t - 1].GetData() + trace[t].GetData() + trace[t + 1].GetData();
      const float mean = third[s];
      pulseint += mean;
      if (mean > pulsemax) {
        pulsemax = mean;
        tmax = t;
      }
    }

    const double max = pulsemax;
    const double cut = ped + 2.5 * sig;
    if (max > cut) {
      sel->SetTPulse(tmax);
      sel->SetPeakValue(max);
      const float count = static_cast<float>(tend - tstart - 1);
      sel->SetIntegral(static_cast<float>(static_cast<double>(pulseint) - static_cast<double>(count) * ped));
      const float sigovsigm = sig > 0.0 ? static_cast<float>((max - ped) / sig) : 0.0f;
      sel->SetSignOvSigm(sigovsigm);
    } else {
      sel->SetTPulse(-1);
      sel->SetIntegral(0.0f);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Times and classes

void EyeEventClassifier::RejectMuons() {
  if (!fT3List || fT3List->GetT3Pixels() != 4) return;
  int t1[4];
  for (unsigned i = 0; i < 4; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(i);
    if (!sel) return;
    t1[i] = sel->GetT1();
  }
  if (t1[0] == t1[1] && t1[1] == t1[2] && t1[2] == t1[3]) fEventClass = TEyeEventHeader::kIsMuon;
}

void EyeEventClassifier::ConvertAzimuthTimePixel() {
  const unsigned eye = fHeader->GetEyeNo();
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int m = sel->GetMirror();
    const int nano = (m >= 1 && m <= 6) ? fNanoTime[m] : -1;
    sel->SetAzimuth(static_cast<float>(FdGeometry::GetPixelAzimuth(
        eye, static_cast<unsigned>(m), static_cast<unsigned>(sel->GetCol()), static_cast<unsigned>(sel->GetRow()))));
    if (sel->GetT1() >= 0) sel->SetT1(static_cast<int>(static_cast<float>(sel->GetT1() - 100) * 1000.0f) + nano);
    if (sel->GetTPulse() >= 0) {
      // A pulse bin is 100 ns only in a 1000-bin trace: divide by the bins per 100 ns as well.
      double binsPerMicro = 10.0;
      if (const TFADCData* fadc = FindTrace(*sel)) {
        const unsigned width = TFADCData::GetBinWidth(fadc->GetTraceResolution());
        if (width > 0) binsPerMicro = 10.0 * static_cast<double>(kFADC_BINWIDTH_100NS / width);
      }
      const float micro = static_cast<float>(sel->GetTPulse() / binsPerMicro - 100.0);
      sel->SetTPulse(static_cast<int>(micro * 1000.0f) + nano);
    }
  }
}

void EyeEventClassifier::ClassifyEvent() {
  int tmax = 0;
  int tmin = kNoTime;
  int tpmax = kNoTime;
  float signmax = 0.0f;
  int imax = 0;

  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const float peak = static_cast<float>(sel->GetPeakValue());
    if (peak > signmax) {
      signmax = peak;
      tpmax = sel->GetTPulse();
      imax = i;
    }
    const int t = sel->GetTPulse() >= 0 ? sel->GetTPulse() : sel->GetT1();
    if (t > 0) {
      if (t > tmax) tmax = t;
      if (t < tmin) tmin = t;
    }
  }

  const float share = static_cast<float>(fT3List->GetT3Pixels()) / static_cast<float>(fNT1);
  if (static_cast<double>(share) < 0.15) {
    fEventClass = TEyeEventHeader::kLargeEvent;
    return;
  }
  if (tmax == 0 && tmin == kNoTime) {
    fEventClass = TEyeEventHeader::kNoise;
    return;
  }
  const long long spread = static_cast<long long>(tmax) - tmin;
  if (spread < 250) {
    fEventClass = TEyeEventHeader::kLongMuon;
    return;
  }

  int ntpmax = 1;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    if (sel->GetTPulse() > 0 && i != imax) {
      const long long d = static_cast<long long>(sel->GetTPulse()) - tpmax;
      if (d >= -199 && d <= 199) ++ntpmax;
    }
  }

  int n = 0;
  int ntmax = 0;
  int ntmin = 0;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const int t = sel->GetTPulse();
    if (t > 0) {
      ++n;
      if (static_cast<long long>(tmax) - t <= 199) ++ntmax;
      if (static_cast<long long>(t) - tmin <= 199) ++ntmin;
    }
  }

  if (n > 2 && (ntmax == n - 1 || ntmin == n - 1))
    fEventClass = TEyeEventHeader::kMuonAndNoise;
  else if (spread < 1000)
    fEventClass = TEyeEventHeader::kCloseShower;
  else
    fEventClass = TEyeEventHeader::kShowerCandidate;

  if (static_cast<float>(ntpmax) / static_cast<float>(fT3List->GetT3Pixels()) > 0.5f)
    fEventClass = TEyeEventHeader::kMuonAndNoise;
}

// ---------------------------------------------------------------------------------------------
// Shower fits

void EyeEventClassifier::ProcessShower() {
  FitTrack();
  if (fEventClass == TEyeEventHeader::kNoise) {
    PixelTrackReject();
    if (fEventClass == TEyeEventHeader::kNoise) return;
  }
  FitTime();
  if (fEventClass == TEyeEventHeader::kUnClassified) return;
  if (fEventClass == TEyeEventHeader::kNoise) {
    PixelTimeReject();
    if (fEventClass == TEyeEventHeader::kNoise) return;
    ClassifyEvent();
    FitTrack();
  }
  if (fEventClass == TEyeEventHeader::kHorizontalShower || fEventClass == TEyeEventHeader::kUnClassified ||
      fEventClass == TEyeEventHeader::kNoise)
    return;
  ConvertAzimuthTime();
  FindSDP();
  CalculateTotalSignal();
}

// The line fits. A fit adds its sums in list order and judges itself by its chi-square, formed directly as
// the sum of squared residuals (its expanded form cancels catastrophically). The chi-square is only
// compared with a limit: it is added in four interleaved sums, and in list order only when it comes within
// rounding of the limit (eyet3::t3::detail::Chi2Exceeds).

void EyeEventClassifier::FitTrack() {
  const int n = fT3List->GetT3Pixels();
  eyet3::t3::detail::LineSums sums;
  for (int i = 0; i < n; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    sums.Add(sel->GetElevation(), sel->GetAzimuth());
  }
  float a = 0.0f, b = 0.0f;
  if (!eyet3::t3::detail::SolveLine(sums, n, a, b)) {
    fEventClass = TEyeEventHeader::kHorizontalShower;
    return;
  }
  fAzimuthSlope = b;
  fAzimuth0 = a;
  const bool noisy = eyet3::t3::detail::Chi2Exceeds(
      [&](int i) {
        const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
        return eyet3::t3::detail::Residual2(sel->GetElevation(), sel->GetAzimuth(), a, b, false);
      },
      sums.n, n, 5.0);
  if (noisy) fEventClass = TEyeEventHeader::kNoise;
}

void EyeEventClassifier::FitTime() {
  const int count = fT3List->GetT3Pixels();
  if (count <= 3) {
    fEventClass = TEyeEventHeader::kNoise;
    return;
  }
  const bool againstAzimuth = fEventClass == TEyeEventHeader::kHorizontalShower;
  const auto abscissa = [againstAzimuth](const T3PixelSel& sel) {
    return againstAzimuth ? sel.GetAzimuth() : sel.GetElevation();
  };
  eyet3::t3::detail::LineSums sums;
  for (int i = 0; i < count; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    const float y = static_cast<float>(sel->GetT1());
    if (y > 0.0f) sums.Add(abscissa(*sel), y);
  }
  const int n = sums.n;
  float a = 0.0f, b = 0.0f;
  if (!eyet3::t3::detail::SolveLine(sums, n, a, b)) {
    fEventClass = TEyeEventHeader::kUnClassified;
    return;
  }
  fTimeSlope = b;
  fTime0 = a;
  // A pixel left out of the fit adds 0, which changes no sum.
  const bool noisy = eyet3::t3::detail::Chi2Exceeds(
      [&](int i) {
        const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
        return eyet3::t3::detail::Residual2(abscissa(*sel), static_cast<float>(sel->GetT1()), a, b, true);
      },
      count, n, 500000.0);
  if (noisy) fEventClass = TEyeEventHeader::kNoise;
}

// The rejection loops. A pass ranks the pixels against the line stored last and deletes the first of the
// largest squared residual; the refit decides whether to go on. RejectFromCopies runs this loop over
// copies of the points (eyet3::t3::detail::RejectionPoints): each refit is solved from sums that taking a point out
// keeps exact and is judged from moment sums unless its chi-square lies within their rounding bound of
// the limit (then it is added in list order), and the rejected pixels leave the list together once the
// loop has ended. Every pass sees the same points, lines and classes as on the list. Only when the sums
// cannot be kept exact does the loop run on the list itself.

bool EyeEventClassifier::RejectFromCopies(bool timeLine) {
  const int count = fT3List->GetT3Pixels();
  eyet3::t3::detail::RejectionPoints& points = *fPoints;
  points.Clear();
  eyet3::t3::detail::LineSums sums;
  eyet3::t3::detail::MomentSums moments;
  for (int i = 0; i < count; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    const float x = sel->GetElevation();
    const float y = timeLine ? static_cast<float>(sel->GetT1()) : sel->GetAzimuth();
    points.Add(x, y);
    if (timeLine && !(y > 0.0f)) continue;  // ranked, but not a point of the time fit
    sums.Add(x, y);
    moments.Add(x, y);
  }
  if (!sums.Exact()) return false;

  const double limit = timeLine ? 500000.0 : 5.0;
  float& line0 = timeLine ? fTime0 : fAzimuth0;
  float& slope = timeLine ? fTimeSlope : fAzimuthSlope;
  fRemoved.clear();
  for (;;) {
    fEventClass = TEyeEventHeader::kShowerCandidate;
    if (points.InPlay() <= 3) {
      fEventClass = TEyeEventHeader::kNoise;
      break;
    }
    const int worst = points.Largest(line0, slope);
    if (worst < 0) break;
    const float x = points.X(worst), y = points.Y(worst);
    points.Remove(worst);
    fRemoved.push_back(worst);
    if (!timeLine || y > 0.0f) {
      sums.Remove(x, y);
      moments.Remove(x, y);
    }
    const int inPlay = points.InPlay();
    if (timeLine && inPlay <= 3) {  // the time fit refuses so few pixels
      fEventClass = TEyeEventHeader::kNoise;
      continue;
    }
    const int n = timeLine ? sums.n : inPlay;
    float a = 0.0f, b = 0.0f;
    if (!eyet3::t3::detail::SolveLine(sums, n, a, b)) {
      fEventClass = timeLine ? TEyeEventHeader::kUnClassified : TEyeEventHeader::kHorizontalShower;
      continue;
    }
    slope = b;
    line0 = a;
    const eyet3::t3::detail::Chi2Verdict verdict = eyet3::t3::detail::JudgeChi2(moments, a, b, inPlay, limit);
    bool noisy = verdict == eyet3::t3::detail::Chi2Verdict::kExceeds;
    if (verdict == eyet3::t3::detail::Chi2Verdict::kUndecided) {
      double chi2 = 0.0;
      points.ForEachInPlay([&](float px, float py) { chi2 += eyet3::t3::detail::Residual2(px, py, a, b, timeLine); });
      noisy = chi2 / (n - 1) > limit;
    }
    if (!noisy) break;  // accepted: the class stays a shower candidate
    fEventClass = TEyeEventHeader::kNoise;
  }
  for (const int i : fRemoved) fRejectedPixels.push_back(*fT3List->GetPixel(static_cast<unsigned>(i)));
  fT3List->DeleteT3PixelsIf([&points](unsigned i) { return !points.InPlay(static_cast<int>(i)); });
  return true;
}

void EyeEventClassifier::RejectOnList(bool timeLine) {
  for (;;) {
    fEventClass = TEyeEventHeader::kShowerCandidate;
    const int count = fT3List->GetT3Pixels();
    if (count <= 3) {
      fEventClass = TEyeEventHeader::kNoise;
      return;
    }
    const float a = timeLine ? fTime0 : fAzimuth0;
    const float b = timeLine ? fTimeSlope : fAzimuthSlope;
    float maxdelta2 = 0.0f;
    int imaxdelta2 = -1;
    for (int i = 0; i < count; ++i) {
      const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
      const float y = timeLine ? static_cast<float>(sel->GetT1()) : sel->GetAzimuth();
      const float delta2 = eyet3::t3::detail::RankResidual2(sel->GetElevation(), y, a, b);
      if (delta2 > maxdelta2) {
        maxdelta2 = delta2;
        imaxdelta2 = i;
      }
    }
    if (imaxdelta2 < 0) return;
    fRejectedPixels.push_back(*fT3List->GetPixel(static_cast<unsigned>(imaxdelta2)));
    fT3List->DeleteT3Pixel(static_cast<unsigned>(imaxdelta2));
    if (timeLine)
      FitTime();
    else
      FitTrack();
    if (fEventClass == TEyeEventHeader::kShowerCandidate) return;
  }
}

void EyeEventClassifier::PixelTrackReject() {
  if (!RejectFromCopies(false)) RejectOnList(false);
}

void EyeEventClassifier::PixelTimeReject() {
  // Every pixel is ranked, those that the time fit leaves out included; the fits inside the loop see a
  // shower candidate and so fit against the elevation.
  if (!RejectFromCopies(true)) RejectOnList(true);
}

// ---------------------------------------------------------------------------------------------
// Plane and ground quantities

void EyeEventClassifier::ConvertAzimuthTime() {
  fAzimuthAtGround = static_cast<float>(static_cast<double>(fAzimuth0) / 57.2958);
  // Truncation toward zero; a time outside the range of int is clamped, NaN gives 0.
  if (std::isnan(fTime0))
    fTimeAtGround = 0;
  else if (fTime0 >= 2147483648.0f)
    fTimeAtGround = std::numeric_limits<int>::max();
  else if (fTime0 < -2147483648.0f)
    fTimeAtGround = std::numeric_limits<int>::min();
  else
    fTimeAtGround = static_cast<int>(fTime0);
}

TVector3 EyeEventClassifier::KnownDirection(const T3PixelSel& pixel) {
  // A direction depends only on the pixel's two angles: keep the last one built for each pixel of the eye.
  const int key = PixelKey(pixel.GetMirror(), pixel.GetCol(), pixel.GetRow());
  if (key < 0) return PixelDirection(pixel);
  KnownDirectionRec& known = fKnownDirections[key];
  const float azimuth = pixel.GetAzimuth(), elevation = pixel.GetElevation();
  if (!known.valid || std::memcmp(&known.azimuth, &azimuth, sizeof azimuth) != 0 ||
      std::memcmp(&known.elevation, &elevation, sizeof elevation) != 0) {
    known.direction = PixelDirection(pixel);
    known.azimuth = azimuth;
    known.elevation = elevation;
    known.valid = true;
  }
  return known.direction;
}

namespace {

// Whether v.Phi() < 0, without the arc tangent where its sign is plain: for finite components of moderate
// size whose y is 0 or far from the subnormal range, atan2(y, x) is negative exactly when y < 0, or when y
// is -0 and x < 0 (Phi is 0 for x = y = 0).
bool PhiNegative(const TVector3& v) {
  const double x = v.X(), y = v.Y();
  const bool plain = std::fabs(x) <= 1e10 && std::fabs(y) <= 1e10 && (y == 0.0 || std::fabs(y) >= 1e-290);
  if (!plain) return v.Phi() < 0.0;  // also NaN
  if (y == 0.0) return std::signbit(y) && x < 0.0;
  return y < 0.0;
}

}  // namespace

void EyeEventClassifier::FindSDP() {
  const int n = fT3List->GetT3Pixels();
  // Each pixel's direction is built once and used by both loops (the same values as building it twice).
  fDirections.clear();
  TVector3 meandir(0.0, 0.0, 0.0);
  for (int i = 0; i < n; ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    fDirections.push_back(KnownDirection(*sel));
    meandir += fDirections.back();
  }
  TVector3 SDPnormal(0.0, 0.0, 0.0);
  for (std::size_t i = 0; i < fDirections.size(); ++i) {
    const TVector3& dir = fDirections[i];
    TVector3 dircross = dir.Cross(meandir);
    // Reverse cross products that point to negative y, so opposite sides add up.
    if (PhiNegative(dircross)) {
      dircross.SetPhi(dircross.Phi() + kPi);
      dircross.SetTheta(kPi - dircross.Theta());
    }
    SDPnormal += dircross;
  }
  fSDPTheta = static_cast<float>(SDPnormal.Theta());
  fSDPPhi = static_cast<float>(SDPnormal.Phi());
  fSDPPhiGround = -atan2f(cosf(fSDPPhi), sinf(fSDPPhi));
}

void EyeEventClassifier::CalculateTotalSignal() {
  fTotSignal = 0.0f;
  if (!fT3List) return;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    fTotSignal = sel->GetIntegral() + fTotSignal;
  }
}

// ---------------------------------------------------------------------------------------------
// Reports

std::string EyeEventClassifier::ReportPrefix() const {
  return ErrorLogger::GetInstance().GetLinePrefix(ErrorLogger::eInfo) + "EyeEventClassifier - ";
}

void EyeEventClassifier::Show(unsigned int level, std::ostream& ostr) {
  if (level == 0) {  // nothing to write: only the flush
    ostr.flush();
    return;
  }
  const std::string prefix = ReportPrefix();
  // Without a header or a list (a report asked for outside an event) print zeros.
  const unsigned eventNo = fHeader ? fHeader->GetEventNo() : 0u;
  const int nPixels = fT3List ? fT3List->GetT3Pixels() : 0;
  char buffer[120];

  if (level == 1) {
    if (fEventClass == TEyeEventHeader::kShowerCandidate) {
      ostr << prefix << "Event ";
      ostr.width(5);
      ostr << eventNo << " Shower Candidate ";
      ostr.width(2);
      ostr << nPixels << " pixels selected" << std::endl;
      std::snprintf(buffer, sizeof buffer, "TSl %8.2f T0 %8.2f ASl %8.2f A0 %8.2f GAz %8.2f GTm %10d\n",
                    static_cast<double>(fTimeSlope), static_cast<double>(fTime0), static_cast<double>(fAzimuthSlope),
                    static_cast<double>(fAzimuth0), static_cast<double>(fAzimuthAtGround), fTimeAtGround);
      ostr << prefix << buffer << std::endl;
    } else if (fEventClass == TEyeEventHeader::kCloseShower) {
      ostr << prefix << "Event ";
      ostr.width(5);
      ostr << eventNo << " : Close Shower ";
      ostr.width(2);
      ostr << nPixels << " pixels selected" << std::endl;
    }
  }
  if (level >= 2) {
    std::snprintf(buffer, sizeof buffer, "T3 results: event %3d, sel pixels= %d - class= %s", static_cast<int>(eventNo),
                  nPixels, TEyeEventHeader::GetVerboseEventClass(fEventClass));
    ostr << prefix << buffer << std::endl;
    if (fEventClass == TEyeEventHeader::kShowerCandidate || fEventClass == TEyeEventHeader::kCloseShower) {
      std::snprintf(buffer, sizeof buffer, "GAz %4.2f GTm %8d SDP-Az %4.2f SDP-Z %4.2f TotSig %.0f",
                    static_cast<double>(fAzimuthAtGround), fTimeAtGround, static_cast<double>(fSDPPhi),
                    static_cast<double>(fSDPTheta), static_cast<double>(fTotSignal));
      ostr << prefix << buffer << std::endl;
    }
  }
  ostr.flush();
}

void EyeEventClassifier::Show(unsigned int level, FILE* str) {
  if (!str) {
    LogLine(ErrorLogger::eError, "EyeEventClassifier::Show() - FILE is NULL !");
    return;
  }
  Kestrel::OstdioStream stream(str);
  Show(level, static_cast<std::ostream&>(stream));
}

T3Statistics EyeEventClassifier::GetStatistics() const {
  T3Statistics stats;
  stats.fCounts = {fNLargeEvent,      fNMuon,         fNNoise,       fNEmpty,
                   fNLongMuon,        fNMuonAndNoise, fNCloseShower, fNHorizontalShower,
                   fNShowerCandidate, fNUnclassified};
  // Outside DoClassification the stopwatch is stopped, so reading its times changes nothing.
  TStopwatch& watch = const_cast<TStopwatch&>(fClassificationTime);
  stats.fRealSeconds = watch.RealTime();
  stats.fCpuSeconds = watch.CpuTime();
  stats.fNTimed = watch.Counter();
  return stats;
}

void EyeEventClassifier::PrintStatistics(FILE* str) {
  const T3Statistics stats = GetStatistics();
  if (stats.GetTotal() == 0) return;
  if (!str) {
    LogLine(ErrorLogger::eError, "EyeEventClassifier::PrintStatistics() - FILE is NULL !");
    return;
  }
  PrintT3Statistics(str, stats);
}

void EyeEventClassifier::ShowSettings(std::ostream& ostr) {
  ostr << "=== Current settings of class EyeEventClassifier ===" << std::endl;
  const unsigned eye = Kestrel::Singleton<Kestrel::FdConfig>::GetInstance().GetEyeId();
  const unsigned nMirrors = eye == 5 ? 3 : 6;
  for (unsigned mirror = 1; mirror <= nMirrors; ++mirror) {
    const int telescope = static_cast<int>(6 * (eye - 1) + mirror);
    double azimuth = 0.0;
    double elevation = 0.0;
    FdGeometry::GetTelescopeAxis(telescope, azimuth, elevation);
    ostr << "\tAxis[" << telescope << "]= (" << azimuth << "," << elevation << ")" << std::endl;
  }
  ostr << "====================================================" << std::endl;
}

void EyeEventClassifier::ShowShowerPixels() {
  if (!fT3List) return;
  for (int i = 0; i < fT3List->GetT3Pixels(); ++i) {
    const T3PixelSel* sel = fT3List->GetPixel(static_cast<unsigned>(i));
    if (!sel) break;
    std::printf("Mirror %3d , Column %3d , Row %3d , T1 %10d , TPulse %10d , Azimuth %8.2f  , Elevation %8.2f \n",
                sel->GetMirror(), sel->GetCol(), sel->GetRow(), sel->GetT1(), sel->GetTPulse(),
                static_cast<double>(sel->GetAzimuth()), static_cast<double>(sel->GetElevation()));
  }
}

#pragma once
/// @file CompressedFixtures.h
/// @brief What the compressed-file tests share: the forms and compressions, noisy events, the writer's files.

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventIO/EventReader.h"
#include "EventIO/EventWriter.h"
#include "Kestrel/Fd.h"

namespace eyet3::eventio::test {

struct Form {
  EventFormat fFormat;
  EventCompression fCompression;
};

inline const Form kForms[] = {
    {EventFormat::kJsonLines, EventCompression::kGzip},
    {EventFormat::kJsonLines, EventCompression::kZstd},
    {EventFormat::kEventStream, EventCompression::kGzip},
    {EventFormat::kEventStream, EventCompression::kZstd},
};

inline std::string FormName(const Form& form) {
  return std::string(GetEventFormatName(form.fFormat)) + " " + GetEventCompressionName(form.fCompression);
}

/// An event of six pixels with noisy traces, which compress as real ones do (about 2:1); about 12 KiB
/// in the event stream.
inline TEyeEvent NoisyEvent(unsigned number, std::mt19937& rng) {
  TEyeEvent event;
  event.GetEventHeader()->SetEventNo(number);
  event.SetEyeNo(1);
  TEyePixelList& list = event.CreatePixelList();
  TEyeFADCData& fadc = event.CreateFADCData();
  std::vector<uint16_t> trace(1000);
  for (unsigned p = 0; p < 6; ++p) {
    const auto pixel = Kestrel::Fd::MakeFdPixelNumber(3, 1 + p, 1 + (number + p) % 22);
    list.AddPixel(pixel);
    for (uint16_t& word : trace) word = static_cast<uint16_t>(300 + rng() % 16);
    if (TFADCData* data = fadc.AddFADCData(pixel)) data->Set(pixel, 0, trace.data(), trace.size());
  }
  return event;
}

/// What the library's writer makes of `raw`'s events, compressed.
inline std::string Compressed(const std::string& raw, const Form& form) {
  std::istringstream in(raw);
  std::string error;
  auto reader = EventReader::FromStream(in, "raw", error);
  std::ostringstream out;
  auto writer = EventWriter::ToStream(out, "out", form.fFormat, form.fCompression);
  TEyeEvent event;
  while (reader && reader->Next(event)) EXPECT_TRUE(writer->Write(event));
  EXPECT_TRUE(writer->Close());
  return out.str();
}

}  // namespace eyet3::eventio::test

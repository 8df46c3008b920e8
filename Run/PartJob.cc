/*
 * Turns a PartJob into bytes and back; both functions must take the fields in the same order and
 * types, as no call names its field.
 */
#include "Run/PartJob.h"

#include "Run/detail/Wire.h"

namespace eyet3::run {

std::string EncodePartJob(const PartJob& job) {
  WireWriter out;
  out.Put(job.fSeq);
  out.Put(job.fSource);
  out.PutString(job.fPath);
  out.Put(job.fFormat);
  out.PutString(job.fHeader);
  out.Put(job.fBase);
  out.Put(job.fBegin);
  out.Put(job.fEnd);
  out.Put(job.fLimit);
  out.Put<uint8_t>(job.fAtEnd);
  out.PutString(job.fEndError);
  out.Put(job.fIndexBase);
  return std::move(out.Bytes());
}

bool DecodePartJob(const std::string& bytes, PartJob& job) {
  WireReader in(bytes);
  in.Get(job.fSeq);
  in.Get(job.fSource);
  in.GetString(job.fPath);
  in.Get(job.fFormat);
  in.GetString(job.fHeader);
  in.Get(job.fBase);
  in.Get(job.fBegin);
  in.Get(job.fEnd);
  in.Get(job.fLimit);
  uint8_t atEnd = 0;
  in.Get(atEnd);
  // Any nonzero byte counts as true.
  job.fAtEnd = atEnd != 0;
  in.GetString(job.fEndError);
  in.Get(job.fIndexBase);
  // The check comes last, so on false `job` may already be partly overwritten.
  return in.AtEnd();
}

}  // namespace eyet3::run

/*
 * Ends the records' lives and reports on them: the list owns raw pointers, so each removal here
 * pairs a delete with dropping the pointer. Bad indices and a null FILE are logged and otherwise
 * leave the list as it was.
 */
#include "T3/T3PixelList.h"

#include <string>

#include "Kestrel/ErrorLogger.h"
#include "Kestrel/OstdioStream.h"

using Kestrel::ErrorLogger;

T3PixelList::~T3PixelList() {
  for (T3PixelSel* pixel : fT3List) delete pixel;
  fT3List.clear();
}

T3PixelSel* T3PixelList::OutOfBounds(unsigned int pix) const {
  ErrorLogger::GetInstance().Log(ErrorLogger::eError,
                                 "T3PixelSel::GetPixel() - the index " + std::to_string(pix) + " is out-of-bounds !");
  return nullptr;
}

void T3PixelList::DeleteT3Pixel(unsigned int i) {
  if (i >= fT3List.size()) {
    ErrorLogger::GetInstance().Log(
        ErrorLogger::eWarning,
        "T3PixelList::DeleteT3Pixel() - denied request to delete pixel " + std::to_string(i) + " !");
    return;
  }
  // The erase shifts later records down: after deleting index 1 of 4, old index 2 answers to 1.
  delete fT3List[i];
  fT3List.erase(fT3List.begin() + i);
}

void T3PixelList::Show(std::ostream& ostr) {
  for (const T3PixelSel* p : fT3List) {
    ostr << "Col ";
    // A stream width lasts for one number only, hence the repeats.
    ostr.width(2);
    ostr << p->GetCol() << " Row ";
    ostr.width(2);
    ostr << p->GetRow() << " T1 ";
    ostr.width(2);
    ostr << p->GetT1() << " TPulse ";
    ostr.width(3);
    ostr << p->GetTPulse() << " Integral ";
    ostr.width(3);
    ostr << p->GetIntegral() << std::endl;
  }
  ostr.flush();
}

void T3PixelList::Show(FILE* str) {
  if (!str) {
    ErrorLogger::GetInstance().Log(ErrorLogger::eError, "T3PixelList::Show() - FILE is NULL !");
    return;
  }
  Kestrel::OstdioStream stream(str);
  Show(static_cast<std::ostream&>(stream));
}

void* T3PixelList::operator new(std::size_t size) { return T3BlockCache::Allocate(size); }

// The virtual destructor makes `size` that of the object's real type, matching the size class its
// block was taken from.
void T3PixelList::operator delete(void* p, std::size_t size) noexcept { T3BlockCache::Give(p, size); }

#include "T3PixelList.h"

#include <string>

#include "ErrorLogger.h"
#include "OstdioStream.h"

using Kestrel::ErrorLogger;

T3PixelList::~T3PixelList() {
  while (!fT3List.empty()) {
    delete fT3List.front();
    fT3List.erase(fT3List.begin());
  }
}

T3PixelSel* T3PixelList::GetPixel(unsigned int pix) const {
  if (pix >= fT3List.size()) {
    ErrorLogger::GetInstance().Log(ErrorLogger::eError, "T3PixelSel::GetPixel() - the index " +
                                                            std::to_string(pix) + " is out-of-bounds !");
    return nullptr;
  }
  return fT3List[pix];
}

void T3PixelList::DeleteT3Pixel(unsigned int i) {
  if (i >= fT3List.size()) {
    ErrorLogger::GetInstance().Log(ErrorLogger::eWarning, "T3PixelList::DeleteT3Pixel() - denied request to delete pixel " +
                                                              std::to_string(i) + " !");
    return;
  }
  delete fT3List[i];
  fT3List.erase(fT3List.begin() + i);
}

void T3PixelList::Show(std::ostream& ostr) {
  for (const T3PixelSel* p : fT3List) {
    ostr << "Col ";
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

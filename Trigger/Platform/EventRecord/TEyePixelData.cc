/*
 * Gives a mirror trigger data, allocating it the first time and zeroing the kept object on later
 * calls.
 */
#include "EventRecord/TEyePixelData.h"

const TPixelTriggerWord TMirrorPixelData::kZeroWord{};

TMirrorPixelData* TEyePixelData::AddMirror(unsigned int mirror) {
  if (mirror < 1 || mirror > kMaxMirrors) return nullptr;
  if (!fMirrors[mirror])
    fMirrors[mirror] = std::make_unique<TMirrorPixelData>();
  else
    fMirrors[mirror]->Clear();
  fPresent[mirror] = true;
  return fMirrors[mirror].get();
}

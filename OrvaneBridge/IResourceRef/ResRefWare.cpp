/*
 * Stores the resource hooks in static members for later callers; nothing is called or checked
 * here.
 */
#include "OrvaneBridge/IResourceRef/ResRefWare.h"

namespace OrvaneBridge::IResourceRef {

// The first two parameters share one type, so swapped arguments would still compile and reverse
// the counting.
void ResRefWare::Bind(RefCountHook addRefCount, RefCountHook reduceRefCount, LoadImageHook loadKivImage,
                      LoadImageMatHook loadKivImageMat, LoadRawImageHook loadKivRawImage,
                      LoadRawImageMatHook loadKivRawImageMat) {
    AddRefCount = std::move(addRefCount);
    ReduceRefCount = std::move(reduceRefCount);
    LoadKivImage = std::move(loadKivImage);
    LoadKivImageMat = std::move(loadKivImageMat);
    LoadKivRawImage = std::move(loadKivRawImage);
    LoadKivRawImageMat = std::move(loadKivRawImageMat);
}

}  // namespace OrvaneBridge::IResourceRef

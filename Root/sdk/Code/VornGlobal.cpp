/*
 * Guards one process-wide tag with a mutex; GetSysTemTag copies it out under the lock, so no
 * caller holds a reference to the shared text.
 */
#include "Root/sdk/Code/VornGlobal.h"

namespace VornSpace {
namespace {
std::mutex tagLock;
std::string systemTag = "pc";
}  // namespace

void VornGlobal::Init() {
    std::lock_guard<std::mutex> guard(tagLock);
    systemTag = "android";
}

std::string VornGlobal::GetSysTemTag() {
    std::lock_guard<std::mutex> guard(tagLock);
    return systemTag;
}

void VornGlobal::ResetForTests() {
    std::lock_guard<std::mutex> guard(tagLock);
    systemTag = "pc";
}

}  // namespace VornSpace

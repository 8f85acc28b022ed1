#pragma once
// The error codes of the transport and of the package layer; failures travel as a code and a text.
#include <cstdint>

namespace Remotepackage {

struct DownloadErrorCode {
    static constexpr int32_t InnerError = -1;               // a hook or the saver threw
    static constexpr int32_t NetError = 10;                 // the request failed or the answer does not fit
    static constexpr int32_t DownloadingError = 20;         // an unexpected error as a web-request attempt completed
    static constexpr int32_t DownReadError = 50;            // the stream ended at another length than announced
    static constexpr int32_t IOError = 60;                  // not raised
    static constexpr int32_t WriteDiskDataException = 62;   // writing received bytes failed; never retried
    static constexpr int32_t LocalPackageNotExist = 80;     // package layer
    static constexpr int32_t UnpackPackageFailed = 81;      // package layer
    static constexpr int32_t CRCFaield = 90;                // package layer
    static constexpr int32_t IOException = 100;             // package layer
    static constexpr int32_t LocalDataException = 110;      // saved data longer than the expected size
    static constexpr int32_t UnsetPackagePacker = 120;      // package layer
};

}  // namespace Remotepackage

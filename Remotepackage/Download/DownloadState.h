#pragma once
// A download request's state. The numbers are the priority order: a package's handler follows
// the largest state among its requests.
namespace Remotepackage {

enum class DownloadState { None = 0, Stoped = 1, Completed = 2, Paused = 5, Downloading = 10 };

inline const char* ToString(DownloadState state) {
    switch (state) {
        case DownloadState::None: return "None";
        case DownloadState::Stoped: return "Stoped";
        case DownloadState::Completed: return "Completed";
        case DownloadState::Paused: return "Paused";
        case DownloadState::Downloading: return "Downloading";
    }
    return "?";
}

}  // namespace Remotepackage

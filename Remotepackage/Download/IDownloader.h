#pragma once
// A download client the game drives: a request for one package or a group of packages.
namespace Remotepackage {

class IDownloader {
public:
    virtual ~IDownloader() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

}  // namespace Remotepackage

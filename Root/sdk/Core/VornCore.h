#pragma once
// The SDK core: prepares the shared objects, registers the pipeline's two core interceptors,
// chooses the channel (the native Android channel, else the built-in default one), initialises
// it, and on the channel's init success fetches or generates the back-end URL table before init
// success reaches the listeners (as 101, from the core's 103). Main thread.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/IChannel.h"

namespace VornSpace {

class IVornCore {
public:
    virtual ~IVornCore() = default;
    virtual void PreInit() = 0;
    virtual void Init(bool isDebug, const std::string& initUrl) = 0;
    virtual void GetInitExtraData() = 0;
    virtual bool Exit() = 0;
    virtual std::optional<std::string> ExtendFuc(const std::string& funcName, const Platform::Json& dictionary) = 0;
    virtual void ShowExitDialog() = 0;
    virtual std::shared_ptr<IChannel> GetChannelSDK() = 0;
    virtual void SetChannelSDK(std::shared_ptr<IChannel> channelSDK) = 0;
};

class VornCore : public IVornCore {
public:
    static constexpr const char* NO_NATIVE_WARNING = "未找到VornSDK的native代码，执行默认渠道逻辑！！";
    static constexpr const char* NO_NATIVE_TOAST = "The native code of VornSDK was not found.";
    static constexpr const char* NOT_READY = "VornSDK is not ready, Please init first";

    VornCore() = default;
    // Takes the core's interceptors out of the pipeline (only tests destroy a core).
    ~VornCore() override;
    VornCore(const VornCore&) = delete;
    VornCore& operator=(const VornCore&) = delete;

    // Bridge, system tag, localisation and the started SDK timer, analytics, the two core
    // interceptors, then the channel.
    void PreInit() override;
    // The SDK log switch becomes isDebug. An empty initUrl takes the URLs from the channel
    // (InitNormal); any other is the init URL. Then the channel's InitSDK. A channel that throws
    // in either step: an SDK error and 102 "INIT_FAIL".
    void Init(bool isDebug, const std::string& initUrl) override;
    // A test channel's init URL, or a native channel's domains and channel id.
    void InitNormal(const std::shared_ptr<IChannel>& channel);
    // GET of Channel_Extra_Url: 2201 with the data's JSON text, or 2202 with the message.
    void GetInitExtraData() override;
    // The channel's own exit flow: true when it runs one.
    bool Exit() override;
    // The channel's immediate answer; a null map is passed as an empty one.
    std::optional<std::string> ExtendFuc(const std::string& funcName, const Platform::Json& dictionary) override;
    // The SDK dialog: cancel reports 142 "EXIT_CANCEL", confirm 141 "EXIT_SUC" and quits.
    void ShowExitDialog() override;
    // The channel; none before the preparation chose one (an SDK error line).
    std::shared_ptr<IChannel> GetChannelSDK() override;
    void SetChannelSDK(std::shared_ptr<IChannel> channelSDK) override;

    // 101: the URL table fetched (test channel or a given init URL) or generated with the nested
    // 103 pass, never delivered; 103 starts the network monitor and is delivered as 101; 141
    // quits and is delivered; 102, 151, 152, 2201, 2202 are delivered as they are.
    VornListenerHandler::InterceptResult CoreInterceptor(int code, const std::string& data);
    // Tells the channel every code; never delivers.
    VornListenerHandler::InterceptResult NotifyNative(int code, const std::string& data);

    // GET of Init_Url with the spinner and the common fields.
    static void GetVornSDKUrl();
    // The init answer: the URL table and the cached channel id filled, GameExtraData set, and 103
    // with the "extra" JSON text; 102 with the envelope's msg for a refusal, 102 "INIT_FAIL" for
    // a missing required key or an unreadable answer (what was filled before stays).
    static void OnGetVornSDKUrlSuc(const std::string& result);
    // The extra-data answer: 2201 or 2202.
    static void OnGetInitExtraDataSuc(const std::string& result);

    // Whether a channel id marks a test channel: below 100 as a decimal integer, or no decimal
    // integer at all (no channel included). Ids of 100 or more are native channels.
    static bool IsTestChannelId(const std::optional<std::string>& channelId);
    // The native channel when it answers its probe with an id of 100 or more; else the default
    // channel, after the platform warning and the toast.
    std::shared_ptr<IChannel> InitializeVornChannelImpl();

private:
    std::shared_ptr<IChannel> _channelSDK;
    bool registered_ = false;
};

}  // namespace VornSpace

/*
 * Builds a table of creator functions, one for each service this library supplies, and hands it to
 * the SDK core. Filling the table constructs no handler: an object comes into being, or is
 * fetched, when its creator is called. Creators that take a channel pass their own reference on to
 * the new handler. Each one returns an interface pointer, so callers stay independent of the
 * concrete classes.
 */
#include "Root/account/VornAccount.h"

#include "Root/account/GameServiceHandler.h"
#include "Root/account/PaymentHandler.h"
#include "Root/account/ServerInfoHandler.h"
#include "Root/account/ShuShuSDK.h"
#include "Root/account/ToolSDK.h"
#include "Root/account/ToolsAndroid.h"
#include "Root/account/ToolsDefault.h"
#include "Root/account/UserAuthHandler.h"
#include "Root/account/VornSDKDefault.h"

namespace VornSpace {

VornServiceFactory VornAccount::Factory() {
    VornServiceFactory factory;
    factory.CreateUserAuth = [](std::shared_ptr<IChannel> channel) -> std::shared_ptr<IUserAuth> {
        return std::make_shared<UserAuthHandler>(std::move(channel));
    };
    // This creator and the next return the class's own instance; the make_shared ones build a new
    // object at each call, so whoever needs a single handler must keep the pointer.
    factory.CreateShuShuSDK = []() -> std::shared_ptr<IShuShuSDK> { return ShuShuSDK::GetInstance(); };
    factory.CreateToolSDK = []() -> std::shared_ptr<IToolSDK> { return ToolSDK::GetInstance(); };
    factory.CreateToolSDKHandler = []() -> std::shared_ptr<IToolSDKHandler> { return std::make_shared<ToolSDKHandler>(); };
    factory.CreateServerInfo = []() -> std::shared_ptr<IServerInfo> { return std::make_shared<ServerInfoHandler>(); };
    factory.CreateGameService = [](std::shared_ptr<IChannel> channel) -> std::shared_ptr<IGameService> {
        return std::make_shared<GameServiceHandler>(std::move(channel));
    };
    factory.CreatePayment = [](std::shared_ptr<IChannel> channel) -> std::shared_ptr<IPayment> {
        return std::make_shared<PaymentHandler>(std::move(channel));
    };
    factory.CreateDefaultChannel = []() -> std::shared_ptr<IChannel> { return std::make_shared<VornSDKDefault>(); };
    return factory;
}

void VornAccount::Install() {
    VornServices::SetFactory(Factory());
    ToolSDK::SetImplementations([] { return std::make_shared<ToolsAndroid>(); },
                                [] { return std::make_shared<ToolsDefault>(); });
}

}  // namespace VornSpace

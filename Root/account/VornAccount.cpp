#include "Root/account/VornAccount.h"

#include "Root/account/ServerInfoHandler.h"
#include "Root/account/UserAuthHandler.h"

namespace VornSpace {

VornServiceFactory VornAccount::Factory() {
    VornServiceFactory factory;
    factory.CreateUserAuth = [](std::shared_ptr<IChannel> channel) -> std::shared_ptr<IUserAuth> {
        return std::make_shared<UserAuthHandler>(std::move(channel));
    };
    factory.CreateServerInfo = []() -> std::shared_ptr<IServerInfo> { return std::make_shared<ServerInfoHandler>(); };
    return factory;
}

void VornAccount::Install() { VornServices::SetFactory(Factory()); }

}  // namespace VornSpace

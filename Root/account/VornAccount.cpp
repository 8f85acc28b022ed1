#include "Root/account/VornAccount.h"

#include "Root/account/UserAuthHandler.h"

namespace VornSpace {

VornServiceFactory VornAccount::Factory() {
    VornServiceFactory factory;
    factory.CreateUserAuth = [](std::shared_ptr<IChannel> channel) -> std::shared_ptr<IUserAuth> {
        return std::make_shared<UserAuthHandler>(std::move(channel));
    };
    return factory;
}

void VornAccount::Install() { VornServices::SetFactory(Factory()); }

}  // namespace VornSpace

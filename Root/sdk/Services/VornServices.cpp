#include "Root/sdk/Services/VornServices.h"

#include <mutex>

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/AssetsUpdateHandler.h"

namespace VornSpace {
namespace {

using R = VornListenerHandler::InterceptResult;
using C = VornSDKCode;
using I = VornSDKInnerCode;

// Both fn and codes are taken by value and moved on. A caller can therefore pass one of the shared
// code lists, which is copied and stays intact.
void Register(const void* target, VornListenerHandler::InterceptFn fn, std::vector<int> codes) {
    VornListenerHandler::Instance().SetInterceptor({target, "Intercept", std::move(fn)}, std::move(codes));
}

// Leaves the login work to the channel and turns the results into what the game is told. The
// channel may be null: LoginChannel then does nothing, and Logout and SwitchLogin answer false.
class StandInUserAuth : public IUserAuth {
public:
    explicit StandInUserAuth(std::shared_ptr<IChannel> channel) : channel_(std::move(channel)) {
        Register(this, [](int code, const std::string& data) -> R {
            switch (code) {
                case C::Login_Suc:
                case C::Switch_Account_Suc: return {false, code, data};  // the back-end login is the account flow's
                // This is where the game gets its Login_Suc. The channel's own Login_Suc is held
                // back by the case above, so the game does not hear of a login twice.
                case C::Login_Suc_To_Game: return {true, C::Login_Suc, data};
                // The user cache is cleared before the result is returned for delivery, so
                // receivers of the logout run after the clearing.
                case C::Logout_Suc: VornSDKCache::ClearUserInfoCache(); return {true, code, data};
                // Four internal failures merge into the one public Login_Fail; the unchanged data
                // is what remains to tell them apart.
                case I::Login_Three_SDK_Fail:
                case I::Login_Three_Fail:
                case I::Login_Three_Server_Check_Fail:
                case I::Login_Block_With_FCM: return {true, C::Login_Fail, data};
                default: return {true, code, data};
            }
        }, VornServiceCodes::UserAuth());
    }
    void LoginChannel() override {
        if (channel_) channel_->Login();
    }
    void UnbindCharacter(const std::string&, const std::string&, const std::string&) override {}
    bool Logout() override { return channel_ && channel_->Logout(); }
    bool SwitchLogin() override { return channel_ && channel_->SwitchLogin(); }

private:
    std::shared_ptr<IChannel> channel_;
};

// The queries do nothing here; the work lies in the interceptor. It is a named function declared
// in the header, so another service body can register the same decisions.
class StandInServerInfo : public IServerInfo {
public:
    StandInServerInfo() {
        Register(this, VornServiceRoutes::ServerInfo, VornServiceCodes::ServerInfo());
    }
    void GetRecentServerAndRole() override {}
    void GetServerList(bool) override {}
    void GetServer(const std::string&, const std::vector<std::string>&) override {}
    void GetServerCharNum(const std::vector<std::string>&) override {}
};

// Passes the results of its codes on unchanged. The channel is not called, but holding the pointer
// keeps it alive as long as this service.
class StandInGameService : public IGameService {
public:
    explicit StandInGameService(std::shared_ptr<IChannel> channel) : channel_(std::move(channel)) {
        Register(this, [](int code, const std::string& data) -> R { return {true, code, data}; },
                 VornServiceCodes::GameService());
    }
    void LoginServer(const std::string&) override {}
    void GetGameNotices(const std::string&) override {}
    void ReportRoleInfo(const VornRoleInfo&) override {}

private:
    std::shared_ptr<IChannel> channel_;
};

// Pay ends here and does not reach IChannel::Pay. Results with the payment codes that are posted
// elsewhere go through unchanged.
class StandInPayment : public IPayment {
public:
    explicit StandInPayment(std::shared_ptr<IChannel> channel) : channel_(std::move(channel)) {
        Register(this, [](int code, const std::string& data) -> R { return {true, code, data}; },
                 VornServiceCodes::Payment());
    }
    void GetProductList(const std::string&, const std::optional<std::string>&) override {}
    void Pay(const VornPayInfo&) override {}

private:
    std::shared_ptr<IChannel> channel_;
};

class StandInToolSDKHandler : public IToolSDKHandler {
public:
    StandInToolSDKHandler() {
        Register(this, [](int code, const std::string& data) -> R {
            // The code list passed below is empty, so the selection is made here: codes accepted
            // by IsDelivered and Net_Type_Change are delivered, others are held back.
            return {VornToolCode::IsDelivered(code) || code == C::Net_Type_Change, code, data};
        }, {});
    }
};

class StandInShuShuSDK : public IShuShuSDK {
public:
    StandInShuShuSDK() {
        // Holds back whatever code it is given and leaves code and data as they were.
        Register(this, [](int code, const std::string& data) -> R { return {false, code, data}; }, {});
    }
    bool IsStarted() const override { return false; }
};

// The default channel's operations that need no screen; answers come as in-process results.
class StandInDefaultChannel : public IChannel {
public:
    bool CheckChannelNative() override { return true; }
    // Built from the configuration at each call, not stored. With domain D, channel id 7 and
    // system tag T the result is "D/api/p7/init/o_system/T".
    std::optional<std::string> GetInitUrl() override {
        return VornConfigManager::Instance().GetDomain() + "/api/p" + VornConfigManager::Instance().GetChannelId() +
               "/init/o_system/" + VornGlobal::GetSysTemTag();
    }
    std::optional<std::string> GetVornCenterDomain() override { return NotToBeCalled("GetVornCenterDomain"); }
    std::optional<std::string> GetVornRoleDomain() override { return NotToBeCalled("GetVornRoleDomain"); }
    // The result is posted from inside the call. Login and Pay below do the same with a fixed
    // failure, whatever their arguments are.
    void InitSDK() override { VornSDKBridge::OnPCResult(C::Init_Suc, "INIT_SUC"); }
    void Login() override { VornSDKBridge::OnPCResult(C::Login_Fail, "LOGIN_FAIL"); }
    void SetLoginExtension(const std::string&) override {}
    Platform::Json GetSDKExtension() override { return Platform::Json::object(); }
    void Pay(const VornPayInfo&, const Platform::Json&) override { VornSDKBridge::OnPCResult(C::Pay_Fail, "PAY_CANCEL"); }
    // Null texts become "" here, while VornPayInfo::ToDict writes them as JSON null. The fields go
    // through Log::Redact before they are logged, and success is posted whatever they hold.
    void ReportRoleInfoToChannel(const VornRoleInfo& r) override {
        Platform::Json fields = {{"RoleId", TextOr(r.RoleId)},         {"RoleName", TextOr(r.RoleName)},
                                 {"RoleLevel", TextOr(r.RoleLevel)},   {"ServerId", TextOr(r.ServerId)},
                                 {"ServerName", TextOr(r.ServerName)}, {"VipLevel", TextOr(r.VipLevel)},
                                 {"Power", TextOr(r.Power)},           {"MoneyNum", r.MoneyNum},
                                 {"ReportType", r.ReportType},         {"CreateRoleTime", TextOr(r.CreateRoleTime)},
                                 {"Extra", TextOr(r.Extra)}};
        EngineLog::Info("ReportRoleInfoToChannel " + Log::Redact(fields).dump());
        VornSDKBridge::OnPCResult(C::Report_Game_Role_Info_Suc, "提交游戏数据成功！");
    }
    bool Logout() override { return false; }
    bool SwitchLogin() override { return false; }
    bool Exit() override { return false; }
    std::optional<std::string> GetChannelId() override { return VornConfigManager::Instance().GetChannelId(); }
    std::optional<std::string> GetSubChannelId() override { return "SubChannelId"; }
    // The answer travels as an Extend_Fuc_Suc result and the return value stays null. One fixed
    // method name gets a fixed text; another name is echoed with its parameters as one-line JSON.
    // The replace handler swaps invalid UTF-8 for a replacement character, where the default
    // handler would throw.
    std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary) override {
        std::string answer = funcName == "此处是扩展方法名"
                                 ? std::string("此处是该扩展方法的模拟返回值")
                                 : "调用扩展方法【" + funcName + "】成功，参数列表：" +
                                       dictionary.dump(-1, ' ', false, Platform::Json::error_handler_t::replace);
        VornSDKBridge::OnPCResult(C::Extend_Fuc_Suc, answer);
        return std::nullopt;
    }
    void NotifyNative(int, const std::optional<std::string>&) override {}
    void DealProductList(const std::string& data) override { VornSDKBridge::OnPCResult(C::Get_Product_List_Suc, data); }
    std::optional<std::string> GetVornSDKParam(const std::string&) override { return ""; }

private:
    // Logs the operation and then throws, so no value ever comes back. The return type is there to
    // let the two getters above use it in their return statements.
    static std::optional<std::string> NotToBeCalled(const std::string& operation) {
        Log::e("此接口不应该被调用到，请检查代码。" + operation);
        throw NotImplementedException("The method or operation is not implemented.");
    }
};

// Answers with neutral values, empty texts and 0, and starts nothing. When it is in use, the
// download branch of AssetsUpdateHandler::ForceUpdate has no effect beyond its log line.
class DefaultToolSDK : public IToolSDK {
public:
    void GameStepInfo(const std::string&, const Platform::Json&) override {}
    std::string GetCarrierType() override { return ""; }
    std::string GetNetworkType() override { return ""; }
    int GetVersionCode() override { return 0; }
    void DownloadAndInstallApk(const std::string&, const std::string&) override {}
    void SetShushuConfig(const std::string&, const std::string&, bool, int) override {}
    void ShushuData_track(const std::string&, const Platform::Json&) override {}
};

// Guards factory, shuShu and toolSDK. It is not recursive, so code that runs while it is held must
// not call back into VornServices.
std::mutex factoryLock;
VornServiceFactory factory;
std::shared_ptr<IShuShuSDK> shuShu;
std::shared_ptr<IToolSDK> toolSDK;

// Returns a copy, so the lock is free again before a factory function runs, and a SetFactory from
// another thread cannot change the set in the middle of a call.
VornServiceFactory Current() {
    std::lock_guard<std::mutex> guard(factoryLock);
    return factory;
}

}  // namespace

// Replaces the whole set at once: a function installed earlier and empty in f is gone afterwards,
// and its service falls back to the built-in one.
void VornServices::SetFactory(VornServiceFactory f) {
    std::lock_guard<std::mutex> guard(factoryLock);
    factory = std::move(f);
}

// Nothing is kept here: without an installed function, each call builds a new object, which
// registers its interceptor again. The other Create methods follow the same pattern. Just one
// branch runs, so channel is moved once.
std::shared_ptr<IUserAuth> VornServices::CreateUserAuth(std::shared_ptr<IChannel> channel) {
    auto f = Current();
    return f.CreateUserAuth ? f.CreateUserAuth(std::move(channel)) : std::make_shared<StandInUserAuth>(std::move(channel));
}

std::shared_ptr<IServerInfo> VornServices::CreateServerInfo() {
    auto f = Current();
    return f.CreateServerInfo ? f.CreateServerInfo() : std::make_shared<StandInServerInfo>();
}

std::shared_ptr<IGameService> VornServices::CreateGameService(std::shared_ptr<IChannel> channel) {
    auto f = Current();
    return f.CreateGameService ? f.CreateGameService(std::move(channel)) : std::make_shared<StandInGameService>(std::move(channel));
}

std::shared_ptr<IPayment> VornServices::CreatePayment(std::shared_ptr<IChannel> channel) {
    auto f = Current();
    return f.CreatePayment ? f.CreatePayment(std::move(channel)) : std::make_shared<StandInPayment>(std::move(channel));
}

std::shared_ptr<IToolSDKHandler> VornServices::CreateToolSDKHandler() {
    auto f = Current();
    return f.CreateToolSDKHandler ? f.CreateToolSDKHandler() : std::make_shared<StandInToolSDKHandler>();
}

std::shared_ptr<IShuShuSDK> VornServices::ShuShuSDK() {
    auto f = Current();
    // Current() has already released the mutex; calling it after this line would deadlock.
    // Creation happens under the lock so that two threads asking at once get the same object,
    // which means the creating function must not use VornServices itself. ToolSDK follows the same
    // order.
    std::lock_guard<std::mutex> guard(factoryLock);
    if (!shuShu) shuShu = f.CreateShuShuSDK ? f.CreateShuShuSDK() : std::make_shared<StandInShuShuSDK>();
    return shuShu;
}

std::shared_ptr<IToolSDK> VornServices::ToolSDK() {
    auto f = Current();
    std::lock_guard<std::mutex> guard(factoryLock);
    if (!toolSDK) toolSDK = f.CreateToolSDK ? f.CreateToolSDK() : std::make_shared<DefaultToolSDK>();
    return toolSDK;
}

std::shared_ptr<IChannel> VornServices::CreateDefaultChannel() {
    auto f = Current();
    return f.CreateDefaultChannel ? f.CreateDefaultChannel() : std::make_shared<StandInDefaultChannel>();
}

// Building an AssetsUpdateHandler already registers its interceptor and connects its listeners to
// the update modules, so the call has effects even if the result is not used.
std::shared_ptr<IAssetsUpdate> VornServices::CreateAssetsUpdate() {
    auto f = Current();
    return f.CreateAssetsUpdate ? f.CreateAssetsUpdate() : std::make_shared<AssetsUpdateHandler>();
}

// The lock is held to the end, also during AssetsUpdateHandler::ResetForTests, so nothing reached
// from here may call VornServices. Objects that callers still hold stay alive through their own
// pointers.
void VornServices::ResetForTests() {
    std::lock_guard<std::mutex> guard(factoryLock);
    factory = {};
    shuShu.reset();
    toolSDK.reset();
    AssetsUpdateHandler::ResetForTests();
}

VornListenerHandler::InterceptResult VornServiceRoutes::ServerInfo(int code, const std::string& data) {
    switch (code) {
        case C::Get_Server_List_Suc:
        // Both successes write the same field, so server_list holds the data of whichever came
        // last.
        case C::Get_Recent_Server_And_Role_Suc: VornSDKCache::server_list = data; return {true, code, data};
        case I::Get_Recent_Roles_Fail:
        // Two internal failures share one public code and keep their data: 50301 with data X
        // leaves as {true, 2302, X}.
        case I::Get_Recent_Server_Fail: return {true, C::Get_Recent_Server_And_Role_Fail, data};
        case I::Get_Server_List_Fail: return {true, C::Get_Server_List_Fail, data};
        case I::Get_Roles_List_Fail: return {false, code, data};
        default: return {true, code, data};
    }
}

const std::vector<int>& VornServiceCodes::UserAuth() {
    static const std::vector<int> codes = {111, 171, 113, 161, 112, 2401, 2402, 50101, 50102, 50103, 50104};
    return codes;
}
const std::vector<int>& VornServiceCodes::ServerInfo() {
    static const std::vector<int> codes = {1201, 2301, 2302, 1202, 2501, 2502, 2001, 2002, 50301, 50302, 50401, 50402};
    return codes;
}
const std::vector<int>& VornServiceCodes::GameService() {
    static const std::vector<int> codes = {1401, 1402, 1301, 1302, 1601, 1602};
    return codes;
}
const std::vector<int>& VornServiceCodes::Payment() {
    static const std::vector<int> codes = {1501, 1502, 121, 122};
    return codes;
}

}  // namespace VornSpace
